#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Access to the hierarchical key/value store through one text path each:
// root abbreviation, "\", key path, "\", value name. The roots are "HKCR", "HKCU", "HKLM",
// "HKU", "HKCC" and "HKDD" (compared case-sensitively); key and value names compare without
// case. The class keeps no state: create one, call operations, drop it.
class clsRegistry {
public:
    enum RegType : int {
        REG_SZ = 1,
        REG_EXPAND_SZ = 2,
        REG_DWORD = 4,
        REG_MULTI_SZ = 7,
    };

    bool CreateKey(const QString& KeyPath) const;
    // Value is a text (written as it is) or a number (rounded half to even to 32 bits).
    bool SetValue(const QString& PathWithValue, int RegType, const QVariant& Value) const;
    // A text for the text types 1, 2 and 7, a 32-bit integer for every other type; an invalid
    // QVariant for an unrecognised root. Missing keys or values read as "" or 0.
    QVariant GetValue(const QString& PathWithValue, int RegType) const;
    bool DeleteValue(const QString& PathWithValue) const;
    bool DeleteKey(const QString& KeyPath) const;
    bool KeyExists(const QString& KeyPath) const;
    // Number of sub-keys, or -1 when the root is unrecognised or the key missing. KeyArray holds
    // one empty name at least.
    int EnumKeys(const QString& KeyPath, QStringList& KeyArray) const;
    bool EnumValues(const QString& KeyPath, QStringList& ValArray) const;

    static bool isTextType(int regType);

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
    static KeyPathParts splitKeyPath(const QString& KeyPath);
    static ValuePathParts splitValuePath(const QString& PathWithValue);
};
