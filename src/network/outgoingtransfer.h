#pragma once

#include "network/protocol.h"
#include "network/transfer.h"
#include "notes/notedata.h"

#include <QList>
#include <QString>

// The sending end of one connection to one recipient: owns its socket, reads the receiver's
// greeting, sends notes as the command sequence of the transfer protocol, waits for the reply
// to every command, tells the user about every note the receiver refused, counts the notes it
// got through, and says goodbye with "QUIT" when the hub closes the connection.
//
// The send command serves one recipient like this, while a progress window reads the counters
// on a timer and its cancel button calls hub.cancelPendingWait() (during the connect) and
// transfer->abort() (during the sending):
//
//     auto transfer = std::make_shared<OutgoingTransfer>(&hub);
//     hub.openConnection(transfer, host);        // waits for the connection and the greeting
//     if (!transfer->isConnected()) {
//         ...tell the user, unless cancelled...
//     } else {
//         transfer->send(notes);                 // waits for the reply to every command
//         hub.closeConnection(transfer);         // "QUIT" (not after abort()), then closed
//     }
//     // sentNoteCount(), notesToSend() and remoteProgramVersion() stay readable.
//
// The caller keeps its shared pointer for as long as it calls into the transfer: the waits
// process events, and the hub may let go of the transfer meanwhile.
class OutgoingTransfer final : public Transfer {
public:
    // Makes the transfer's socket at the hub (the next socket index).
    explicit OutgoingTransfer(TransferHub* hub);
    ~OutgoingTransfer() override;

    // Sends the notes over the open connection; returns when every note is done or given up.
    void send(const QList<NoteData>& notes);
    // No further command is sent, no further reply awaited, no further error shown.
    void abort();
    bool isAborted() const { return m_aborted; }

    // The notes of the send under way, as they were when send() began; none before.
    QList<NoteData> notesToSend() const { return m_notesToSend; }
    // The notes of the current send() that count as sent; 0 before the first.
    int sentNoteCount() const { return m_sentNoteCount; }
    // "1.0.0" for a current peer; empty before the greeting or after an unusable one.
    QString remoteProgramVersion() const { return m_remoteVersion; }

    bool isOpenedByPeer() const override { return false; }

private:
    // Reads the greeting and takes the remote version.
    void onConnectionEstablished() override;
    void onReadyRead() override;
    // Says "QUIT"; the reply is not read.
    void onAboutToClose() override;

    void sendCommand(const QString& command);
    QString readReplyLine();
    bool checkReply(const QString& line, const NoteData& note);
    void takeReceived();
    bool hasReplyLine() const;

    QList<NoteData> m_notesToSend;
    QString m_remoteVersion;
    NoteProtocol::LineBuffer m_buffer;
    int m_sentNoteCount = 0;
    bool m_aborted = false;
};
