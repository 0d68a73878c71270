/*
 * Runs a dbus-daemon and, on request, a gnome-keyring-daemon as child processes for one test.
 * startBus has to succeed first: it reads the address that startKeyring then passes to the keyring
 * through its environment. The bus configuration and socket lie in one temporary folder, and the
 * destructor ends both processes before that folder is removed.
 */
#include "support/privatekeyring.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

PrivateKeyring::~PrivateKeyring()
{
    stop();
}

QString PrivateKeyring::busMissingReason()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        return QStringLiteral("dbus-daemon is not installed (Debian: dbus-daemon)");
    }
    return {};
}

QString PrivateKeyring::keyringMissingReason()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        return QStringLiteral("gnome-keyring-daemon is not installed (Debian: gnome-keyring)");
    }
    // The keyring is reached over the bus, so whatever keeps the bus from running rules it out
    // too.
    return busMissingReason();
}

bool PrivateKeyring::startBus(QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!m_dir.isValid()) {
        return fail(QStringLiteral("no temporary folder for the bus"));
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(QStringLiteral("cannot write ") + config);
    }
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                   "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                   "</busconfig>\n")
                   .arg(m_dir.path())
                   .toUtf8());
    // Closing writes out the buffered text; the daemon reads the file as soon as it starts.
    file.close();
    // Without forking, the daemon stays the process that m_bus holds, so stop() can end it. The
    // listen entry names just a folder and the daemon picks the socket's name, so the full address
    // is known only from what it prints on standard output.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(10000)) {
        return fail(QStringLiteral("dbus-daemon did not start: ") +
                    QString::fromLocal8Bit(m_bus.readAllStandardError()));
    }
    m_address = m_bus.readLine().trimmed();
    if (!m_address.startsWith("unix:")) {
        return fail(QStringLiteral("dbus-daemon gave no address"));
    }
    return true;
}

bool PrivateKeyring::startKeyring(QString* error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(m_address));
    m_keyring.setProcessEnvironment(env);
    // Errors join standard output, so keyringOutput() returns both.
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--unlock"), QStringLiteral("--foreground"),
                     QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted()) {
        if (error) {
            *error = QStringLiteral("gnome-keyring-daemon did not start");
        }
        return false;
    }
    // The keyring's own password: a fresh "login" keyring is made with it, and unlocked.
    m_keyring.write("Schluesselbund-Test");
    // The daemon reads the password up to the end of input, so the channel must be closed.
    m_keyring.closeWriteChannel();
    return true;
}

QString PrivateKeyring::keyringOutput()
{
    // Reading empties the buffer: a second call returns only what came since.
    return QString::fromLocal8Bit(m_keyring.readAll());
}

void PrivateKeyring::stop()
{
    // The keyring goes first, while its bus still runs. Each process gets 5 seconds to end by
    // itself before it is killed.
    for (QProcess* p : {&m_keyring, &m_bus}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
}
