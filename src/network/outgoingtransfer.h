#pragma once

#include "network/protocol.h"
#include "network/recipients.h"
#include "notes/notedata.h"

#include <QAbstractSocket>
#include <QList>
#include <QString>
#include <QStringList>

class QTcpSocket;
class QTimer;

// The sending end of one connection to one recipient: a state machine on the signals of its own
// socket. It connects, reads the receiver's greeting, sends each note as the command sequence of
// the transfer protocol (every command awaiting its reply), says "QUIT" and closes. Each wait
// (the connect, the greeting, every reply, the close) ends on a socket signal or after the wait
// time-out (15 seconds). What goes wrong is reported by signals, for the user interface to tell:
// the transfer itself shows nothing.
//
//     auto* transfer = hub.createOutgoingTransfer();    // the hub's remote port and time-out
//     connect(transfer, &OutgoingTransfer::finished, ..., [transfer] { transfer->deleteLater(); });
//     transfer->start(host, notes);
//
// A peer of another protocol version gets nothing: its notes count as sent. When a note holds a
// character Windows-1252 lacks, the transfer asks the receiver for UTF-8 after the greeting
// ("UTF8", see protocol.h); a receiver that refuses gets the Windows-1252 exchange of every
// version, after the user's consent when asksBeforeCharacterLoss().
class OutgoingTransfer final : public RecipientTransfer {
    Q_OBJECT

public:
    enum class State {
        Idle,
        Connecting,
        Greeting,
        Negotiating, // "UTF8" sent, its reply awaited
        Confirming,  // Windows-1252 only: waiting for continueDespiteLoss()
        Sending,
        Closing,
        Done
    };
    Q_ENUM(State)

    explicit OutgoingTransfer(QObject* parent = nullptr);
    ~OutgoingTransfer() override;

    // The port start() connects to, and how long every wait lasts at most.
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setWaitTimeoutMs(int ms) { m_waitTimeoutMs = ms; }
    int waitTimeoutMs() const { return m_waitTimeoutMs; }

    void start(const QString& host, const QList<NoteData>& notes) override;
    void abort() override;
    void continueDespiteLoss(bool goOn) override;
    bool isAborted() const { return m_aborted; }
    // How the note lines go: UTF-8 once the receiver agreed to it.
    NoteProtocol::TextEncoding textEncoding() const { return m_encoding; }

    State state() const { return m_state; }
    bool isConnected() const;
    // The transfer's own socket (a child object).
    QTcpSocket* socket() const { return m_socket; }

    QString remoteAddress() const override;
    QString remoteProgramVersion() const override { return m_remoteVersion; }
    int notesToSend() const override { return static_cast<int>(m_notesToSend.size()); }
    int notesSent() const override { return m_sentNoteCount; }

private:
    void onConnected();
    void onReadyRead();
    void onBytesWritten();
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onTimeout();

    // Takes the replies that have come, one per command awaiting one.
    void takeReplies();
    void takeReply(const QString& line);
    void negotiateOrBeginSending();
    void beginSending();
    // The notes go (or, to a peer of another version, count as sent without traffic).
    void sendNotes();
    void nextNote();
    void sendCommand(const QString& command);
    // The current note failed with this reply (empty: none came): reported, the next one follows.
    void giveUpNote(const QString& reply);
    // The connection went away while sending: the current note and every one after it fail.
    void connectionLost();
    void closeDown();
    void finish(Result result);
    void restartTimer();

    QTcpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    quint16 m_port = NoteProtocol::Port;
    int m_waitTimeoutMs = 15000;
    State m_state = State::Idle;
    bool m_aborted = false;
    bool m_awaitingReply = false;
    bool m_takingReplies = false;
    QString m_host;
    QString m_lastAddress;
    QList<NoteData> m_notes;
    QList<NoteData> m_notesToSend;
    QList<NoteData> m_sendable;
    qsizetype m_noteIndex = 0;
    QStringList m_commands;
    qsizetype m_commandIndex = 0;
    QString m_remoteVersion;
    NoteProtocol::TextEncoding m_encoding = NoteProtocol::TextEncoding::Cp1252;
    NoteProtocol::LineBuffer m_buffer;
    int m_sentNoteCount = 0;
};
