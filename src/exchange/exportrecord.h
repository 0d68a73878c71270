#pragma once

#include "notes/notedata.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class QIODevice;

// One note in an export file (.tvl). A file is a header-less run of these records; the data ends
// at the first record with an empty text or at the end of the file.
//
// Layout, little-endian, no padding, 40 + T + C bytes:
//   u16 T, T bytes Text, u16 C, C bytes CreationTime (both Windows-1252, no terminator),
//   i32 Left, Top, Width, Height (twips), i32 Color, i32 FontNoteAlignment, i32 FontNoteSize,
//   i16 FontNoteBold, FontNoteItalic, FontNoteUnderlined, Foreground (-1 true, 0 false).
struct NoteExportRecord {
    QString Text;
    QString CreationTime;
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 Color = 0;
    qint32 FontNoteAlignment = 0;
    qint32 FontNoteSize = 0;
    bool FontNoteBold = false;
    bool FontNoteItalic = false;
    bool FontNoteUnderlined = false;
    bool Foreground = false;

    bool operator==(const NoteExportRecord&) const = default;

    // The record of a note: numbers rounded to 32 bits, halves to even.
    static NoteExportRecord fromNote(const NoteData& note);
    // The note a record describes; values are taken as they are.
    NoteData toNoteData() const;
    // The note an import makes of the record: its values repaired as a stored note's are on
    // loading (sanitized()), so a damaged field cannot break the note's display.
    NoteData toImportedNote() const;
};

// The fixed part after the two strings, and the longest string a length field can count.
inline constexpr int ExportRecordFixedSize = 36;
inline constexpr int ExportRecordMaxStringBytes = 65535;

enum class ExportWriteResult {
    Ok,
    EmptyText,           // a record with an empty text would end the data for every reader
    TextTooLong,         // the Windows-1252 text needs more than 65535 bytes
    CreationTimeTooLong, // likewise the creation time
    WriteFailed,         // the device took fewer bytes than the record has
};

// A German sentence for a failed write, for the caller's message box (empty for Ok).
QString exportWriteErrorText(ExportWriteResult result);

// The bytes of one record; empty when a string does not fit its length field (result says why).
QByteArray encodeExportRecord(const NoteExportRecord& record, ExportWriteResult* result = nullptr);

// Appends the note's record at the device's current position. Nothing is written for a note
// that does not fit the format: it is refused, never cut. A note with an empty text is refused
// too, since its record would hide every record written after it.
ExportWriteResult writeExportRecord(QIODevice& file, const NoteData& note);

enum class ExportReadStatus {
    Record,  // a whole record with a text
    End,     // the end of the data: the end of the file, or a record with an empty text
    Damaged, // a record cut short or a length running past the end of the file; the data ends
             // before it
};

// Reads the next record from the device's current position. Anything but a whole, usable
// record (see ExportReadStatus) yields a record with an empty text, so a reading loop that stops
// at the first empty text stops there too.
NoteExportRecord readExportRecord(QIODevice& file, ExportReadStatus* status = nullptr);

// The reading loop: every record from the current position up to the end of the data. The
// records before a damaged one are kept; endStatus tells whether the data ended cleanly.
QList<NoteExportRecord> readExportRecords(QIODevice& file, ExportReadStatus* endStatus = nullptr);
