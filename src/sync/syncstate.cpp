/*
 * Keeps the sync settings and the per-file bookkeeping as keys and values of the store, with no
 * copy in memory. Reads look a key up without creating it, so an absent branch reads as empty, off
 * or invalid. Writes open a StoreTransaction, create the key they need and reach commit() only
 * when the checked steps before it succeeded. Settings are values of the sync key itself, while
 * records and the two file lists lie in its sub-keys. That split lets startAfresh() drop all
 * per-file knowledge and leave the other settings alone.
 */
#include "sync/syncstate.h"

#include "notes/storedatabase.h"

namespace {

const QString Root = QStringLiteral("HKCU");
const QStringList SyncKey = {QStringLiteral("Software"), QStringLiteral("Tavlin"),
                             QStringLiteral("Sync")};

// These names are part of the stored layout: files() and writeFiles() build the key path from
// them, and records() uses them to tell the two lists from sync ids. Changing one would leave the
// entries already stored under the old name to be read as a record.
QString listName(SyncState::FileList list)
{
    return list == SyncState::FileList::ConflictCopies ? QStringLiteral("Conflict copies")
                                                       : QStringLiteral("Unreadable files");
}

// A missing value and a stored empty text both come out as an empty string, so callers can't tell
// them apart.
QString textOf(const std::optional<StoreDatabase::Value>& v)
{
    return v ? v->data.toString() : QString();
}

} // namespace

SyncState::SyncState(StoreDatabase& store) : m_store(store) {}

// Getters pass false and get nullopt while nothing has been stored yet. The callers that pass true
// have opened their transaction first, so that creating the key belongs to the same commit as the
// values.
std::optional<qint64> SyncState::key(bool create) const
{
    return create ? m_store.createKey(Root, SyncKey) : m_store.findKey(Root, SyncKey);
}

QString SyncState::text(const char* name) const
{
    const std::optional<qint64> k = key(false);
    return k ? textOf(m_store.value(*k, QLatin1String(name))) : QString();
}

bool SyncState::setText(const char* name, const QString& value)
{
    // Opened before key(true), so a newly created key and its value are committed together. The &&
    // chain stops at the first refusal and then skips commit().
    StoreTransaction transaction(m_store);
    const std::optional<qint64> k = key(true);
    return k && m_store.setValue(*k, QLatin1String(name), RegType::String, value) &&
           transaction.commit();
}

QString SyncState::target() const
{
    return text("Target");
}

bool SyncState::setTarget(const QString& target)
{
    return setText("Target", target);
}

QString SyncState::user() const
{
    return text("User");
}

bool SyncState::setUser(const QString& user)
{
    return setText("User", user);
}

bool SyncState::isEnabled() const
{
    // A missing key or value counts as switched off; any number other than 0 counts as on.
    const std::optional<qint64> k = key(false);
    const auto v = k ? m_store.value(*k, QStringLiteral("Enabled")) : std::nullopt;
    return v && v->data.toLongLong() != 0;
}

bool SyncState::setEnabled(bool enabled)
{
    StoreTransaction transaction(m_store);
    const std::optional<qint64> k = key(true);
    return k &&
           m_store.setValue(*k, QStringLiteral("Enabled"), RegType::DWord,
                            qint64(enabled ? 1 : 0)) &&
           transaction.commit();
}

// An absent or empty text doesn't parse and so gives an invalid QDateTime, which is how "no good
// pass yet" is told.
QDateTime SyncState::lastSuccess() const
{
    return QDateTime::fromString(text("LastSuccess"), Qt::ISODateWithMs);
}

// An invalid time is stored as empty text, which lastSuccess() reads back as invalid. Valid times
// are converted to UTC first, so a change of the local time zone doesn't shift them.
bool SyncState::setLastSuccess(const QDateTime& when)
{
    return setText("LastSuccess",
                   when.isValid() ? when.toUTC().toString(Qt::ISODateWithMs) : QString());
}

QList<QByteArray> SyncState::trustedCertificates() const
{
    QList<QByteArray> out;
    for (const QString& line : text("TrustedCertificates").split(u'\n', Qt::SkipEmptyParts)) {
        // Each line is turned back into raw bytes, e.g. "ab12" into the two bytes 0xAB 0x12. Lines
        // that yield no bytes are dropped, so no empty fingerprint gets into the list.
        const QByteArray raw = QByteArray::fromHex(line.trimmed().toLatin1());
        if (!raw.isEmpty()) {
            out.append(raw);
        }
    }
    return out;
}

// Replaces the whole list. An empty list is stored as empty text, which reads back as an empty
// list.
bool SyncState::setTrustedCertificates(const QList<QByteArray>& fingerprints)
{
    QStringList lines;
    for (const QByteArray& f : fingerprints) {
        lines.append(QString::fromLatin1(f.toHex()));
    }
    return setText("TrustedCertificates", lines.join(u'\n'));
}

bool SyncState::addTrustedCertificate(const QByteArray& fingerprint)
{
    QList<QByteArray> all = trustedCertificates();
    // An accepted fingerprint isn't added twice; the call then succeeds without writing.
    if (all.contains(fingerprint)) {
        return true;
    }
    all.append(fingerprint);
    return setTrustedCertificates(all);
}

QString SyncState::plainHttpAllowed() const
{
    return text("PlainHttpAllowed");
}

