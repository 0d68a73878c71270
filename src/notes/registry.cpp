/*
 * Turns text paths into store operations: a path is split into root, key names and, for values, a
 * value name, then the key is looked up or created by those parts and the work is done on its id.
 * Every operation on a path splits it first and stops before touching the store when the root is
 * not recognised. Beyond that, the boolean results of the writing operations say nothing about
 * what the store did. Reading converts between text and number, so the type asked for decides the
 * result, not the type stored.
 */
#include "notes/registry.h"

#include "notes/storedatabase.h"
#include "platform/rounding.h"

#include <cmath>

namespace {

bool isRoot(const QString& root)
{
    static const QStringList roots = {QStringLiteral("HKCR"), QStringLiteral("HKCU"),
                                      QStringLiteral("HKLM"), QStringLiteral("HKU"),
                                      QStringLiteral("HKCC"), QStringLiteral("HKDD")};
    return roots.contains(root); // case-sensitive
}

QStringList keyNames(QStringView keyPart)
{
    // Empty names are dropped, so a trailing or doubled backslash changes nothing:
    // "Software\Tavlin\1.5\" gives the three names Software, Tavlin and 1.5.
    QStringList names;
    for (const QStringView name : keyPart.split(u'\\', Qt::SkipEmptyParts)) {
        names.append(name.toString());
    }
    return names;
}

} // namespace

bool Registry::isTextType(RegType type)
{
    // Types not listed here are read as numbers by value().
    return type == RegType::String || type == RegType::ExpandString || type == RegType::MultiString;
}

Registry::KeyPathParts Registry::splitKeyPath(const QString& keyPath)
{
    KeyPathParts parts;
    const qsizetype first = keyPath.indexOf(u'\\');
    // "HKLM" alone is a valid path with no keys, while "\Software" has its separator at 0 and is
    // invalid.
    if (first <= 0) {
        parts.root = keyPath; // no separator, or the path begins with one
        parts.valid = first < 0 && isRoot(parts.root);
        return parts;
    }
    parts.root = keyPath.left(first);
    parts.valid = isRoot(parts.root);
    parts.keys = keyNames(QStringView(keyPath).mid(first + 1));
    return parts;
}

// The last backslash parts the key from the value name. "HKLM\Software\Tavlin\1.5\Autostart" has
// separators at 4 and 24 among others, so the 19 characters from 5 on are the key path and
// "Autostart" is the name. A path ending in a backslash names the default value "", and
// "HKLM\Name" a value directly at the root.
Registry::ValuePathParts Registry::splitValuePath(const QString& pathWithValue)
{
    ValuePathParts parts;
    const qsizetype first = pathWithValue.indexOf(u'\\');
    const qsizetype last = pathWithValue.lastIndexOf(u'\\');
    if (first <= 0) {
        parts.key.root = pathWithValue;
        parts.key.valid = false; // a value path needs a root and at least one separator
        return parts;
    }
    parts.key.root = pathWithValue.left(first);
    parts.key.valid = isRoot(parts.key.root);
    if (last > first) {
        parts.key.keys = keyNames(QStringView(pathWithValue).mid(first + 1, last - first - 1));
    }
    parts.valueName = pathWithValue.mid(last + 1);
    return parts;
}

// True means only that the root was recognised. A caller that needs the key's id or must know of a
// failure asks the store itself, as NoteStore::save() does.
bool Registry::createKey(const QString& keyPath) const
{
    const KeyPathParts p = splitKeyPath(keyPath);
    if (!p.valid) {
        return false;
    }
    m_store.createKey(p.root, p.keys);
    return true;
}

bool Registry::setValue(const QString& pathWithValue, RegType type, const QVariant& newValue) const
{
    const ValuePathParts p = splitValuePath(pathWithValue);
    if (!p.key.valid) {
        return false;
    }
    StoreDatabase& store = m_store;
    // Creates the key where it is missing, so a value can be set without a createKey() before it.
    const std::optional<qint64> key = store.createKey(p.key.root, p.key.keys);
    if (!key) {
        return true; // write failures are not the caller's concern
    }
    // The kind of newValue decides between text and number; `type` is only passed on. A text given
    // with a number type therefore stays a text, which numberOf() converts when it is read.
    if (newValue.typeId() == QMetaType::QString || newValue.typeId() == QMetaType::QByteArray) {
        store.setValue(*key, p.valueName, type, newValue.toString());
    } else {
        store.setValue(*key, p.valueName, type,
                       static_cast<qint64>(roundHalfEven32(newValue.toDouble())));
    }
    return true;
}

