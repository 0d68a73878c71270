/*
 * Turns a list of notes into the bytes of one export file, puts them on disk as a whole, and reads
 * such a file back into records. Writing first encodes every note in memory and sorts out those
 * the format refuses, so the target is approached only when at least one record exists. Reading
 * separates a missing file from one that cannot be opened, then leaves the parsing to
 * readExportRecords(). The counts gathered while writing travel in ExportFileWriting, from which
 * leftOutText() builds the German explanation for the user.
 */
#include "exchange/exportfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool exportFileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool isReadOnlyFile(const QString& path)
{
    const QFileInfo info(path);
    // A path with nothing there yet is no obstacle: a new file may be created, so the answer is
    // false.
    if (!info.exists()) {
        return false;
    }
    // Both tests are needed. On Unix, root may write a file with mode 0444, so isWritable() is
    // true there, but the missing owner bit still makes the file count as read-only.
    return !info.isWritable() || !info.permissions().testFlag(QFileDevice::WriteOwner);
}

ExportFileWriting writeExportFile(const QString& path, const QList<NoteData>& notes)
{
    ExportFileWriting outcome;
    QByteArray content;
    for (const NoteData& note : notes) {
        // Set anew for each note, so the outcome of one note cannot carry over to the next.
        ExportWriteResult result = ExportWriteResult::Ok;
        const QByteArray record = encodeExportRecord(NoteExportRecord::fromNote(note), &result);
        switch (result) {
        case ExportWriteResult::Ok:
            content.append(record);
            ++outcome.written;
            break;
        case ExportWriteResult::EmptyText:
            ++outcome.leftOutEmpty;
            break;
        // The encoder itself reports only the first two of these. WriteFailed comes from writing
        // to a device, which does not happen here, and is listed so that the switch covers the
        // whole enum.
        case ExportWriteResult::TextTooLong:
        case ExportWriteResult::CreationTimeTooLong:
        case ExportWriteResult::WriteFailed:
            ++outcome.leftOutTooLong;
            break;
        }
    }
    // Without this return an empty content would go on to replace an existing file with one of
    // zero bytes.
    if (outcome.written == 0) {
        outcome.status = ExportFileWriting::Status::NothingToWrite;
        return outcome;
    }

    // From here on each early return must report Failed with nothing written, so the count is put
    // aside and restored only after the commit. With three notes, one of them empty, writable is
    // 2; if opening fails, the caller gets written 0 and leftOutEmpty still 1.
    const int writable = outcome.written;
    outcome.status = ExportFileWriting::Status::Failed;
    outcome.written = 0;
    // The new content goes to a temporary file beside the target, which replaces the target
    // only when everything is on the disk: a full disk or a lost device leaves the old file.
    // Replacing would also succeed over a read-only file, so that is refused first.
    if (path.isEmpty() || isReadOnlyFile(path) || QFileInfo(path).isDir()) {
        return outcome;
    }
    QSaveFile file(path);
    // Unbuffered, so every short write is seen here: a buffered QSaveFile loses the error of a
    // write the disk cuts short when it flushes, and commits the cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return outcome;
    }
    // A write may take only part of the data: of 100 bytes the first call may take 60, and the
    // next one starts at offset 60 with the 40 left.
    for (qsizetype done = 0; done < content.size();) {
        const qint64 n = file.write(content.constData() + done, content.size() - done);
        // Covers the error value -1 and also 0, which would otherwise repeat the same write
        // forever.
        if (n <= 0) {
            file.cancelWriting();
            return outcome;
        }
        done += n;
    }
    // This is the step that puts the new content in the target's place; returning before it
    // discards the temporary file when QSaveFile is destroyed.
    if (!file.commit()) {
        return outcome;
    }
    outcome.status = ExportFileWriting::Status::Written;
    outcome.written = writable;
    return outcome;
}

