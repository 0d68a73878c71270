#pragma once

#include "platform/clock.h"
#include "platform/shell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace TestEnv {

// Gives the test process folders of its own (XDG data, config, runtime, cache) below a
// temporary folder, before the application object exists. Returns that folder.
QString isolateUserFolders();

} // namespace TestEnv

// The bytes of a file; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes as the whole content of a file; whether all of them were written.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A store file of its own in a fresh temporary folder, gone with the object.
class TempStoreFile {
public:
    QString path() const { return m_dir.filePath(QStringLiteral("store.sqlite")); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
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
    Platform::OpenResult openUrl(const QUrl& url,
                                 const Platform::OpenFailureHandler& failedLater) override
    {
        opened.append(url);
        if (laterResult && failedLater) {
            QTimer::singleShot(0, [failedLater, later = *laterResult] { failedLater(later); });
        }
        return result;
    }
    QList<QUrl> opened;
    // What the opener says at once, and what it says when it ends (none: nothing).
    Platform::OpenResult result = Platform::OpenResult::Opened;
    std::optional<Platform::OpenResult> laterResult;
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
