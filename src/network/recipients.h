#pragma once

#include "addressbook/addressbookentry.h"
#include "notes/notedata.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The recipients of "Notizen im Netzwerk versenden..." and what the send command needs of the
// transfer to each of them.

// The host names in a recipient field: the text split at every space and every comma, empty
// pieces dropped, in order. Nothing else separates; nothing is trimmed, lower-cased or removed
// as a duplicate (a host named twice receives the notes twice).
QStringList splitRecipients(const QString& text);

// The recipient field after choosing entries in the address book: their addresses in order,
// joined by ", " (no entries: the empty text).
QString recipientFieldText(const QList<AddressBookEntry>& entries);

// One outgoing connection as the send command drives it and the progress window shows it: the
// connect, the notes, the goodbye, one after the other, each step reported by a signal; nothing
// waits. The program's transfer (OutgoingTransfer) implements it; the send command's tests fake
// it.
class RecipientTransfer : public QObject {
    Q_OBJECT

public:
    enum class Result {
        Completed,    // connected; every note sent or given up; "QUIT" said and closed
        NotConnected, // no connection (refused, unknown host, no answer within the time-out)
    };
    Q_ENUM(Result)

    using QObject::QObject;

    // Connects to the host, reads its greeting, sends the notes (every command answered before
    // the next), says "QUIT" and closes. Call once.
    virtual void start(const QString& host, const QList<NoteData>& notes) = 0;
    // The user cancelled: the connection (or the connect under way) is closed at once, no further
    // command is sent, no further reply awaited, nothing further reported.
    virtual void abort() = 0;

    // What the progress window shows.
    // The address the connection reached; while it is being made, the host as given to start().
    virtual QString remoteAddress() const = 0;
    // The peer's protocol version from its greeting; empty before it or when it was unusable.
    virtual QString remoteProgramVersion() const = 0;
    // The number of notes being sent (0 before the sending began), and how many got through.
    virtual int notesToSend() const = 0;
    virtual int notesSent() const = 0;

    // Whether the transfer asks before notes lose characters: a receiver that reads only
    // Windows-1252 (an older program version) gets "?" for every character the code page lacks.
    // With asking on, the transfer stops before the first note for such a receiver, reports
    // characterLossAhead() and waits for continueDespiteLoss(); off (the default), the notes go
    // with "?" as they always did. A receiver that takes UTF-8 gets every character, unasked.
    void setAskBeforeCharacterLoss(bool ask) { m_askBeforeCharacterLoss = ask; }
    bool asksBeforeCharacterLoss() const { return m_askBeforeCharacterLoss; }
    // The user's answer to characterLossAhead(): true sends the notes with "?" in place of those
    // characters, false sends none of them to this recipient (the transfer says "QUIT" and
    // closes). Ignored unless the transfer is waiting for it.
    virtual void continueDespiteLoss(bool goOn) { Q_UNUSED(goOn) }

Q_SIGNALS:
    // 1 connecting (from start()), 2 sending (connected and greeted), 3 closing.
    void stepChanged(int step);
    // The figures of notesSent() and notesToSend() changed.
    void progress(int sent, int total);
    // Notes no receiver of this program could take, named before anything is sent (a German
    // text for the user; the other notes go).
    void notesUnsendable(const QString& text);
    // The receiver reads only Windows-1252 and some notes would lose characters (asking on): the
    // question for the user, a German text that names the notes; the transfer waits for
    // continueDespiteLoss().
    void characterLossAhead(const QString& title, const QString& text);
    // The receiver refused a note or did not answer: the box to show (Critical).
    void noteFailed(const QString& title, const QString& text);
    // The connection failed as a socket reports it (refused, unknown host, reset...).
    void networkError(const QString& description);
    // Once at the end, unless aborted.
    void finished(RecipientTransfer::Result result);

private:
    bool m_askBeforeCharacterLoss = false;
};

// Makes a new transfer for each recipient; the caller owns it (deleteLater() once finished).
class RecipientTransferFactory {
public:
    virtual ~RecipientTransferFactory() = default;
    virtual RecipientTransfer* createTransfer() = 0;
};

// Texts of the progress window.
namespace SendProgress {
// The steps the arrow can show: 1 to 3, and 0 for none (hidden).
bool isStep(int step);
// "n von m".
QString progressText(int sent, int total);
// The remote address, followed by ", Vers. " and the version when there is one.
QString connectionText(const QString& remoteAddress, const QString& version);
} // namespace SendProgress
