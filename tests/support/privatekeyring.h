#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A secret store of the test's own: a private D-Bus session bus, without service files (so that
// nothing is started on demand, and a name nobody owns stays unowned), and on request
// gnome-keyring-daemon on that bus, its "login" keyring made and unlocked with a password of the
// test's. The keyring keeps its files below the XDG_DATA_HOME of the test's environment.
class PrivateKeyring {
public:
    PrivateKeyring() = default;
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Why the bus cannot run here (an empty text: it can), and why the keyring cannot.
    static QString busMissingReason();
    static QString keyringMissingReason();

    // Starts the bus and waits for its address; false (and *error) when it does not come up.
    bool startBus(QString* error = nullptr);
    // DBUS_SESSION_BUS_ADDRESS for programs on this bus.
    QByteArray busAddress() const { return m_address; }
    // Starts the keyring on the bus. It takes requests a moment later: a suite writes a probe
    // until one lands there.
    bool startKeyring(QString* error = nullptr);
    bool keyringRuns() const { return m_keyring.state() == QProcess::Running; }
    // What the keyring said (for a message when it does not come up).
    QString keyringOutput();

    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QByteArray m_address;
};
