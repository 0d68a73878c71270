// A second start asks the running instance for its menu where there is no notification area.
#include "platform/handover.h"
#include "support/coretestenv.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The channel as a running instance that has finished its start-up serves it, with a count of
// the menus it was asked to open.
struct MenuServer {
    HandOverServer server;
    int opened = 0;
    MenuServer()
    {
        QObject::connect(&server, &HandOverServer::menuRequested, [this] { ++opened; });
        server.listen();
        server.setReady();
    }
};

} // namespace

class tst_MenuRequest : public QObject {
    Q_OBJECT

private slots:
    void requestOpensTheMenuOnce()
    {
        MenuServer menu;
        int& opened = menu.opened;
        QVERIFY(menu.server.isListening());
        QVERIFY(requestPopupMenu());
        QTRY_COMPARE(opened, 1);
        QVERIFY(requestPopupMenu());
        QTRY_COMPARE(opened, 2);
    }

    void withoutARunningInstanceTheRequestFails() { QVERIFY(!requestPopupMenu(2000)); }

    void anythingElseOpensNothing()
    {
        MenuServer menu;
        int& opened = menu.opened;
        for (const QByteArray& junk : {QByteArrayLiteral("MENU"), QByteArrayLiteral("menu\n"),
                                       QByteArrayLiteral("IMPORT x\n"), QByteArray(4096, 'M')}) {
            QLocalSocket socket;
            socket.connectToServer(menu.server.fullServerName());
            QVERIFY(socket.waitForConnected(5000));
            socket.write(junk);
            QVERIFY(socket.waitForBytesWritten(5000));
            socket.waitForDisconnected(300);
        }
        QCoreApplication::processEvents();
        QCOMPARE(opened, 0);
        // The server still answers a proper request afterwards.
        QVERIFY(requestPopupMenu());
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

    // One channel carries both kinds of message; a server that takes no files refuses them, so
    // the second start reports them instead of losing them.
    void theMenuServerRefusesFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.tvl"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        MenuServer menu; // nothing takes the files it is handed
        int& opened = menu.opened;
        QCOMPARE(passToRunningInstance({file}, 3000),
                 QList<HandOverResult>{HandOverResult::NoAnswer});
        QVERIFY(requestPopupMenu());
        QTRY_COMPARE(opened, 1);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_MenuRequest)
#include "tst_menurequest.moc"
