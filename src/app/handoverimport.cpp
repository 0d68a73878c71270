#include "app/handoverimport.h"

#include "exchange/exportrecord.h"
#include "notes/notesource.h"
#include "platform/messagebox.h"

#include <QFile>

int importHandedOverFiles(const QStringList& paths, NoteSink& sink)
{
    QList<NoteData> notes;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The notes before a damaged record are kept, as in every import of a path.
        for (const NoteExportRecord& record : readExportRecords(file)) {
            notes.append(record.toImportedNote());
        }
    }
    if (!notes.isEmpty()) {
        sink.addNotes(notes);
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