bool SyncState::setPlainHttpAllowed(const QString& target)
{
    return setText("PlainHttpAllowed", target);
}

QString SyncState::keptFor() const
{
    return text("KeptFor");
}

bool SyncState::startAfresh(const QString& target)
{
    // The deletions, the new "KeptFor" and the emptied "LastSuccess" share one commit, so old
    // versions aren't left standing under the new target's name when a value is refused. The
    // "Target" setting isn't touched here.
    StoreTransaction transaction(m_store);
    const std::optional<qint64> k = key(true);
    if (!k) {
        return false;
    }
    // The settings are values of the key; everything kept per file is in its sub-keys.
    for (const StoreDatabase::SubKey& sub : m_store.subKeys(*k)) {
        m_store.deleteKey(sub.id);
    }
    return m_store.setValue(*k, QStringLiteral("KeptFor"), RegType::String, target) &&
           m_store.setValue(*k, QStringLiteral("LastSuccess"), RegType::String, QString()) &&
           transaction.commit();
}

QHash<QString, SyncState::Record> SyncState::records() const
{
    QHash<QString, Record> out;
    const std::optional<qint64> k = key(false);
    if (!k) {
        return out;
    }
    // Fetches the values of the sub-keys in one call and matches them to their names by id below,
    // instead of asking the store for each record.
    const QHash<qint64, QList<StoreDatabase::NamedValue>> values = m_store.subKeyValues(*k);
    const QString conflicts = listName(FileList::ConflictCopies);
    const QString unreadable = listName(FileList::Unreadable);
    for (const StoreDatabase::SubKey& sub : m_store.subKeys(*k)) {
        if (sub.name.compare(conflicts, Qt::CaseInsensitive) == 0 ||
            sub.name.compare(unreadable, Qt::CaseInsensitive) == 0) {
            continue;
        }
        // A value that is missing leaves its field empty; the record is still returned.
        Record r;
        for (const StoreDatabase::NamedValue& v : values.value(sub.id)) {
            if (v.name.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0) {
                r.version = v.value.data.toString();
            } else if (v.name.compare(QLatin1String("Hash"), Qt::CaseInsensitive) == 0) {
                r.hash = v.value.data.toString().toLatin1();
            }
        }
        out.insert(sub.name, r);
    }
    return out;
}

bool SyncState::writeRecords(const QHash<QString, std::optional<Record>>& changes)
{
    if (changes.isEmpty()) {
        return true;
    }
    StoreTransaction transaction(m_store);
    const std::optional<qint64> k = key(true);
    if (!k) {
        return false;
    }
    // Ids are matched without regard to case: with a sub-key "aB3" of id 7, a change for "Ab3"
    // looks up "ab3", finds 7 and reuses that key instead of creating a second one. The -1 below
    // stands for "not found".
    QHash<QString, qint64> existing;
    for (const StoreDatabase::SubKey& sub : m_store.subKeys(*k)) {
        existing.insert(sub.name.toLower(), sub.id);
    }
    bool ok = true;
    for (auto it = changes.cbegin(); it != changes.cend() && ok; ++it) {
        const std::optional<qint64> id = existing.value(it.key().toLower(), -1) >= 0
                                             ? std::optional(existing.value(it.key().toLower()))
                                             : std::nullopt;
        if (!it.value()) {
            // Forgetting an id that has no sub-key counts as success.
            ok = !id || m_store.deleteKey(*id);
            continue;
        }
        const std::optional<qint64> sub = id ? id : m_store.createChildKey(*k, it.key());
        // The hash is stored as Latin-1 text just as it is, without the hex step used for
        // fingerprints; records() reverses exactly this conversion.
        ok = sub &&
             m_store.setValue(*sub, QStringLiteral("Version"), RegType::String,
                              it.value()->version) &&
             m_store.setValue(*sub, QStringLiteral("Hash"), RegType::String,
                              QString::fromLatin1(it.value()->hash));
    }
    return ok && transaction.commit();
}

QHash<QString, QString> SyncState::files(FileList list) const
{
    // Each value's name is the file name and its text the version. An absent list gives an empty
    // hash.
    QHash<QString, QString> out;
    const std::optional<qint64> k = key(false);
    const std::optional<qint64> sub =
        k ? m_store.findKey(Root, SyncKey + QStringList{listName(list)}) : std::nullopt;
    if (!sub) {
        return out;
    }
    for (const QString& name : m_store.valueNames(*sub)) {
        out.insert(name, textOf(m_store.value(*sub, name)));
    }
    return out;
}

bool SyncState::writeFiles(FileList list, const QHash<QString, std::optional<QString>>& changes)
{
    if (changes.isEmpty()) {
        return true;
    }
    StoreTransaction transaction(m_store);
    const std::optional<qint64> sub =
        m_store.createKey(Root, SyncKey + QStringList{listName(list)});
    if (!sub) {
        return false;
    }
    // The first refused value ends the loop and skips commit().
    bool ok = true;
    for (auto it = changes.cbegin(); it != changes.cend() && ok; ++it) {
        if (it.value()) {
            ok = m_store.setValue(*sub, it.key(), RegType::String, *it.value());
        } else {
            m_store.deleteValue(*sub, it.key());
        }
    }
    return ok && transaction.commit();
}
