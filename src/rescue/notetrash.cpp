/*
 * Keeps deleted notes as numbered sub-keys of one store key and hands them back, the latest first.
 * push writes an entry, drops the outdated and surplus ones and commits all of it as one
 * transaction; pop reads the last entry and deletes it. Everything relies on subKeys listing the
 * entries from oldest to newest. The number of entries is cached together with the store's reload
 * count, so each change either stores a new count or drops the cached one.
 */
#include "rescue/notetrash.h"

#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "platform/rounding.h"

namespace {

// Only push creates this path; the other methods merely look it up, so a trash that does not exist
// yet counts as empty and reading does not create it.
const QStringList TrashKey = {QStringLiteral("Software"), QStringLiteral("Tavlin"),
                              QStringLiteral("Papierkorb")};
const QString Root = QStringLiteral("HKCU");

// One transaction on the given store; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(StoreDatabase& store) : m_store(store), m_active(store.begin()) {}
    // Rolls back when begin succeeded and commit was not called, which covers every early return
    // in the methods below.
    ~Transaction()
    {
        if (m_active) {
            m_store.rollback();
        }
    }
    bool isActive() const { return m_active; }
    bool commit()
    {
        // Cleared before the store commits, so the destructor does not roll back afterwards,
        // whatever the result.
        m_active = false;
        return m_store.commit();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    StoreDatabase& m_store;
    bool m_active;
};

// A missing value reads as 0, so callers that must tell missing from 0 have to ask the store
// themselves.
qint64 number(StoreDatabase& store, qint64 key, const QString& name)
{
    const auto v = store.value(key, name);
    return v ? v->data.toLongLong() : 0;
}

QString text(StoreDatabase& store, qint64 key, const QString& name)
{
    const auto v = store.value(key, name);
    return v ? v->data.toString() : QString();
}

// Missing values do not make the reading fail: numbers become 0, flags false, texts empty, and a
// missing or unreadable deletion time gives an invalid QDateTime.
NoteTrash::Entry readEntry(StoreDatabase& store, qint64 key)
{
    NoteTrash::Entry e;
    NoteData& d = e.note;
    d.text = text(store, key, QStringLiteral("Text"));
    d.creationTime = text(store, key, QStringLiteral("CreationTime"));
    d.color = static_cast<qint32>(number(store, key, QStringLiteral("Color")));
    d.fontSize = static_cast<qint32>(number(store, key, QStringLiteral("FontSize")));
    d.bold = number(store, key, QStringLiteral("FontBold")) != 0;
    d.italic = number(store, key, QStringLiteral("FontItalic")) != 0;
    d.underlined = number(store, key, QStringLiteral("FontUnderlined")) != 0;
    d.alignment = static_cast<qint32>(number(store, key, QStringLiteral("FontAlignment")));
    d.foreground = number(store, key, QStringLiteral("Foreground")) != 0;
    d.left = static_cast<qint32>(number(store, key, QStringLiteral("X")));
    d.top = static_cast<qint32>(number(store, key, QStringLiteral("Y")));
    d.width = static_cast<qint32>(number(store, key, QStringLiteral("Width")));
    d.height = static_cast<qint32>(number(store, key, QStringLiteral("Height")));
    d.syncId = text(store, key, QStringLiteral("SyncId"));
    e.deleted =
        QDateTime::fromString(text(store, key, QStringLiteral("DeletionTime")), Qt::ISODateWithMs);
    // Not read through number(), because its 0 for a missing value would be a valid index; -1
    // stands for unknown.
    const auto position = store.value(key, QStringLiteral("Position"));
    e.position = position ? static_cast<int>(position->data.toLongLong()) : -1;
    return e;
}

// The chain stops at the first value that cannot be written and returns false; the values already
// written are left for the caller's transaction to undo. An empty sync id is not stored, and
// readEntry gives an empty text for it again.
bool writeEntry(StoreDatabase& store, qint64 key, const NoteData& d, const QDateTime& deleted,
                int position)
{
    const auto num = [&](const char* name, qint64 value) {
        return store.setValue(key, QLatin1String(name), RegType::DWord, value);
    };
    const auto txt = [&](const char* name, const QString& value) {
        return store.setValue(key, QLatin1String(name), RegType::String, value);
    };
    // The values of the program's own note keys, in the same order, then the trash's own.
    return num("X", roundHalfEven32(d.left)) && num("Y", roundHalfEven32(d.top)) &&
           num("Width", roundHalfEven32(d.width)) && num("Height", roundHalfEven32(d.height)) &&
           txt("Text", d.text) && txt("CreationTime", d.creationTime) && num("Color", d.color) &&
           num("FontSize", d.fontSize) && num("FontBold", d.bold ? 1 : 0) &&
           num("FontItalic", d.italic ? 1 : 0) && num("FontUnderlined", d.underlined ? 1 : 0) &&
           num("FontAlignment", d.alignment) && num("Foreground", d.foreground ? 1 : 0) &&
           txt("DeletionTime", deleted.toUTC().toString(Qt::ISODateWithMs)) &&
           num("Position", position) && (d.syncId.isEmpty() || txt("SyncId", d.syncId));
}

} // namespace

NoteTrash::NoteTrash(StoreDatabase& store) : m_store(store) {}

