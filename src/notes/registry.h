#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "notes/storedatabase.h"

// Access to the hierarchical key/value store through one text path each:
// root abbreviation, "\", key path, "\", value name. The roots are "HKCR", "HKCU", "HKLM",
// "HKU", "HKCC" and "HKDD" (compared case-sensitively); key and value names compare without
// case. The class keeps no state of its own: it works on the store it is given.
class Registry {
public:
    explicit Registry(StoreDatabase& store) : m_store(store) {}

    bool createKey(const QString& keyPath) const;
    // Value is a text (written as it is) or a number (rounded half to even to 32 bits).
    bool setValue(const QString& pathWithValue, RegType type, const QVariant& newValue) const;
    // A text for the text types, a 32-bit integer for a number; an invalid QVariant for an
    // unrecognised root. Missing keys or values read as "" or 0.
    QVariant value(const QString& pathWithValue, RegType type) const;
    bool deleteValue(const QString& pathWithValue) const;
    bool deleteKey(const QString& keyPath) const;
    bool keyExists(const QString& keyPath) const;
    // The names of the key's sub-keys in the store's order; none at all when the root is
    // unrecognised or the key missing.
    std::optional<QStringList> subKeyNames(const QString& keyPath) const;
    // The names of the sub-keys whose names begin with prefix as the store compares names (the
    // letters A to Z without letter case), in the store's order; none when the key is missing.
    // Found through the store's index, without reading every sub-key.
    QStringList subKeysStartingWith(const QString& keyPath, const QString& prefix) const;
    // The names of the key's values in the store's order ("" for its default value); none at all
    // when the root is unrecognised or the key missing.
    std::optional<QStringList> valueNames(const QString& keyPath) const;

    static bool isTextType(RegType type);
    // A stored value read as text or as a 32-bit number, whatever it was stored as: a number as
    // its decimal text; a text that is no number as 0.
    static QString textOf(const StoreDatabase::Value& stored);
    static qint32 numberOf(const StoreDatabase::Value& stored);

    // The parts of a path, as the operations see them.
    struct KeyPathParts {
        QString root;
        QStringList keys; // the key names below the root, empty ones dropped
        bool valid = false;
    };
    struct ValuePathParts {
        KeyPathParts key;
        QString valueName;
    };
    static KeyPathParts splitKeyPath(const QString& keyPath);
    static ValuePathParts splitValuePath(const QString& pathWithValue);

private:
    StoreDatabase& m_store;
};
