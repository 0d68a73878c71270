#pragma once

#include "support/coretestenv.h"

#include "platform/screen.h"

#include <QApplication>
#include <QObject>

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
