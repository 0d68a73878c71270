/*
 * Converts notes to and from the binary records of an export file. A note becomes a
 * NoteExportRecord with whole-number geometry, which encodeExportRecord() turns into bytes;
 * readExportRecord() takes the same fields from a device in the same order. The order of the
 * append calls and that of the reads together are the file format, so they can only be changed in
 * step. Strings are measured after encoding, because the length fields count bytes. Reading has no
 * way to skip a broken record: the first one that is not whole ends the run.
 */
#include "exchange/exportrecord.h"

#include "platform/cp1252.h"
#include "platform/rounding.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QtEndian>

namespace {

// Puts the low byte first on every platform: 300 (0x012C) is stored as 2C 01.
void appendU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendI32(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void appendFlag(QByteArray& out, bool v)
{
    // All bits set is -1 when read as a signed 16-bit number, which is the format's value for
    // true.
    appendU16(out, v ? 0xFFFF : 0x0000);
}

// Reads exactly n bytes; false when the device has fewer.
bool readExact(QIODevice& file, qint64 n, QByteArray& out)
{
    // read() returns what there is, so the size tells a short read. A request for 0 bytes succeeds
    // with an empty array, which lets a record without a creation time pass.
    out = file.read(n);
    return out.size() == n;
}

} // namespace

NoteExportRecord NoteExportRecord::fromNote(const NoteData& note)
{
    NoteExportRecord r;
    r.Text = note.text;
    r.CreationTime = note.creationTime;
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. A note with fractional
    // geometry therefore does not come back from a file exactly as it was.
    r.Left = roundHalfEven32(note.left);
    r.Top = roundHalfEven32(note.top);
    r.Width = roundHalfEven32(note.width);
    r.Height = roundHalfEven32(note.height);
    r.Color = note.color;
    r.FontNoteAlignment = note.alignment;
    r.FontNoteSize = note.fontSize;
    r.FontNoteBold = note.bold;
    r.FontNoteItalic = note.italic;
    r.FontNoteUnderlined = note.underlined;
    r.Foreground = note.foreground;
    return r;
}

// Nothing is repaired here, so a record read from a file can give a note with a width or font size
// of 0; imports go through toImportedNote().
NoteData NoteExportRecord::toNoteData() const
{
    NoteData d;
    d.text = Text;
    d.creationTime = CreationTime;
    d.color = Color;
    d.left = Left;
    d.top = Top;
    d.width = Width;
    d.height = Height;
    d.fontSize = FontNoteSize;
    d.bold = FontNoteBold;
    d.italic = FontNoteItalic;
    d.underlined = FontNoteUnderlined;
    d.alignment = FontNoteAlignment;
    d.foreground = Foreground;
    return d;
}

NoteData NoteExportRecord::toImportedNote() const
{
    return sanitized(toNoteData());
}

QString exportWriteErrorText(ExportWriteResult result)
{
    switch (result) {
    case ExportWriteResult::Ok:
        return {};
    case ExportWriteResult::EmptyText:
        return QCoreApplication::translate("NoteExportRecord",
                                           "Eine Notiz ohne Text kann nicht exportiert werden.");
    case ExportWriteResult::TextTooLong:
        return QCoreApplication::translate("NoteExportRecord",
                                           "Der Text der Notiz ist für eine Exportdatei zu lang "
                                           "(höchstens 65535 Zeichen).");
    case ExportWriteResult::CreationTimeTooLong:
        return QCoreApplication::translate(
            "NoteExportRecord", "Die Erstellungszeit der Notiz ist für eine Exportdatei zu lang "
                                "(höchstens 65535 Zeichen).");
    case ExportWriteResult::WriteFailed:
        return QCoreApplication::translate("NoteExportRecord",
                                           "Die Exportdatei konnte nicht geschrieben werden.");
    }
    // Reached only by a value outside the enum, since each enumerator returns above. Leaving out a
    // default case lets the compiler warn when a new one is added.
    return {};
}

QByteArray encodeExportRecord(const NoteExportRecord& record, ExportWriteResult* result)
{
    // Every refusal leaves through here, so the reason and the empty byte array go together. The
    // result pointer may be null, and the caller then has only the emptiness to go by.
    auto fail = [result](ExportWriteResult why) {
        if (result) {
            *result = why;
        }
        return QByteArray();
    };
    const QByteArray text = Cp1252::encode(record.Text);
    const QByteArray time = Cp1252::encode(record.CreationTime);
    // Tested first, so a note without text counts as EmptyText even if its creation time is too
    // long as well.
    if (text.isEmpty()) {
        return fail(ExportWriteResult::EmptyText);
    }
    // The limit is the largest value a 16-bit length can hold. At 65536 bytes the cast below would
    // wrap to 0, which readers take for the end of the data.
    if (text.size() > ExportRecordMaxStringBytes) {
        return fail(ExportWriteResult::TextTooLong);
    }
    if (time.size() > ExportRecordMaxStringBytes) {
        return fail(ExportWriteResult::CreationTimeTooLong);
    }
    QByteArray out;
    // Two length fields of 2 bytes, both strings and the fixed part: a text of 5 bytes and a time
    // of 16 need 4 + 5 + 16 + 36 = 61 bytes.
    out.reserve(4 + text.size() + time.size() + ExportRecordFixedSize);
    appendU16(out, static_cast<quint16>(text.size()));
    out.append(text);
    appendU16(out, static_cast<quint16>(time.size()));
    out.append(time);
    // Seven 4-byte numbers and four 2-byte flags follow, 28 + 8 = 36 bytes. A field added here has
    // to be added to ExportRecordFixedSize and to the reader too.
    appendI32(out, record.Left);
    appendI32(out, record.Top);
    appendI32(out, record.Width);
    appendI32(out, record.Height);
    appendI32(out, record.Color);
    appendI32(out, record.FontNoteAlignment);
    appendI32(out, record.FontNoteSize);
    appendFlag(out, record.FontNoteBold);
    appendFlag(out, record.FontNoteItalic);
    appendFlag(out, record.FontNoteUnderlined);
    appendFlag(out, record.Foreground);
    if (result) {
        *result = ExportWriteResult::Ok;
    }
    return out;
}

ExportWriteResult writeExportRecord(QIODevice& file, const NoteData& note)
{
    ExportWriteResult result = ExportWriteResult::Ok;
    const QByteArray bytes = encodeExportRecord(NoteExportRecord::fromNote(note), &result);
    // Encoding is finished before the device is touched, so a refused note leaves it unchanged and
    // the caller can go on with the next note.
    if (result != ExportWriteResult::Ok) {
        return result;
    }
    if (file.write(bytes) != bytes.size()) {
        return ExportWriteResult::WriteFailed;
    }
    return ExportWriteResult::Ok;
}

NoteExportRecord readExportRecord(QIODevice& file, ExportReadStatus* status)
{
    auto end = [status](ExportReadStatus why) {
        if (status) {
            *status = why;
        }
        return NoteExportRecord();
    };

    QByteArray bytes;
    if (!readExact(file, 2, bytes)) {
        // No byte at all means the data stopped between two records, which is a clean end. A
        // single byte is half a length field, so a record was cut off there.
        return end(bytes.isEmpty() ? ExportReadStatus::End : ExportReadStatus::Damaged);
    }
    const quint16 textLength = qFromLittleEndian<quint16>(bytes.constData());
    // Stops right after the length field; whatever else such a record holds stays unread on the
    // device.
    if (textLength == 0) {
        return end(ExportReadStatus::End);
    }
    NoteExportRecord r;
    if (!readExact(file, textLength, bytes)) {
        return end(ExportReadStatus::Damaged);
    }
    r.Text = Cp1252::decode(bytes);
    if (!readExact(file, 2, bytes)) {
        return end(ExportReadStatus::Damaged);
    }
    const quint16 timeLength = qFromLittleEndian<quint16>(bytes.constData());
    if (!readExact(file, timeLength, bytes)) {
        return end(ExportReadStatus::Damaged);
    }
    r.CreationTime = Cp1252::decode(bytes);
    // The fixed part is fetched in one piece, so the pointer steps below cannot run past the
    // buffer and need no checks of their own.
    if (!readExact(file, ExportRecordFixedSize, bytes)) {
        return end(ExportReadStatus::Damaged);
    }
    const char* p = bytes.constData();
    // Each call moves p on by the size it read, so the calls below must stay separate statements
    // in file order.
    auto i32 = [&p]() {
        const qint32 v = qFromLittleEndian<qint32>(p);
        p += 4;
        return v;
    };
    auto flag = [&p]() {
        const qint16 v = qFromLittleEndian<qint16>(p);
        p += 2;
        // Any value other than 0 counts as true, so a file that stores 1 in place of -1 is read
        // the same way.
        return v != 0;
    };
    r.Left = i32();
    r.Top = i32();
    r.Width = i32();
    r.Height = i32();
    r.Color = i32();
    r.FontNoteAlignment = i32();
    r.FontNoteSize = i32();
    r.FontNoteBold = flag();
    r.FontNoteItalic = flag();
    r.FontNoteUnderlined = flag();
    r.Foreground = flag();
    // A window or a font without size cannot be a note any program wrote, but with its lengths
    // intact the record still holds a note: it is read, and repaired where it is imported
    // (toImportedNote), and the records after it follow.
    if (status) {
        *status = ExportReadStatus::Record;
    }
    return r;
}

QList<NoteExportRecord> readExportRecords(QIODevice& file, ExportReadStatus* endStatus)
{
    QList<NoteExportRecord> records;
    for (;;) {
        ExportReadStatus status = ExportReadStatus::End;
        NoteExportRecord r = readExportRecord(file, &status);
        // Each record read moves the device forward, and End or Damaged stops the loop, so a
        // finite file cannot keep it running. The stopping record is empty and is not added to the
        // list.
        if (status != ExportReadStatus::Record) {
            if (endStatus) {
                *endStatus = status;
            }
            return records;
        }
        records.append(std::move(r));
    }
}