bool NoteTrash::push(const NoteData& note, const QDateTime& deleted, int position)
{
    // Begun before the trash key is created, so a failure further down undoes that key as well as
    // a half-written entry.
    Transaction transaction(m_store);
    if (!transaction.isActive()) {
        return false;
    }
    const std::optional<qint64> trash = m_store.createKey(Root, TrashKey);
    if (!trash) {
        return false;
    }
    // A number above every one in use, so the name is new even after notes left the trash.
    qint64 next = 0;
    // With Note3 and Note7 present the loop ends at 8; in an empty trash the first entry becomes
    // Note0.
    for (const StoreDatabase::SubKey& sub : m_store.subKeys(*trash)) {
        if (sub.name.startsWith(QLatin1String("Note"))) {
            next = std::max(next, sub.name.mid(4).toLongLong() + 1);
        }
    }
    const std::optional<qint64> key =
        m_store.createChildKey(*trash, QStringLiteral("Note") + QString::number(next));
    if (!key || !writeEntry(m_store, *key, note, deleted, position)) {
        return false;
    }
    // Age is measured from this deletion's time, not from the clock. The count that expire stores
    // is provisional: it is replaced or dropped once this transaction ends.
    expire(deleted);
    QList<StoreDatabase::SubKey> kept = m_store.subKeys(*trash);
    // Deletes from the front, the oldest first: with 102 entries i runs over 0 and 1 and 100
    // remain. With 100 or fewer the loop does nothing.
    for (qsizetype i = 0; i + MaxNotes < kept.size(); ++i) {
        m_store.deleteKey(kept.at(i).id);
    }
    if (!transaction.commit()) {
        // expire may have stored a count that includes changes which did not go through, so the
        // next count() has to read the store.
        m_count.reset();
        return false;
    }
    // The list was read before the surplus was deleted, hence the cap: 101 listed entries give a
    // count of 100.
    keepCount(static_cast<int>(qMin<qsizetype>(kept.size(), MaxNotes)));
    return true;
}

std::optional<NoteTrash::Entry> NoteTrash::peek() const
{
    const std::optional<qint64> trash = m_store.findKey(Root, TrashKey);
    if (!trash) {
        return std::nullopt;
    }
    const QList<StoreDatabase::SubKey> kept = m_store.subKeys(*trash);
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    // The last sub-key is the most recent deletion; pop takes the same one.
    return readEntry(m_store, kept.last().id);
}

std::optional<NoteTrash::Entry> NoteTrash::pop()
{
    const std::optional<qint64> trash = m_store.findKey(Root, TrashKey);
    if (!trash) {
        return std::nullopt;
    }
    const QList<StoreDatabase::SubKey> kept = m_store.subKeys(*trash);
    if (kept.isEmpty()) {
        return std::nullopt;
    }
    // Begun only after the checks for an empty trash, so those returns leave the store untouched.
    Transaction transaction(m_store);
    // Must come before deleteKey, since the values are gone together with the key.
    const Entry entry = readEntry(m_store, kept.last().id);
    // The note is handed out only when begin, delete and commit all succeed. If the delete fails,
    // the transaction's destructor rolls back.
    if (!transaction.isActive() || !m_store.deleteKey(kept.last().id) || !transaction.commit()) {
        // The note stays in the trash, so the caller does not bring back what it could not take.
        m_count.reset();
        return std::nullopt;
    }
    keepCount(static_cast<int>(kept.size() - 1));
    return entry;
}

// Also called from within push, where its transaction lies inside the one push has begun.
void NoteTrash::expire(const QDateTime& now)
{
    const std::optional<qint64> trash = m_store.findKey(Root, TrashKey);
    if (!trash) {
        return;
    }
    // For a now of 31 March, 12:00 UTC, the limit is 1 March, 12:00 UTC. An entry deleted exactly
    // then stays, one deleted a millisecond earlier goes.
    const QDateTime limit = now.addDays(-KeepDays);
    Transaction transaction(m_store);
    const QList<StoreDatabase::SubKey> kept = m_store.subKeys(*trash);
    qsizetype gone = 0;
    for (const StoreDatabase::SubKey& sub : kept) {
        const QDateTime deleted = QDateTime::fromString(
            text(m_store, sub.id, QStringLiteral("DeletionTime")), Qt::ISODateWithMs);
        // An entry without a readable time cannot be aged: it goes too.
        if (!deleted.isValid() || deleted < limit) {
            // Only successful deletions are counted, so an entry that could not be removed still
            // belongs to the stored count.
            if (m_store.deleteKey(sub.id)) {
                ++gone;
            }
        }
    }
    if (transaction.isActive() && transaction.commit()) {
        keepCount(static_cast<int>(kept.size() - gone));
    } else {
        m_count.reset();
    }
}

bool NoteTrash::isEmpty() const
{
    return count() == 0;
}

int NoteTrash::count() const
{
    // The cached number holds only while the store's reload count is the one noted with it; a
    // different one forces a new reading.
    if (m_count && m_countReloads == m_store.reloadCount()) {
        return *m_count;
    }
    const std::optional<qint64> trash = m_store.findKey(Root, TrashKey);
    // Counts the sub-keys without reading the entries' values.
    const int n = trash ? static_cast<int>(m_store.subKeyCount(*trash)) : 0;
    keepCount(n);
    return n;
}

void NoteTrash::keepCount(int count) const
{
    // Taken after the reading or writing: opening the file on the way changes the reload count.
    m_count = count;
    // Number and reload count must be set together, as count() trusts the first only while the
    // second matches.
    m_countReloads = m_store.reloadCount();
}

QList<NoteTrash::Entry> NoteTrash::entries() const
{
    QList<Entry> out;
    const std::optional<qint64> trash = m_store.findKey(Root, TrashKey);
    if (!trash) {
        return out;
    }
    // The store's order is passed on unchanged, so the last element is the entry that peek
    // returns.
    for (const StoreDatabase::SubKey& sub : m_store.subKeys(*trash)) {
        out.append(readEntry(m_store, sub.id));
    }
    return out;
}
