#pragma once

#include "addressbook/addressbookentry.h"
#include "notes/notedata.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The recipients of "Notizen im Netzwerk versenden..." and what the send command needs of the
// transfer to each of them.

// The host names in a recipient field: the text split at every space and every comma, empty
// pieces dropped, in order. Nothing else separates; nothing is trimmed, lower-cased or removed
// as a duplicate (a host named twice receives the notes twice).
QStringList splitRecipients(const QString& text);

// The recipient field after choosing entries in the address book: their addresses in order,
// joined by ", " (no entries: the empty text).
QString recipientFieldText(const QList<AddressBookEntry>& entries);

// One outgoing connection as the send command drives it and the progress window shows it. The
// program's transfer implements it; every wait inside keeps the event loop running.
class RecipientTransfer {
public:
    virtual ~RecipientTransfer() = default;

    // Connects to port 5998 of the host and waits (15 seconds at most) until the connection is
    // up and the greeting has been read; ends early after cancelPendingConnect(). True when
    // connected.
    virtual bool connectToRecipient(const QString& host) = 0;
    // Sends the notes over the open connection, each answered before the next command; a
    // refused note is reported to the user and the next one follows. Returns when all are done
    // or, after abort(), at once.
    virtual void send(const QList<NoteData>& notes) = 0;
    // Says goodbye ("QUIT", not after abort()) and closes the connection.
    virtual void close() = 0;

    // The user cancelled: no further command, no further wait for a reply, no further message.
    virtual void abort() = 0;
    // Makes a connect under way give up at once.
    virtual void cancelPendingConnect() = 0;

    // What the progress window shows.
    virtual bool isConnected() const = 0;
    virtual QString remoteAddress() const = 0;
    // The peer's protocol version from its greeting; empty before it or when it was unusable.
    virtual QString remoteProgramVersion() const = 0;
    // The number of notes given to send() (0 before), and how many of them got through.
    virtual int notesToSend() const = 0;
    virtual int notesSent() const = 0;
};

// Makes a new transfer for each recipient.
class RecipientTransferFactory {
public:
    virtual ~RecipientTransferFactory() = default;
    virtual std::shared_ptr<RecipientTransfer> createTransfer() = 0;
};

// Texts and layout of the progress window.
namespace SendProgress {
// The top of the arrow in twips for steps 1 to 3 ((step - 1) * 480 + 150), none for step 0
// (hidden); other steps change nothing and give none as well (see isStep).
std::optional<int> arrowTop(int step);
bool isStep(int step);
// "n von m".
QString progressText(int sent, int total);
// The remote address, followed by ", Vers. " and the version when there is one.
QString connectionText(const QString& remoteAddress, const QString& version);
} // namespace SendProgress