QVariant Registry::value(const QString& pathWithValue, RegType type) const
{
    const ValuePathParts p = splitValuePath(pathWithValue);
    if (!p.key.valid) {
        return {};
    }
    StoreDatabase& store = m_store;
    // Looks the key up without creating it, so reading leaves no empty keys behind.
    const std::optional<qint64> key = store.findKey(p.key.root, p.key.keys);
    const std::optional<StoreDatabase::Value> v =
        key ? store.value(*key, p.valueName) : std::nullopt;
    if (isTextType(type)) {
        return v ? textOf(*v) : QString();
    }
    // Both branches are qint32, so the QVariant holds an integer even for a missing value; only an
    // unrecognised root gives an invalid one.
    return v ? numberOf(*v) : qint32(0);
}

QString Registry::textOf(const StoreDatabase::Value& stored)
{
    return stored.data.typeId() == QMetaType::QString ? stored.data.toString()
                                                      : QString::number(stored.data.toLongLong());
}

qint32 Registry::numberOf(const StoreDatabase::Value& stored)
{
    if (stored.data.typeId() == QMetaType::QString) {
        bool ok = false;
        // The whole text must be a decimal number within 32 bits: "12" gives 12, but "12abc" and
        // "4294967295" give 0.
        const qint32 n = stored.data.toString().toInt(&ok);
        return ok ? n : qint32(0);
    }
    // Keeps the low 32 bits, so a stored number 4294967295 reads as -1, unlike the same digits
    // stored as text.
    return static_cast<qint32>(stored.data.toLongLong());
}

bool Registry::deleteValue(const QString& pathWithValue) const
{
    const ValuePathParts p = splitValuePath(pathWithValue);
    if (!p.key.valid) {
        return false;
    }
    StoreDatabase& store = m_store;
    // A missing key counts as success, since the value is gone either way.
    if (const std::optional<qint64> key = store.findKey(p.key.root, p.key.keys)) {
        store.deleteValue(*key, p.valueName);
    }
    return true;
}

bool Registry::deleteKey(const QString& keyPath) const
{
    const KeyPathParts p = splitKeyPath(keyPath);
    if (!p.valid) {
        return false;
    }
    // Covers "HKLM" as well as "HKLM\", as both split into no key names.
    if (p.keys.isEmpty()) {
        return true; // a root key cannot be deleted
    }
    StoreDatabase& store = m_store;
    if (const std::optional<qint64> key = store.findKey(p.root, p.keys)) {
        store.deleteKey(*key); // its sub-keys and values go with it
    }
    return true;
}

bool Registry::keyExists(const QString& keyPath) const
{
    const KeyPathParts p = splitKeyPath(keyPath);
    return p.valid && m_store.findKey(p.root, p.keys).has_value();
}

std::optional<QStringList> Registry::subKeyNames(const QString& keyPath) const
{
    const KeyPathParts p = splitKeyPath(keyPath);
    if (!p.valid) {
        return std::nullopt;
    }
    const std::optional<qint64> key = m_store.findKey(p.root, p.keys);
    if (!key) {
        return std::nullopt;
    }
    return m_store.subKeyNames(*key);
}

// An unrecognised root, a missing key and a key without matches all give an empty list;
// subKeyNames() tells the first two apart from a key that has no sub-keys.
QStringList Registry::subKeysStartingWith(const QString& keyPath, const QString& prefix) const
{
    const KeyPathParts p = splitKeyPath(keyPath);
    if (!p.valid) {
        return {};
    }
    const std::optional<qint64> key = m_store.findKey(p.root, p.keys);
    return key ? m_store.subKeyNamesStartingWith(*key, prefix) : QStringList();
}

std::optional<QStringList> Registry::valueNames(const QString& keyPath) const
{
    const KeyPathParts p = splitKeyPath(keyPath);
    if (!p.valid) {
        return std::nullopt;
    }
    const std::optional<qint64> key = m_store.findKey(p.root, p.keys);
    if (!key) {
        return std::nullopt;
    }
    return m_store.valueNames(*key);
}
