// A second start asks the running instance for its menu where there is no notification area.
#include "app/menurequest.h"
#include "support/testenv.h"

#include <QLocalSocket>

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
};

TAVLIN_TEST_MAIN(tst_MenuRequest)
#include "tst_menurequest.moc"
