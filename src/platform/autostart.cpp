/*
 * Turns start at log-on on or off by writing or removing one desktop entry in the user's
 * configuration folder, with its text built by DesktopEntry.
 */
#include "platform/autostart.h"

#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

Autostart::Autostart(QString programPath) : m_programPath(std::move(programPath)) {}

QString Autostart::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/tavlin.desktop");
}

bool Autostart::setEnabled(bool on)
{
    m_enabled = on;
    const QString path = entryPath();
    if (!on) {
        // An entry that is already gone counts as success.
        return !QFileInfo::exists(path) || QFile::remove(path);
    }
    if (!DesktopEntry::canStart(m_programPath) || !QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // The text replaces the old entry only in commit(), which also returns false after a failed
    // write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(DesktopEntry::autostartEntry(m_programPath).toUtf8());
    return file.commit();
}
