// The desktop's opener for help pages and mailto: addresses, run against a stand-in xdg-open on
// the PATH: what it answers when it ends reaches the caller, and an address longer than one
// program argument is refused before anything is started. Then the whole road of a help page
// with no browser: the failure message.
#include "platform/desktopservices.h"
#include "platform/help.h"
#include "platform/shell.h"
#include "platform/showhelp.h"
#include "support/fakemessagebox.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class tst_DesktopShell : public QObject {
    Q_OBJECT

    QTemporaryDir m_bin;
    QByteArray m_path;

    // An xdg-open that notes its argument and ends with the given code.
    void standInOpener(int exitCode)
    {
        const QString script = m_bin.filePath(QStringLiteral("xdg-open"));
        QFile::remove(script);
        QVERIFY(writeFileBytes(script, QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > \"") +
                                           QFile::encodeName(m_bin.filePath("argument")) +
                                           "\"\nexit " + QByteArray::number(exitCode) + "\n"));
        QVERIFY(
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile::remove(m_bin.filePath(QStringLiteral("argument")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        // Only the stand-in: no desktop tool or browser of this machine answers.
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    void theOpenersAnswerWhenItEnds_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("told"); // -1: nothing
        QTest::newRow("opened") << 0 << -1;
        QTest::newRow("no program for it") << 3 << int(Platform::OpenResult::NoProgram);
        QTest::newRow("the action failed") << 4 << int(Platform::OpenResult::Failed);
    }
    void theOpenersAnswerWhenItEnds()
    {
        QFETCH(int, exitCode);
        QFETCH(int, told);
        standInOpener(exitCode);
        QList<Platform::OpenResult> later;
        const QUrl url(QStringLiteral("mailto:tom@example.org?Body=Gr%C3%BC%C3%9Fe"));
        QCOMPARE(
            Platform::desktopShell().openUrl(url, [&](Platform::OpenResult r) { later.append(r); }),
            Platform::OpenResult::Opened);
        QTRY_VERIFY(QFile::exists(m_bin.filePath(QStringLiteral("argument"))));
        QTRY_COMPARE(fileBytes(m_bin.filePath(QStringLiteral("argument"))), url.toEncoded());
        if (told < 0) {
            QTest::qWait(300);
            QVERIFY(later.isEmpty());
        } else {
            QTRY_COMPARE(later, QList<Platform::OpenResult>{Platform::OpenResult(told)});
        }
    }

    // The argument limit itself: one byte more than the longest argument is refused unstarted.
    void anAddressLongerThanOneArgumentIsRefused()
    {
        standInOpener(0);
        const QString head = QStringLiteral("mailto:?Body=");
        const QUrl fits(head + QString(Platform::MaxOpenerArgumentBytes - head.size(), u'a'));
        const QUrl tooLong(head +
                           QString(Platform::MaxOpenerArgumentBytes - head.size() + 1, u'a'));
        QCOMPARE(Platform::desktopShell().openUrl(tooLong, {}), Platform::OpenResult::TooLong);
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_bin.filePath(QStringLiteral("argument"))));
        QCOMPARE(Platform::desktopShell().openUrl(fits, {}), Platform::OpenResult::Opened);
        QTRY_COMPARE(fileBytes(m_bin.filePath(QStringLiteral("argument"))).size(),
                     Platform::MaxOpenerArgumentBytes);
    }

    // F1 or "Hilfe" with no browser on the desktop: the opener ends saying so, and the user gets
    // the failure message naming the page.
    void helpWithoutABrowserIsTold()
    {
        standInOpener(3);
        QTemporaryDir program;
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("hilfe")));
        const QString page = program.filePath(QStringLiteral("hilfe/index.html"));
        QVERIFY(writeFileBytes(page, "<html></html>"));
        setHelpFolderCandidates({program.path()});
        Platform::setDesktopShellService(&Platform::desktopShell());
        FakeMessageBox boxes;
        showHelp(QStringLiteral("index.html"));
        QTRY_COMPARE(boxes.titles(), QStringList{"Hilfe-Datei konnte nicht aufgerufen werden"});
        QVERIFY(boxes.shown.first().text.startsWith(QStringLiteral("Die Hilfe-Datei ") + page +
                                                    QStringLiteral(" konnte nicht aufgerufen")));
        QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Critical);
        Platform::setDesktopShellService(nullptr);
        setHelpFolderCandidates({});
    }
};

TAVLIN_TEST_MAIN(tst_DesktopShell)
#include "tst_desktopshell.moc"
