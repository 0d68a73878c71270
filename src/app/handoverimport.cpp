#include "app/handoverimport.h"

#include "exchange/fileimport.h"
#include "exchange/importcommand.h"
#include "notes/notesource.h"
#include "platform/messagebox.h"

#include <QCoreApplication>
#include <QTimer>

int importHandedOverFiles(const QStringList& paths, NoteSink& sink)
{
    QList<NoteData> notes;
    QList<ImportMessage> damaged;
    for (const QString& path : paths) {
        // The notes before a damaged record are kept, as in every import of a path.
        const ExportFileNotes read = readExportFileNotes(path);
        notes.append(read.notes);
        if (read.status == ExportFileNotes::Status::Damaged) {
            damaged.append(damagedFileMessage(path));
        }
    }
    if (!notes.isEmpty()) {
        sink.addNotes(notes);
    }
    // This runs inside the hand-over channel's handler: the second start gets its answer
    // first, the boxes come after.
    for (const ImportMessage& message : std::as_const(damaged)) {
        QTimer::singleShot(0, qApp, [message] { ImportCommand::tell(message); });
    }
    return int(notes.size());
}

void reportHandOverResults(const QStringList& items, const QList<HandOverResult>& results)
{
    for (const HandOverMessage& message : handOverFailureMessages(items, results)) {
        Platform::messageBox(message.title, message.text, Platform::MsgIcon::Critical,
                             Platform::MsgButtons::Ok);
    }
}
