#pragma once

#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/screen.h"
#include "platform/shell.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace TestEnv {

// Gives the test process folders of its own (XDG data, config, runtime, cache) below a
// temporary folder, before the application object exists. Returns that folder.
QString isolateUserFolders();

// A fresh, empty store file in a temporary folder of its own, and empty note state.
void freshStore();

} // namespace TestEnv

// Answers message boxes unseen and records what they said.
class FakeMessageBox final : public Platform::MessageBoxService {
public:
    struct Shown {
        QString title;
        QString text;
        Platform::MsgIcon icon;
        Platform::MsgButtons buttons;
    };
    FakeMessageBox() { Platform::setMessageBoxService(this); }
    ~FakeMessageBox() override { Platform::setMessageBoxService(nullptr); }
    // The answer the next box gets (after that: Ok, or No for Yes/No boxes).
    void setNextAnswer(Platform::MsgResult answer) { m_answers.append(answer); }
    Platform::MsgResult show(const QString& title, const QString& text, Platform::MsgIcon icon,
                             Platform::MsgButtons buttons) override;
    QList<Shown> shown;

private:
    QList<Platform::MsgResult> m_answers;
};

class FakeClock final : public Platform::ClockService {
public:
    explicit FakeClock(const QDateTime& t) : time(t) { Platform::setClockService(this); }
    ~FakeClock() override { Platform::setClockService(nullptr); }
    QDateTime now() const override { return time; }
    QDateTime time;
};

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

class FakeShell final : public Platform::ShellService {
public:
    FakeShell() { Platform::setShellService(this); }
    ~FakeShell() override { Platform::setShellService(nullptr); }
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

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