ExportFileReading readExportFile(const QString& path)
{
    ExportFileReading reading;
    // Checked before opening, so that an absent file, or a folder at that path, is reported as
    // Missing and not as Unreadable.
    if (!exportFileExists(path)) {
        reading.status = ExportFileReading::Status::Missing;
        return reading;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.status = ExportFileReading::Status::Unreadable;
        return reading;
    }
    ExportReadStatus end = ExportReadStatus::End;
    // The records are stored whatever the end status is, so a damaged file still delivers the ones
    // before the damage.
    reading.records = readExportRecords(file, &end);
    reading.status = end == ExportReadStatus::Damaged ? ExportFileReading::Status::Damaged
                                                      : ExportFileReading::Status::Read;
    return reading;
}

namespace ExportMessages {

QString failureTitle()
{
    return QCoreApplication::translate("ExportMessages", "Fehler");
}

QString failureText()
{
    return QCoreApplication::translate(
        "ExportMessages", "Beim Exportieren der Notiz(en) ist ein Fehler aufgetreten.\r\n"
                          "Möglicherweise existiert eine zum Exportieren vorgesehene Notiz nicht "
                          "mehr oder der Dateiname ist ungültig.");
}

QString leftOutTitle()
{
    return QCoreApplication::translate("ExportMessages", "Notizen nicht exportiert");
}

// Builds up to three sentences, one per line: the empty notes, the notes that are too long, and
// what became of the rest. With leftOutEmpty 2, leftOutTooLong 1 and written 1 the text has the
// plural form, the singular form and then the sentence for one remaining note.
QString leftOutText(const ExportFileWriting& writing)
{
    QStringList parts;
    if (writing.leftOutEmpty == 1) {
        parts.append(QCoreApplication::translate(
            "ExportMessages",
            "Eine Notiz ohne Text wurde nicht exportiert: In einer Exportdatei markiert eine "
            "Notiz ohne Text das Ende der Daten, alle danach geschriebenen Notizen gingen beim "
            "Importieren verloren."));
    } else if (writing.leftOutEmpty > 1) {
        parts.append(QCoreApplication::translate(
                         "ExportMessages",
                         "%1 Notizen ohne Text wurden nicht exportiert: In einer Exportdatei "
                         "markiert eine Notiz ohne Text das Ende der Daten, alle danach "
                         "geschriebenen Notizen gingen beim Importieren verloren.")
                         .arg(writing.leftOutEmpty));
    }
    if (writing.leftOutTooLong == 1) {
        parts.append(QCoreApplication::translate(
            "ExportMessages", "Eine Notiz wurde nicht exportiert, weil ihr Text oder ihre "
                              "Erstellungszeit für eine Exportdatei zu lang ist "
                              "(höchstens 65535 Zeichen)."));
    } else if (writing.leftOutTooLong > 1) {
        parts.append(QCoreApplication::translate(
                         "ExportMessages",
                         "%1 Notizen wurden nicht exportiert, weil ihr Text oder ihre "
                         "Erstellungszeit für eine Exportdatei zu lang ist "
                         "(höchstens 65535 Zeichen).")
                         .arg(writing.leftOutTooLong));
    }
    // Must come before the sentence about the remaining notes is added; otherwise a complete
    // export would also yield a text.
    if (parts.isEmpty()) {
        return {};
    }
    switch (writing.status) {
    case ExportFileWriting::Status::Written:
        parts.append(writing.written == 1
                         ? QCoreApplication::translate("ExportMessages",
                                                       "Die übrige Notiz wurde exportiert.")
                         : QCoreApplication::translate("ExportMessages",
                                                       "Die übrigen %1 Notizen wurden exportiert.")
                               .arg(writing.written));
        break;
    case ExportFileWriting::Status::NothingToWrite:
        parts.append(
            QCoreApplication::translate("ExportMessages", "Es wurde keine Datei geschrieben."));
        break;
    // Nothing is said about the remaining notes after a failure, because none of them reached the
    // file; failureText() holds the wording for that case.
    case ExportFileWriting::Status::Failed:
        break;
    }
    return parts.join(QStringLiteral("\r\n"));
}

} // namespace ExportMessages
