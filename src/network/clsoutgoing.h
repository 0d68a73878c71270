#pragma once

#include "network/basnetworkaccess.h"
#include "network/protocol.h"
#include "notes/notedata.h"

#include <QList>
#include <QString>

// The sending end of one connection to one recipient: owns its socket element, reads the
// receiver's greeting, sends notes as the command sequence of the transfer protocol, waits for
// the reply to every command, tells the user about every note the receiver refused, counts the
// notes it got through, and says goodbye with "QUIT" when the connection is closed.
//
//     auto out = std::make_shared<clsOutgoing>();
//     OpenConnection(out, host);
//     if (SocketStateOf(out->Socket()) == SocketState::Connected) out->Send(notes);
//     CloseConnection(out);
class clsOutgoing final : public ConnectionHandler {
public:
    clsOutgoing();
    ~clsOutgoing() override;

    // The notes of the transfer under way, as they were when Send began.
    QList<NoteData> NotesToSend;

    // Sends the notes over the open connection; returns when every note is done or given up.
    void Send(const QList<NoteData>& notesToSend);
    // No further command is sent, no further reply awaited, no further error shown.
    void Abort();
    bool Aborted() const { return m_abort; }

    // Reads the greeting and takes the remote version.
    void ConnectionEstablished() override;
    // Says "QUIT"; the reply is not read.
    void PrepareConnectionShutdown() override;
    // "1.0.0" for a current peer; empty before the greeting or after an unusable one.
    QString GetRemoteHostProgramVersion() const { return m_remoteVersion; }
    // The notes of the current Send that count as sent, as decimal text.
    QString GetNumberSentNotes() const { return QString::number(m_processed); }

    void Socket_DataArrival(qint64 bytesTotal) override;
    void Socket_SendComplete() override;
    bool OpenedByPeer() const override { return false; }

private:
    void SendCommand(const QString& command);
    QString ReadReplyLine();
    bool CheckReply(const QString& line, const NoteData& note);
    void TakeReceived();
    bool HasReplyLine() const;

    QString m_remoteVersion;
    bool m_sendWait = false;
    NoteProtocol::LineBuffer m_buffer;
    qint32 m_processed = 0;
    bool m_abort = false;
};
