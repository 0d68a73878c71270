#pragma once

#include <QString>

// Starting the program at log-on: an entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart/tavlin.desktop), present exactly while the user has switched it on,
// and inert once the program it names is gone (TryExec).
// The flag itself is a setting of the store: start-up hands in the stored value, the store saves
// isEnabled() with its next save. Start-up does not compare the entry with the flag.
class Autostart {
public:
    explicit Autostart(QString programPath);

    // The flag; false until restoreFlag() or setEnabled().
    bool isEnabled() const { return m_enabled; }
    // The user's switch: sets the flag and writes or removes the entry. False when the entry
    // could not be written or removed (the flag follows the switch all the same).
    bool setEnabled(bool on);
    // The stored flag, read at start-up; the entry is left as it is.
    void restoreFlag(bool on) { m_enabled = on; }

    static QString entryPath();

private:
    QString m_programPath;
    bool m_enabled = false;
};
