#pragma once

#include "addressbook/addressbook.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

// Answers, for the listener, whether a note that a peer has finished may go on this desktop,
// from the address book's receive setting and its entries:
//
// - Everyone: every note is accepted.
// - AddressBook: a note is accepted when the peer's IPv4 address is one that an entry's
//   address resolves to. The entries are resolved through the host-lookup seam into a cache,
//   built again whenever the entries change (or refresh() is called); until a rebuild is
//   complete the previous cache answers. A peer that no entry resolves to is greeted as usual,
//   and each note it finishes is refused with refusalReply().
// - Nobody: the listener is to be closed (isListening() false); a note still arriving over a
//   connection that was open before is refused.
class ReceivePolicy : public QObject {
    Q_OBJECT

public:
    // The failure number of the refusal in the execution-error reply.
    static constexpr int RefusalFailureNumber = 6;

    explicit ReceivePolicy(const AddressBook& book, QObject* parent = nullptr);

    ReceiveFrom receiveFrom() const;
    // False for Nobody: no connection requests are to be taken.
    bool isListening() const { return receiveFrom() != ReceiveFrom::Nobody; }
    // May a note finished by the peer at this address be accepted? IPv4 addresses mapped into
    // IPv6 (as a dual-stack listener reports them) count as their IPv4 address.
    bool accepts(const QHostAddress& peer) const;

    // True while the entries' addresses are being looked up again.
    bool isResolving() const { return m_pending > 0; }
    // The addresses the entries resolved to in the last complete lookup.
    QSet<quint32> resolvedAddresses() const { return m_resolved; }

    // The reply line (without CR LF) that refuses a note under the current setting, in the
    // protocol's execution-error shape, quoting the offending line (normally "NOTE_FINISHED").
    QString refusalReply(const QString& offendingLine) const;
    static QString refusalReply(ReceiveFrom receiveFrom, const QString& offendingLine);

    // What the program's tray tooltip adds to its text to show the receiving state, beginning
    // with a line break.
    static QString tooltipSuffix(ReceiveFrom receiveFrom);
    QString tooltipSuffix() const { return tooltipSuffix(receiveFrom()); }

public Q_SLOTS:
    // Looks every entry's address up again (also done on every change of the entries).
    void refresh();

Q_SIGNALS:
    // A lookup of all entries has completed and resolvedAddresses() holds its result.
    void addressesResolved();
    // The receive setting changed (open or close the listener, update the tooltip).
    void receiveFromChanged(ReceiveFrom receiveFrom);

private:
    QPointer<const AddressBook> m_book;
    QSet<quint32> m_resolved;
    QSet<quint32> m_collecting;
    quint64 m_generation = 0;
    int m_pending = 0;
};
