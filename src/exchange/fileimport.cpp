/*
 * Brings the notes of export files into the program by path and words the messages about how that
 * went. readExportFileNotes() is the common base: it reads the records, repairs each one into a
 * note and reduces the file's state to read, damaged or failed. On top of it, one function feeds a
 * single file to a sink, one collects the notes of several files, and the startup import gathers
 * files into batches. In a batch the notes go to the sink first, then the store is asked about
 * them, and only then is the user told about each item.
 */
#include "exchange/fileimport.h"

#include "exchange/exportfile.h"
#include "notes/notesource.h"

#include <QCoreApplication>

ExportFileNotes readExportFileNotes(const QString& path)
{
    const ExportFileReading reading = readExportFile(path);
    ExportFileNotes out;
    switch (reading.status) {
    case ExportFileReading::Status::Read:
        out.status = ExportFileNotes::Status::Read;
        break;
    case ExportFileReading::Status::Damaged:
        out.status = ExportFileNotes::Status::Damaged;
        break;
    case ExportFileReading::Status::Missing:
    case ExportFileReading::Status::Unreadable:
        // The status is still its default, Failed, and the notes are empty; both causes look the
        // same to the callers.
        return out;
    }
    out.notes.reserve(reading.records.size());
    for (const NoteExportRecord& record : reading.records) {
        out.notes.append(record.toImportedNote());
    }
    return out;
}

std::optional<QList<NoteData>> readNotesFromExportFile(const QString& path)
{
    ExportFileNotes read = readExportFileNotes(path);
    if (read.status == ExportFileNotes::Status::Failed) {
        return std::nullopt;
    }
    // Moves the list out of the local result, which is not used again. An existing file without
    // records gives an empty list here, which is different from nullopt.
    return std::move(read.notes);
}

ImportMessage damagedFileMessage(const QString& path)
{
    // Both flags are true: something was imported, but it has to be shown as a warning.
    return {true, ImportMessages::damagedTitle(), ImportMessages::damagedText(path), true};
}

bool importExportFile(const QString& path, NoteSink& sink)
{
    const std::optional<QList<NoteData>> notes = readNotesFromExportFile(path);
    if (!notes) {
        return false;
    }
    // An empty list does not reach the sink, so a file without records causes no saving.
    if (!notes->isEmpty()) {
        sink.addNotes(*notes);
    }
    return true;
}

void importFilesAtStartup(const QStringList& paths, NoteSink& sink,
                          const std::function<void(const ImportMessage&)>& tell,
                          const std::function<bool()>& importWithDialog, const StoreFailure& stored)
{
    // The items read since the last hand-on, each with its message and whether it gave notes:
    // told once the sink has stored them.
    struct Pending {
        QString path;
        bool read = false;
        bool hasNotes = false;
        bool damaged = false;
    };
    QList<NoteData> collected;
    QList<Pending> pending;
    // The order of the tests decides which message wins. A damaged file whose notes could not be
    // stored is reported as not stored, since even its whole records are missing. An item without
    // notes has nothing to lose in the store, so a failure there does not turn its message into an
    // error.
    const auto told = [&](const Pending& item, const std::optional<QString>& failure) {
        if (!item.read) {
            tell({false, ImportMessages::failureTitle(), ImportMessages::failureText(item.path)});
        } else if (item.hasNotes && failure) {
            tell({false, ImportMessages::failureTitle(),
                  ImportMessages::notStoredText(item.path, *failure)});
        } else if (item.damaged) {
            tell(damagedFileMessage(item.path));
        } else {
            tell({true, ImportMessages::successTitle(), ImportMessages::successText(item.path)});
        }
    };
    // Ends the current batch. The store gives one answer for the whole batch, so a failure is told
    // for each of its items that had notes.
    const auto handOn = [&] {
        std::optional<QString> failure;
        // A batch without notes leaves both the sink and the store alone; asking the store here
        // would give an answer about notes handed on earlier.
        if (!collected.isEmpty()) {
            sink.addNotes(collected);
            collected.clear();
            if (stored) {
                // Has to follow addNotes(), because the answer is about the notes the sink was
                // given last.
                failure = stored();
            }
        }
        for (const Pending& item : std::as_const(pending)) {
            told(item, failure);
        }
        pending.clear();
    };
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            // Closes the batch before the dialog hands on its own notes. For the paths a, empty, b
            // the sink gets the notes of a, then those of the dialog, then those of b.
            handOn();
            const bool confirmed = importWithDialog && importWithDialog();
            // Told at once rather than put in the batch, because the store's answer now concerns
            // the dialog's notes. A dialog that was cancelled, or is not there, counts as not read
            // and gives the failure message.
            told({path, confirmed, true},
                 confirmed && stored ? stored() : std::optional<QString>());
        } else {
            const ExportFileNotes read = readExportFileNotes(path);
            // A failed file adds nothing here but still gets its entry below, so its message keeps
            // its place in the order.
            collected.append(read.notes);
            pending.append({path, read.status != ExportFileNotes::Status::Failed,
                            !read.notes.isEmpty(),
                            read.status == ExportFileNotes::Status::Damaged});
        }
    }
    // Handles the files after the last empty path, or all of them when there was none.
    handOn();
}

QList<NoteData> readNotesFromExportFiles(const QStringList& paths, QList<ImportMessage>* problems)
{
    QList<NoteData> all;
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        const ExportFileNotes read = readExportFileNotes(path);
        // Stands before the test of problems, so the notes returned are the same whether or not
        // the caller wants messages.
        all.append(read.notes);
        if (!problems) {
            continue;
        }
        if (read.status == ExportFileNotes::Status::Failed) {
            problems->append(
                {false, ImportMessages::failureTitle(), ImportMessages::failureText(path)});
        } else if (read.status == ExportFileNotes::Status::Damaged) {
            problems->append(damagedFileMessage(path));
        }
    }
    return all;
}

namespace ImportMessages {

QString successTitle()
{
    return QCoreApplication::translate("ImportMessages", "Importieren erfolgreich");
}

QString successText(const QString& path)
{
    return QCoreApplication::translate("ImportMessages",
                                       "Die Notizen aus %1 wurden erfolgreich importiert.")
        .arg(path);
}

QString failureTitle()
{
    return QCoreApplication::translate("ImportMessages", "Fehler beim Importieren");
}

QString failureText(const QString& path)
{
    return QCoreApplication::translate("ImportMessages",
                                       "Beim Importieren der Notizen aus %1 ist ein Fehler "
                                       "aufgetreten.")
        .arg(path);
}

QString notStoredText(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("ImportMessages",
                                       "Die Notizen aus %1 wurden nicht importiert, weil sie nicht "
                                       "gespeichert werden konnten (%2).")
        .arg(path, reason);
}

QString damagedTitle()
{
    return QCoreApplication::translate("ImportMessages", "Datei beschädigt");
}

QString damagedText(const QString& path)
{
    return QCoreApplication::translate("ImportMessages",
                                       "Die Datei %1 ist beschädigt.\r\nNur die vollständigen "
                                       "Notizen vor der beschädigten Stelle konnten gelesen "
                                       "werden, der Rest der Datei ist unlesbar.")
        .arg(path);
}

} // namespace ImportMessages
