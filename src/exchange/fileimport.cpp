#include "exchange/fileimport.h"

#include "exchange/exportfile.h"
#include "notes/notesource.h"

#include <QCoreApplication>

std::optional<QList<NoteData>> readNotesFromExportFile(const QString& path)
{
    const ExportFileReading reading = readExportFile(path);
    if (reading.status != ExportFileReading::Status::Read) {
        return std::nullopt;
    }
    QList<NoteData> notes;
    notes.reserve(reading.records.size());
    for (const NoteExportRecord& record : reading.records) {
        notes.append(record.toImportedNote());
    }
    return notes;
}

bool importExportFile(const QString& path, NoteSink& sink)
{
    const std::optional<QList<NoteData>> notes = readNotesFromExportFile(path);
    if (!notes) {
        return false;
    }
    if (!notes->isEmpty()) {
        sink.addNotes(*notes);
    }
    return true;
}

void importFilesAtStartup(const QStringList& paths, NoteSink& sink,
                          const std::function<void(const ImportMessage&)>& tell,
                          const std::function<bool()>& importWithDialog)
{
    QList<NoteData> collected;
    for (const QString& path : paths) {
        bool ok = false;
        if (path.isEmpty()) {
            if (importWithDialog) {
                if (!collected.isEmpty()) {
                    sink.addNotes(collected);
                    collected.clear();
                }
                ok = importWithDialog();
            }
        } else if (const std::optional<QList<NoteData>> notes = readNotesFromExportFile(path)) {
            collected.append(*notes);
            ok = true;
        }
        if (ok) {
            tell({true, ImportMessages::successTitle(), ImportMessages::successText(path)});
        } else {
            tell({false, ImportMessages::failureTitle(), ImportMessages::failureText(path)});
        }
    }
    if (!collected.isEmpty()) {
        sink.addNotes(collected);
    }
}

QList<NoteData> readNotesFromExportFiles(const QStringList& paths)
{
    QList<NoteData> all;
    for (const QString& path : paths) {
        if (const std::optional<QList<NoteData>> notes = readNotesFromExportFile(path)) {
            all.append(*notes);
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

} // namespace ImportMessages
