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

// What a file gives every import of a path (the command line, a hand-over, the print run): the
// notes of its whole records in file order. A file cut or damaged inside a record gives the
// records before the damage, and the user is told that the rest was damaged.
struct ExportFileNotes {
    enum class Status {
        Read,    // the data ended cleanly; an empty file is read and holds no note
        Failed,  // missing, or could not be opened: no notes
        Damaged, // `notes` are the whole records before the damage
    };
    Status status = Status::Failed;
    QList<NoteData> notes;
};
ExportFileNotes readExportFileNotes(const QString& path);

// The notes of the file as readExportFileNotes() gives them; none when the file is missing or
// cannot be opened.
std::optional<QList<NoteData>> readNotesFromExportFile(const QString& path);

// Reads the file and hands its notes to the sink (which gives them keys, saves and stacks):
// what a file handed over by a second start needs. False, and nothing handed on, when the file
// could not be read; a file without records hands nothing on and is a success.
bool importExportFile(const QString& path, NoteSink& sink);

// How one item of the one-shot import went, as the user is told it ("Importieren erfolgreich",
// "Fehler beim Importieren" or "Datei beschädigt", naming the path as given).
struct ImportMessage {
    bool imported = false;
    QString title;
    QString text;
    // Imported in part: the whole records before a damaged one (a warning, not an error).
    bool damaged = false;
};

// The message for a damaged file, whichever way it was read.
ImportMessage damagedFileMessage(const QString& path);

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

// The import before a one-shot print: the notes of every readable file in order (of a damaged
// one the whole records before the damage). Empty paths are skipped; for a file that could not
// be read, or a damaged one, `problems` gets its message, in the order of the files.
QList<NoteData> readNotesFromExportFiles(const QStringList& paths,
                                         QList<ImportMessage>* problems = nullptr);

// The two messages of the one-shot import.
namespace ImportMessages {
QString successTitle();
QString successText(const QString& path);
QString failureTitle();
QString failureText(const QString& path);
// The file was read, but its notes could not be stored (reason: the store's error).
QString notStoredText(const QString& path, const QString& reason);
QString damagedTitle();
QString damagedText(const QString& path);
} // namespace ImportMessages
