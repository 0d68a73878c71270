/*
 * Finds the folder that holds the HTML help and hands a page from it to the desktop's opener. The
 * folder is searched for again on each call, so changed candidates take effect at once. A failure
 * becomes translated text naming the page's path, given either through the error pointer or later
 * through the callback.
 */
#include "platform/help.h"

#include "platform/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QStringList& candidateOverride()
{
    static QStringList folders;
    return folders;
}

} // namespace

QStringList helpFolderCandidates()
{
    // An empty override counts as none, so the returned list always has at least one folder.
    if (!candidateOverride().isEmpty()) {
        return candidateOverride();
    }
    return {QCoreApplication::applicationDirPath(), QStringLiteral(TAVLIN_INSTALL_DATADIR)};
}

void setHelpFolderCandidates(const QStringList& folders)
{
    candidateOverride() = folders;
}

QString helpProgramFolder()
{
    const QStringList candidates = helpFolderCandidates();
    for (const QString& folder : candidates) {
        if (QFileInfo(folder + QStringLiteral("/hilfe")).isDir()) {
            return folder;
        }
    }
    // With candidates /a and /b and no "hilfe" in either, this gives /b.
    return candidates.isEmpty() ? QString() : candidates.last();
}

QString helpPagePath(const QString& page)
{
    return helpProgramFolder() + QStringLiteral("/hilfe/") + page;
}

namespace {

QString failureText(const QString& path)
{
    return QCoreApplication::translate(
               "Help", "Die Hilfe-Datei %1 konnte nicht aufgerufen werden.\r\n"
                       "Stellen Sie bitte sicher, dass Tavlin korrekt installiert wurde, "
                       "die Hilfe-Dateien im Unterordner \"Hilfe\" vorhanden sind und "
                       "ein Internet-Browser installiert ist.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

bool openHelpPage(const QString& page, QString* error,
                  const std::function<void(const QString& error)>& failedLater)
{
    const QString path = helpPagePath(page);
    // The desktop's opener reports success once it has started, even for a missing file, so the
    // page is looked for here first.
    Platform::OpenFailureHandler later;
    if (failedLater) {
        // Captures copies, because the handler may run after this function has returned.
        later = [failedLater, path](Platform::OpenResult) { failedLater(failureText(path)); };
    }
    // A missing page stops at the first test: the opener is not started, so failedLater stays
    // silent and only error tells of it.
    const bool opened = QFileInfo(path).isFile() &&
                        Platform::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()),
                                          later) == Platform::OpenResult::Opened;
    if (!opened && error) {
        *error = failureText(path);
    }
    return opened;
}

QString helpFailureTitle()
{
    return QCoreApplication::translate("Help", "Hilfe-Datei konnte nicht aufgerufen werden");
}
