// A second start asks the running instance for its menu where there is no notification area.
#include "app/menurequest.h"
#include "platform/handover.h"
#include "support/testenv.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

class tst_MenuRequest : public QObject {
    Q_OBJECT

private slots:
    void requestOpensTheMenuOnce()
    {
        int opened = 0;
        MenuRequestServer server([&] { ++opened; });
        QVERIFY(server.isListening());
        QVERIFY(RequestPopupMenu());
        QTRY_COMPARE(opened, 1);
        QVERIFY(RequestPopupMenu());
        QTRY_COMPARE(opened, 2);
    }

    void withoutARunningInstanceTheRequestFails() { QVERIFY(!RequestPopupMenu(2000)); }

    void anythingElseOpensNothing()
    {
        int opened = 0;
        MenuRequestServer server([&] { ++opened; });
        for (const QByteArray& junk : {QByteArrayLiteral("MENU"), QByteArrayLiteral("menu\n"),
                                       QByteArrayLiteral("IMPORT x\n"), QByteArray(4096, 'M')}) {
            QLocalSocket socket;
            socket.connectToServer(MenuRequestServer::serverName());
            QVERIFY(socket.waitForConnected(5000));
            socket.write(junk);
            QVERIFY(socket.waitForBytesWritten(5000));
            socket.waitForDisconnected(300);
        }
        QCoreApplication::processEvents();
        QCOMPARE(opened, 0);
        // The server still answers a proper request afterwards.
        QVERIFY(RequestPopupMenu());
        QTRY_COMPARE(opened, 1);
    }

    // The menu can only open once start-up has made it: a request that comes earlier is
    // answered and kept, and several such requests open it once.
    void requestDuringStartUpOpensTheMenuWhenReady()
    {
        HandOverServer server;
        QSignalSpy menus(&server, &HandOverServer::menuRequested);
        QVERIFY(server.listen());
        QVERIFY(requestPopupMenu());
        QVERIFY(requestPopupMenu());
        QTest::qWait(100);
        QCOMPARE(menus.count(), 0);
        server.setReady();
        QTRY_COMPARE(menus.count(), 1);
        QTest::qWait(100);
        QCOMPARE(menus.count(), 1);
    }

    // One channel carries both kinds of message; the menu-only server refuses files, so the
    // second start reports them instead of losing them.
    void theMenuServerRefusesFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.tvl"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        int opened = 0;
        MenuRequestServer server([&] { ++opened; });
        QCOMPARE(passToRunningInstance({file}, 3000),
                 QList<HandOverResult>{HandOverResult::NoAnswer});
        QVERIFY(RequestPopupMenu());
        QTRY_COMPARE(opened, 1);
    }
};

TAVLIN_TEST_MAIN(tst_MenuRequest)
#include "tst_menurequest.moc"
