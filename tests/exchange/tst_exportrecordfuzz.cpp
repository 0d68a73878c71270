// Random and mutated export files against the record reader, in bounded time with fixed seeds:
// no input may crash it, loop it, or make it hand out anything but whole, usable records.
#include "exchange/exportrecord.h"
#include "notes/basnotes.h"
#include "platform/cp1252.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QString randomText(QRandomGenerator& rng, int maxLength)
{
    static const char16_t pool[] = {u'a',   u'Z',   u' ',   u'\r',  u'\n',  u'\t', 0x20AC, 0x00E4,
                                    0x0081, 0x4E2D, 0x0000, 0xD83D, 0x2028, u'?',  0x00FF};
    QString s;
    const int n = rng.bounded(maxLength + 1);
    for (int i = 0; i < n; ++i) {
        s.append(QChar(pool[rng.bounded(int(std::size(pool)))]));
    }
    return s;
}

NoteData randomNote(QRandomGenerator& rng)
{
    NoteData d;
    do {
        d.text = randomText(rng, 40);
    } while (d.text.isEmpty());
    d.creationTime = randomText(rng, 25);
    d.color = NoteColor::Palette[rng.bounded(4)];
    d.fontSize = rng.bounded(MinFontSize, MaxFontSize + 1);
    d.bold = rng.bounded(2);
    d.italic = rng.bounded(2);
    d.underlined = rng.bounded(2);
    d.alignment = rng.bounded(3);
    d.foreground = rng.bounded(2);
    d.left = rng.bounded(-20000, 40000);
    d.top = rng.bounded(-20000, 40000);
    d.width = rng.bounded(1, 40000);
    d.height = rng.bounded(1, 40000);
    return d;
}

// What the reader must hand back for a note: its text as the code page holds it.
NoteData asStored(NoteData d)
{
    d.text = Cp1252::decode(Cp1252::encode(d.text));
    d.creationTime = Cp1252::decode(Cp1252::encode(d.creationTime));
    return d;
}

QByteArray mutate(QRandomGenerator& rng, QByteArray bytes)
{
    const int edits = rng.bounded(1, 5);
    for (int e = 0; e < edits; ++e) {
        const int at = bytes.isEmpty() ? 0 : rng.bounded(int(bytes.size()));
        switch (rng.bounded(6)) {
        case 0: // flip a bit
            if (!bytes.isEmpty()) {
                bytes[at] = char(bytes[at] ^ (1 << rng.bounded(8)));
            }
            break;
        case 1: // overwrite a byte
            if (!bytes.isEmpty()) {
                bytes[at] = char(rng.bounded(256));
            }
            break;
        case 2: // insert bytes
            bytes.insert(at, QByteArray(rng.bounded(1, 8), char(rng.bounded(256))));
            break;
        case 3: // delete bytes
            bytes.remove(at, rng.bounded(1, 8));
            break;
        case 4: // cut
            bytes.truncate(at);
            break;
        case 5: { // a length field of extreme value somewhere
            static const quint16 lengths[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
            if (bytes.size() >= 2) {
                qToLittleEndian(lengths[rng.bounded(5)],
                                bytes.data() + qMin(at, int(bytes.size()) - 2));
            }
            break;
        }
        }
    }
    return bytes;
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
    out.records = ReadExportRecords(buffer, &out.status);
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
            QVERIFY(r.Width > 0 && r.Height > 0 && r.FontNoteSize > 0);
            ExportWriteResult result = ExportWriteResult::WriteFailed;
            const QByteArray again = EncodeExportRecord(r, &result);
            QCOMPARE(result, ExportWriteResult::Ok);
            // Each record is the input's bytes at its place, up to the spelling of its flags.
            QCOMPARE(input.mid(consumed, again.size() - 8), again.left(again.size() - 8));
            consumed += again.size();
        }
        QVERIFY(consumed <= input.size());
        // Reading what was read, written anew, gives the same records.
        QByteArray rewritten;
        for (const NoteExportRecord& r : out.records) {
            rewritten += EncodeExportRecord(r);
        }
        const ReadOutcome again = readAll(rewritten);
        QCOMPARE(again.status, ExportReadStatus::End);
        QVERIFY(again.records == out.records);
    }

private slots:
    void init() { TestEnv::freshStore(); }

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
                file += EncodeExportRecord(NoteExportRecord::fromNote(notes.last()));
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
        QRandomGenerator rng(0xC0FFEE);
        for (int i = 0; i < 10000; ++i) {
            QByteArray file;
            const int n = rng.bounded(1, 5);
            for (int k = 0; k < n; ++k) {
                file += EncodeExportRecord(NoteExportRecord::fromNote(randomNote(rng)));
            }
            const QByteArray input = mutate(rng, file);
            const ReadOutcome out = readAll(input);
            checkOutcome(input, out);
            if (QTest::currentTestFailed()) {
                qWarning() << "input" << input.toHex();
                return;
            }
            // Now and then the records go on into note windows, whatever their values.
            if (i % 250 == 0) {
                for (const NoteExportRecord& r : out.records) {
                    CreateNoteFromRecord(r);
                }
                QCOMPARE(GetNotes().Count(), out.records.size());
                ResetNoteState();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
};

TAVLIN_TEST_MAIN(tst_ExportRecordFuzz)
#include "tst_exportrecordfuzz.moc"
