/*
 * Decides whether a peer's finished note is accepted and words the refusal. The setting is read
 * from the address book on each question, while the peer's address is compared with a cache,
 * m_resolved, so accepts() never waits for a lookup. refresh() fills a second set, m_collecting,
 * from asynchronous answers and puts it in the cache's place once the last one is in. A generation
 * number keeps answers of a replaced round out of the new one.
 */
#include "network/receivepolicy.h"

#include "platform/hostlookup.h"

ReceivePolicy::ReceivePolicy(const AddressBook& book, QObject* parent)
    : QObject(parent), m_book(&book)
{
    connect(&book, &AddressBook::entriesChanged, this, &ReceivePolicy::refresh);
    connect(&book, &AddressBook::receiveFromChanged, this, &ReceivePolicy::receiveFromChanged);
    // The cache starts empty, so under the AddressBook setting peers are refused until this first
    // round is complete.
    refresh();
}

ReceiveFrom ReceivePolicy::receiveFrom() const
{
    // Without a book nothing can be checked: refuse rather than accept blindly.
    return m_book ? m_book->receiveFrom() : ReceiveFrom::Nobody;
}

bool ReceivePolicy::accepts(const QHostAddress& peer) const
{
    switch (receiveFrom()) {
    case ReceiveFrom::Everyone:
        return true;
    case ReceiveFrom::Nobody:
        return false;
    case ReceiveFrom::AddressBook:
        break;
    }
    bool isIPv4 = false;
    const quint32 address = peer.toIPv4Address(&isIPv4);
    // isIPv4 is tested first because an address without an IPv4 form converts to 0, which must not
    // be looked up as if it were a real address.
    return isIPv4 && m_resolved.contains(address);
}

void ReceivePolicy::refresh()
{
    // A new round replaces one still under way; answers of the old round are ignored.
    const quint64 generation = ++m_generation;
    m_collecting.clear();
    const QList<AddressBookEntry> entries = m_book ? m_book->entries() : QList<AddressBookEntry>();
    // With two entries the count starts at 3. Even if both lookups answer at once it only falls to
    // 1, and the finishOne() after the loop completes the round. Without entries that call alone
    // completes it, with an empty cache.
    m_pending = static_cast<int>(entries.size()) + 1; // +1 until every lookup has been started
    auto finishOne = [this, generation]() {
        if (generation != m_generation) {
            return;
        }
        if (--m_pending == 0) {
            // The cache is replaced as a whole, so accepts() does not see a half-filled set.
            m_resolved = m_collecting;
            m_collecting.clear();
            Q_EMIT addressesResolved();
        }
    };
    for (const AddressBookEntry& e : entries) {
        Platform::lookupHostAddress(e.ip, this,
                                    [this, generation, finishOne](const QString& found) {
                                        const QHostAddress a(found);
                                        bool ok = false;
                                        const quint32 v4 = a.toIPv4Address(&ok);
                                        // A name that was not resolved adds no address but is
                                        // still counted by finishOne(); otherwise one unknown host
                                        // would keep the round open and the old cache in use. The
                                        // count relies on each lookup calling back exactly once.
                                        if (generation == m_generation && ok) {
                                            m_collecting.insert(v4);
                                        }
                                        finishOne();
                                    });
    }
    finishOne();
}

QString ReceivePolicy::refusalReply(const QString& offendingLine) const
{
    return refusalReply(receiveFrom(), offendingLine);
}

QString ReceivePolicy::refusalReply(ReceiveFrom receiveFrom, const QString& offendingLine)
{
    const QString why = receiveFrom == ReceiveFrom::Nobody
                            ? QStringLiteral("The receiver accepts no notes over the network")
                            : QStringLiteral("The receiver accepts notes only from the "
                                             "computers in its address book");
    // Joined with + rather than arg(), so a "%1" in the quoted line stays as it is. The text is
    // not translated, since it goes to the peer as a protocol line.
    return QStringLiteral("ERROR Error during command execution: [") +
           QString::number(RefusalFailureNumber) + QStringLiteral("] ") + why +
           QStringLiteral(". Offending command: ") + offendingLine;
}

QString ReceivePolicy::tooltipSuffix(ReceiveFrom receiveFrom)
{
    switch (receiveFrom) {
    case ReceiveFrom::Everyone:
        return u'\n' + tr("Notizen empfangen von: allen Computern");
    case ReceiveFrom::AddressBook:
        return u'\n' + tr("Notizen empfangen von: nur Computern im Adressbuch");
    case ReceiveFrom::Nobody:
        return u'\n' + tr("Notizen empfangen von: niemandem");
    }
    return {};
}
