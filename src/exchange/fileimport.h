#pragma once

#include "notes/notedata.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class NoteSink;

// Importing export files named by a path (the command line, a file handed over by a second
// start), without asking the user anything.

// The notes of every record of the file, in file order; none when the file is missing, cannot
// be read or is damaged (a damaged file is imported not at all rather than in part). An empty
// file is read: it holds no note.
std::optional<QList<NoteData>> readNotesFromExportFile(const QString& path);

// Reads the file and hands its notes to the sink (which gives them keys, saves and stacks):
// what a file handed over by a second start needs. False, and nothing handed on, when the file
// could not be read; a file without records hands nothing on and is a success.
bool importExportFile(const QString& path, NoteSink& sink);

// How one item of the one-shot import went, as the user is told it ("Importieren erfolgreich" or
// "Fehler beim Importieren", naming the path as given).
struct ImportMessage {
    bool imported = false;
    QString title;
    QString text;
};

// Whether the notes the sink was given last are in the store: none when they are, otherwise why
// not (as the user is told it).
using StoreFailure = std::function<std::optional<QString>()>;

// The one-shot import of the files on the command line when no instance runs: each path in
// order is read; the notes of all files then go to the sink in one call (so the store is saved
// once), in file order; the sink is not called when no file held a note. Only then does `tell` get
// the message of each item, in order: success only for a file whose notes `stored` says are in
// the store (a file without notes, too), the store's failure for the others. An empty path means
// "ask the user": `importWithDialog` runs the import dialog (it hands its notes on itself and
// returns whether the user confirmed); the notes read before it are handed on and told first so
// the keys keep the order of the items. Without it an empty path fails. Without `stored` every
// note handed on counts as stored.
void importFilesAtStartup(const QStringList& paths, NoteSink& sink,
                          const std::function<void(const ImportMessage&)>& tell,
                          const std::function<bool()>& importWithDialog = {},
                          const StoreFailure& stored = {});

// The import before a one-shot print: the notes of every readable file in order, no message.
// Empty paths and files that cannot be read are skipped.
QList<NoteData> readNotesFromExportFiles(const QStringList& paths);

// The two messages of the one-shot import.
namespace ImportMessages {
QString successTitle();
QString successText(const QString& path);
QString failureTitle();
QString failureText(const QString& path);
// The file was read, but its notes could not be stored (reason: the store's error).
QString notStoredText(const QString& path, const QString& reason);
} // namespace ImportMessages
