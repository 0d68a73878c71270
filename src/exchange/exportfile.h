#pragma once

#include "exchange/exportrecord.h"
#include "notes/notedata.h"

#include <QList>
#include <QString>

// Whole export files (.tvl): writing the chosen notes, reading the records back.

// Whether an export file is there to be read: an existing file (a folder is none).
bool exportFileExists(const QString& path);

// Whether an existing file must not be replaced: the user may not write it, or its owner's
// write permission is off (the file is marked read-only even for a user who could write it).
bool isReadOnlyFile(const QString& path);

struct ExportFileWriting {
    enum class Status {
        Written,        // the file now holds exactly the records of the notes that could be
                        // written
        NothingToWrite, // no chosen note could be written; the file was not touched
        Failed,         // the file could not be written; an existing file is as it was
    };
    Status status = Status::Failed;
    int written = 0;
    // Notes left out: with an empty text (its record would end the data for every reader), and
    // with a text or creation time too long for a record's length field.
    int leftOutEmpty = 0;
    int leftOutTooLong = 0;
};

// Writes one record per note, in the given order, to the file at `path` (used as given, no
// extension added). The new content replaces the file only once all of it is written: a
// failure at any point leaves an existing file byte for byte as it was. An existing read-only
// file (isReadOnlyFile) is not replaced.
ExportFileWriting writeExportFile(const QString& path, const QList<NoteData>& notes);

struct ExportFileReading {
    enum class Status {
        Read,       // the data ended cleanly (end of file or a record with an empty text)
        Missing,    // no file at the path
        Unreadable, // the file could not be opened
        Damaged,    // a damaged record; `records` holds the whole ones before it
    };
    Status status = Status::Missing;
    QList<NoteExportRecord> records;
};

// Every record of the file from its start to the end of its data.
ExportFileReading readExportFile(const QString& path);

// The texts the export shows, for the message box.
namespace ExportMessages {
QString failureTitle(); // "Fehler"
QString failureText();  // "Beim Exportieren der Notiz(en) ist ein Fehler aufgetreten." ...
QString leftOutTitle(); // "Notizen nicht exportiert"
// Says how many notes were left out and why; empty when none was.
QString leftOutText(const ExportFileWriting& writing);
} // namespace ExportMessages
