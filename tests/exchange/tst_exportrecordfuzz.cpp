// Random and mutated export files against the record reader, in bounded time with fixed seeds:
// no input may crash it, loop it, or make it hand out anything but whole, usable records.
// How the records of damaged files fare as notes on the board is tested in tst_exportrecordboard.
#include "exchange/exportrecord.h"
#include "exchange/exportrecordfixture.h"
#include "platform/cp1252.h"
#include "support/coretestenv.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

namespace {

using ExportRecordFixture::MutatedFiles;
using ExportRecordFixture::randomNote;

// What the reader must hand back for a note: its text as the code page holds it.
NoteData asStored(NoteData d)
{
    d.text = Cp1252::decode(Cp1252::encode(d.text));
    d.creationTime = Cp1252::decode(Cp1252::encode(d.creationTime));
    return d;
}

struct ReadOutcome {
    QList<NoteExportRecord> records;
    ExportReadStatus status = ExportReadStatus::Record;
};

ReadOutcome readAll(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadOutcome out;
    out.records = readExportRecords(buffer, &out.status);
    return out;
}

} // namespace

class tst_ExportRecordFuzz : public QObject {
    Q_OBJECT

private:
    // What holds for anything the reader hands out, whatever the input.
    static void checkOutcome(const QByteArray& input, const ReadOutcome& out)
    {
        QVERIFY(out.status == ExportReadStatus::End || out.status == ExportReadStatus::Damaged);
        qsizetype consumed = 0;
        for (const NoteExportRecord& r : out.records) {
            QVERIFY(!r.Text.isEmpty());
            // Whatever a record holds, the note an import makes of it can be shown.
            const NoteData imported = r.toImportedNote();
            QVERIFY(imported.width >= MinimumSizeTwips && imported.height >= MinimumSizeTwips);
            QVERIFY(imported.fontSize >= MinFontSize && imported.fontSize <= MaxFontSize);
            ExportWriteResult result = ExportWriteResult::WriteFailed;
            const QByteArray again = encodeExportRecord(r, &result);
            QCOMPARE(result, ExportWriteResult::Ok);
            // Each record is the input's bytes at its place, up to the spelling of its flags.
            QCOMPARE(input.mid(consumed, again.size() - 8), again.left(again.size() - 8));
            consumed += again.size();
        }
        QVERIFY(consumed <= input.size());
        // Reading what was read, written anew, gives the same records.
        QByteArray rewritten;
        for (const NoteExportRecord& r : out.records) {
            rewritten += encodeExportRecord(r);
        }
        const ReadOutcome again = readAll(rewritten);
        QCOMPARE(again.status, ExportReadStatus::End);
        QVERIFY(again.records == out.records);
    }

private slots:
    void randomBytes()
    {
        QRandomGenerator rng(0x7A1B2C3D);
        for (int i = 0; i < 20000; ++i) {
            QByteArray input(rng.bounded(0, 200), Qt::Uninitialized);
            for (char& c : input) {
                c = char(rng.bounded(256));
            }
            // Small length fields now and then, so that some inputs get past the first field.
            if (input.size() >= 2 && rng.bounded(2)) {
                input[0] = char(rng.bounded(0, 60));
                input[1] = 0;
            }
            const ReadOutcome out = readAll(input);
            checkOutcome(input, out);
            if (QTest::currentTestFailed()) {
                qWarning() << "input" << input.toHex();
                return;
            }
        }
    }

    void writtenFilesReadBackExactly()
    {
        QRandomGenerator rng(0x1234);
        for (int i = 0; i < 500; ++i) {
            QList<NoteData> notes;
            QByteArray file;
            const int n = rng.bounded(0, 6);
            for (int k = 0; k < n; ++k) {
                notes.append(randomNote(rng));
                file += encodeExportRecord(NoteExportRecord::fromNote(notes.last()));
            }
            const ReadOutcome out = readAll(file);
            QCOMPARE(out.status, ExportReadStatus::End);
            QCOMPARE(out.records.size(), notes.size());
            for (int k = 0; k < n; ++k) {
                QVERIFY(out.records[k].toNoteData() == asStored(notes[k]));
            }
        }
    }

    void mutatedFiles()
    {
        MutatedFiles files(0xC0FFEE);
        for (int i = 0; i < 10000; ++i) {
            const QByteArray input = files.next();
            const ReadOutcome out = readAll(input);
            checkOutcome(input, out);
            if (QTest::currentTestFailed()) {
                qWarning() << "input" << input.toHex();
                return;
            }
        }
    }
};

TAVLIN_CORE_TEST_MAIN(tst_ExportRecordFuzz)
#include "tst_exportrecordfuzz.moc"
