/*
 * Offers registry-style calls, addressed by backslash-separated paths, on top of the store
 * database. Each call first splits its path into a root, key names and, for values, a value name,
 * and turns away a path without a known root before touching the store. Reads convert between text
 * and number to suit the type the caller asks for, while most writes report only whether the path
 * was valid.
 */
#include "notes/clsregistry.h"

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
    QStringList names;
    // Skipping empty parts lets a key path end in a backslash or contain doubled ones:
    // "Software\Tavlin\" gives just Software and Tavlin.
    for (const QStringView name : keyPart.split(u'\\', Qt::SkipEmptyParts)) {
        names.append(name.toString());
    }
    return names;
}

} // namespace

bool clsRegistry::isTextType(int regType)
{
    // GetValue reads these types as text and every other type as a number.
    return regType == REG_SZ || regType == REG_EXPAND_SZ || regType == REG_MULTI_SZ;
}

clsRegistry::KeyPathParts clsRegistry::splitKeyPath(const QString& KeyPath)
{
    KeyPathParts parts;
    // For "HKLM\Software\Tavlin" this is 4, so the root is "HKLM" and the keys are Software and
    // Tavlin. A bare "HKLM" gives -1 and is still valid, with no keys; a leading backslash gives 0
    // and is not.
    const qsizetype first = KeyPath.indexOf(u'\\');
    if (first <= 0) {
        parts.root = KeyPath; // no separator, or the path begins with one
        parts.valid = first < 0 && isRoot(parts.root);
        return parts;
    }
    parts.root = KeyPath.left(first);
    parts.valid = isRoot(parts.root);
    parts.keys = keyNames(QStringView(KeyPath).mid(first + 1));
    return parts;
}

clsRegistry::ValuePathParts clsRegistry::splitValuePath(const QString& PathWithValue)
{
    ValuePathParts parts;
    const qsizetype first = PathWithValue.indexOf(u'\\');
    const qsizetype last = PathWithValue.lastIndexOf(u'\\');
    if (first <= 0) {
        parts.key.root = PathWithValue;
        parts.key.valid = false; // a value path needs a root and at least one separator
        return parts;
    }
    parts.key.root = PathWithValue.left(first);
    parts.key.valid = isRoot(parts.key.root);
    // The two positions are equal when the value sits directly under the root: "HKLM\Name" has no
    // keys and the value name "Name". With "HKLM\Software\Name" they are 4 and 13, and the 8
    // characters between them are the key part.
    if (last > first) {
        parts.key.keys = keyNames(QStringView(PathWithValue).mid(first + 1, last - first - 1));
    }
    // A path ending in a backslash yields an empty value name.
    parts.valueName = PathWithValue.mid(last + 1);
    return parts;
}

bool clsRegistry::CreateKey(const QString& KeyPath) const
{
    const KeyPathParts p = splitKeyPath(KeyPath);
    if (!p.valid) {
        return false;
    }
    // The result is dropped: true means that the path was valid, not that the key was written.
    StoreDatabase::instance().createKey(p.root, p.keys);
    return true;
}

bool clsRegistry::SetValue(const QString& PathWithValue, int RegType, const QVariant& Value) const
{
    const ValuePathParts p = splitValuePath(PathWithValue);
    if (!p.key.valid) {
        return false;
    }
    StoreDatabase& store = StoreDatabase::instance();
    // Creates the key if needed, so a value can be set without calling CreateKey first.
    const std::optional<qint64> key = store.createKey(p.key.root, p.key.keys);
    if (!key) {
        return true; // write failures are not the caller's concern
    }
    // The form stored follows the type of Value, not RegType, which is only recorded beside it.
    // GetValue therefore has to cope with text under a number type and the reverse.
    if (Value.typeId() == QMetaType::QString || Value.typeId() == QMetaType::QByteArray) {
        store.setValue(*key, p.valueName, RegType, Value.toString());
    } else {
        store.setValue(*key, p.valueName, RegType,
                       static_cast<qint64>(roundHalfEven32(Value.toDouble())));
    }
    return true;
}

