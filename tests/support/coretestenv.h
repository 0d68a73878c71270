#pragma once

#include "platform/clock.h"
#include "platform/messagebox.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace TestEnv {

// Gives the test process folders of its own (XDG data, config, runtime, cache) below a
// temporary folder, before the application object exists. Returns that folder.
QString isolateUserFolders();

} // namespace TestEnv

// A store file of its own in a fresh temporary folder, gone with the object.
class TempStoreFile {
public:
    QString path() const { return m_dir.filePath(QStringLiteral("store.sqlite")); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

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
    // The titles of the boxes shown, in their order.
    QStringList titles() const
    {
        QStringList out;
        for (const Shown& s : shown) {
            out.append(s.title);
        }
        return out;
    }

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

// Like QTEST_GUILESS_MAIN, but every suite runs with its own user folders.
#define TAVLIN_CORE_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        TestEnv::isolateUserFolders();                                                             \
        QCoreApplication app(argc, argv);                                                          \
        QCoreApplication::setApplicationName(QStringLiteral("Tavlin"));                            \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
