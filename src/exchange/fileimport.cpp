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
                          const std::function<bool()>& importWithDialog, const StoreFailure& stored)
{
    // The items read since the last hand-on, each with its message and whether it gave notes:
    // told once the sink has stored them.
    struct Pending {
        QString path;
        bool read = false;
        bool hasNotes = false;
    };
    QList<NoteData> collected;
    QList<Pending> pending;
    const auto told = [&](const Pending& item, const std::optional<QString>& failure) {
        if (!item.read) {
            tell({false, ImportMessages::failureTitle(), ImportMessages::failureText(item.path)});
        } else if (item.hasNotes && failure) {
            tell({false, ImportMessages::failureTitle(),
                  ImportMessages::notStoredText(item.path, *failure)});
        } else {
            tell({true, ImportMessages::successTitle(), ImportMessages::successText(item.path)});
        }
    };
    const auto handOn = [&] {
        std::optional<QString> failure;
        if (!collected.isEmpty()) {
            sink.addNotes(collected);
            collected.clear();
            if (stored) {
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
            handOn();
            const bool confirmed = importWithDialog && importWithDialog();
            told({path, confirmed, true},
                 confirmed && stored ? stored() : std::optional<QString>());
        } else if (const std::optional<QList<NoteData>> notes = readNotesFromExportFile(path)) {
            collected.append(*notes);
            pending.append({path, true, !notes->isEmpty()});
        } else {
            pending.append({path, false, false});
        }
    }
    handOn();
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

QString notStoredText(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("ImportMessages",
                                       "Die Notizen aus %1 wurden nicht importiert, weil sie nicht "
                                       "gespeichert werden konnten (%2).")
        .arg(path, reason);
}

} // namespace ImportMessages
