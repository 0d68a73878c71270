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

// How a receiver of an earlier program version answers a line: "OK" to every command it knows,
// "ERROR Unknown command: " and the line to any other word (the request for UTF-8 among them),
// nothing to an empty line. It reads every byte as one Windows-1252 character.
inline QByteArray olderReceiverAnswer(const QByteArray& line)
{
    static const QList<QByteArray> known = {"NOTE_NEW",
                                            "NOTE_TEXT",
                                            "NOTE_FONT_SIZE",
                                            "NOTE_FONT_BOLD",
                                            "NOTE_FONT_ITALIC",
                                            "NOTE_FONT_UNDERLINED",
                                            "NOTE_FONT_ALIGNMENT",
                                            "NOTE_COLOR",
                                            "NOTE_FINISHED",
                                            "QUIT"};
    if (line.isEmpty()) {
        return QByteArray();
    }
    const qsizetype space = line.indexOf(' ');
    const QByteArray word = space < 0 ? line : line.left(space);
    return known.contains(word) ? QByteArray("OK") : "ERROR Unknown command: " + line;
}
