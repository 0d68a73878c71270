#pragma once

#include "support/coretestenv.h"
#include "support/fakemessagebox.h"

#include "platform/dialogprotocol.h"
#include "platform/screen.h"

#include <QApplication>
#include <QListWidget>
#include <QObject>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <type_traits>
#include <utility>

class FakeScreen final : public Platform::ScreenService {
public:
    FakeScreen(int depth = 24, double tx = 15, double ty = 15) : depth(depth), tx(tx), ty(ty)
    {
        Platform::setScreenService(this);
    }
    ~FakeScreen() override { Platform::setScreenService(nullptr); }
    int colorDepth() const override { return depth; }
    double twipsPerPixelX() const override { return tx; }
    double twipsPerPixelY() const override { return ty; }
    int depth;
    double tx;
    double ty;
};

// A child of a window found by its object name; the test fails at once when there is none.
template <typename T> T* child(const QObject* parent, const QString& name)
{
    T* found = parent ? parent->findChild<T*>(name) : nullptr;
    if (!found) {
        qFatal("no child %s", qPrintable(name));
    }
    return found;
}
template <typename T> T* child(const QObject& parent, const QString& name)
{
    return child<T>(&parent, name);
}
template <typename T> T* child(const QObject* parent, const char* name)
{
    return child<T>(parent, QString::fromUtf8(name));
}

// Runs fn once a dialog of type T waits in its showModal (shown by code the test has started).
template <typename T> void whenWaiting(std::function<void(T*)> fn)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<T*>(w);
            if (d && d->isWaiting() && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                fn(d);
                return;
            }
        }
    });
    timer->start();
}

// Shows the dialog modally with whileWaiting called once it waits; returns its result.
inline QDialog::DialogCode showModalAnd(ProtocolDialog& dialog, std::function<void()> whileWaiting)
{
    QTimer::singleShot(0, &dialog, std::move(whileWaiting));
    return dialog.showModal();
}

// Runs a command's run() with whileWaiting called once its dialog waits.
template <typename Command,
          typename Dialog = std::remove_pointer_t<decltype(std::declval<Command&>().dialog())>>
void runAnd(Command& command, std::function<void(std::type_identity_t<Dialog>*)> whileWaiting)
{
    QTimer::singleShot(0, &command, [&] {
        Dialog* dialog = command.dialog();
        QVERIFY(dialog);
        whileWaiting(dialog);
    });
    command.run();
}

// A click on a row of the list, as the user does it: x pixels from the row's left edge, or on
// its centre.
inline void clickRow(QListWidget* list, int row, int x = -1)
{
    const QRect rect = list->visualItemRect(list->item(row));
    const QPoint at(x < 0 ? rect.center().x() : rect.left() + x, rect.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Like QTEST_MAIN, but every suite runs with its own user folders and a QApplication.
#define TAVLIN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::isolateUserFolders();                                                             \
        QApplication app(argc, argv);                                                              \
        QApplication::setApplicationName(QStringLiteral("Tavlin"));                                \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Skips the calling test function (an X suite's initTestCase) where it cannot drive a real
// screen: no X server, or no xdotool to type and click with.
#define TAVLIN_SKIP_WITHOUT_X_AND_XDOTOOL()                                                        \
    do {                                                                                           \
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {                                              \
            QSKIP("needs an X server (DISPLAY); run inside scripts/with-xserver");                 \
        }                                                                                          \
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {                 \
            QSKIP("needs xdotool");                                                                \
        }                                                                                          \
    } while (false)

// Like TAVLIN_TEST_MAIN, but on the X server even where the environment asks for the headless
// platform (a suite that needs a real screen).
#define TAVLIN_X11_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::isolateUserFolders();                                                             \
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {                                             \
            qputenv("QT_QPA_PLATFORM", "xcb");                                                     \
        }                                                                                          \
        QApplication app(argc, argv);                                                              \
        QApplication::setApplicationName(QStringLiteral("Tavlin"));                                \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