QVariant clsRegistry::GetValue(const QString& PathWithValue, int RegType) const
{
    const ValuePathParts p = splitValuePath(PathWithValue);
    if (!p.key.valid) {
        return {};
    }
    StoreDatabase& store = StoreDatabase::instance();
    const std::optional<qint64> key = store.findKey(p.key.root, p.key.keys);
    const std::optional<StoreDatabase::Value> v =
        key ? store.value(*key, p.valueName) : std::nullopt;
    // The requested type decides the form of the result, even for a missing key or value: an empty
    // string for text types, 0 for the others. Only an invalid path gives an invalid QVariant.
    if (isTextType(RegType)) {
        if (!v) {
            return QString();
        }
        return v->data.typeId() == QMetaType::QString ? v->data.toString()
                                                      : QString::number(v->data.toLongLong());
    }
    if (!v) {
        return qint32(0);
    }
    if (v->data.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint32 n = v->data.toString().toInt(&ok);
        // Text that is no whole 32-bit number counts as 0: "12" gives 12, "abc" and "3000000000"
        // give 0.
        return ok ? n : qint32(0);
    }
    return static_cast<qint32>(v->data.toLongLong());
}

bool clsRegistry::DeleteValue(const QString& PathWithValue) const
{
    const ValuePathParts p = splitValuePath(PathWithValue);
    if (!p.key.valid) {
        return false;
    }
    StoreDatabase& store = StoreDatabase::instance();
    // A missing key is no failure: the value is gone either way.
    if (const std::optional<qint64> key = store.findKey(p.key.root, p.key.keys)) {
        store.deleteValue(*key, p.valueName);
    }
    return true;
}

bool clsRegistry::DeleteKey(const QString& KeyPath) const
{
    const KeyPathParts p = splitKeyPath(KeyPath);
    if (!p.valid) {
        return false;
    }
    if (p.keys.isEmpty()) {
        return true; // a root key cannot be deleted
    }
    StoreDatabase& store = StoreDatabase::instance();
    if (const std::optional<qint64> key = store.findKey(p.root, p.keys)) {
        store.deleteKey(*key); // its sub-keys and values go with it
    }
    return true;
}

bool clsRegistry::KeyExists(const QString& KeyPath) const
{
    const KeyPathParts p = splitKeyPath(KeyPath);
    return p.valid && StoreDatabase::instance().findKey(p.root, p.keys).has_value();
}

int clsRegistry::EnumKeys(const QString& KeyPath, QStringList& KeyArray) const
{
    const KeyPathParts p = splitKeyPath(KeyPath);
    if (!p.valid) {
        return -1;
    }
    // From here on the list holds at least one entry, an empty string when there are no names.
    // Callers must go by the return value, not the list's size: -1 for a bad path or missing key,
    // 0 for a key without sub-keys. A bad path leaves the caller's list untouched.
    KeyArray = QStringList{QString()};
    StoreDatabase& store = StoreDatabase::instance();
    const std::optional<qint64> key = store.findKey(p.root, p.keys);
    if (!key) {
        return -1;
    }
    const QStringList names = store.subKeyNames(*key);
    if (!names.isEmpty()) {
        KeyArray = names;
    }
    return static_cast<int>(names.size());
}

bool clsRegistry::EnumValues(const QString& KeyPath, QStringList& ValArray) const
{
    const KeyPathParts p = splitKeyPath(KeyPath);
    if (!p.valid) {
        return false;
    }
    ValArray = QStringList{QString()};
    StoreDatabase& store = StoreDatabase::instance();
    const std::optional<qint64> key = store.findKey(p.root, p.keys);
    if (!key) {
        return false;
    }
    const QStringList names = store.valueNames(*key);
    if (!names.isEmpty()) {
        ValArray = names;
    }
    // Also true for a key without values, where the list keeps its single empty string.
    return true;
}
