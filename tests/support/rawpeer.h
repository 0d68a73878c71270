#pragma once

#include "support/programhome.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

// A plain client that speaks the note protocol line by line to a receiver on this machine.
class RawPeer {
public:
    explicit RawPeer(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    bool connected()
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                               10000);
    }
    // The next line from the receiver, null after 10 s without one.
    QByteArray readLine() { return readCrLfLine(socket, buffer, 10000); }
    void write(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Sends one line and returns the receiver's answer to it.
    QByteArray command(const QByteArray& line)
    {
        write(line + "\r\n");
        return readLine();
    }
    bool closedByReceiver()
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               10000);
    }
    QTcpSocket socket;
    QByteArray buffer;
};
