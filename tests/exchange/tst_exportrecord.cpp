#include "exchange/exportrecord.h"
#include "notes/basnotes.h"
#include "notewindow/frmnote.h"
#include "platform/cp1252.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// The record of the format description, byte for byte (fromHex skips the spaces).
QByteArray example63()
{
    return QByteArray::fromHex("03 00 61 62 63 14 00 30 31 2E 30 32 2E 32 30 30 33 2C 20 31 30 3A "
                               "32 30 3A 33 30 A0 05 00 00 40 0B 00 00 97 0E 00 00 6F 09 00 00 FF "
                               "FF 00 00 00 00 00 00 0C 00 00 00 FF FF 00 00 00 00 FF FF");
}

NoteData exampleNote()
{
    NoteData d;
    d.text = QStringLiteral("abc");
    d.creationTime = QStringLiteral("01.02.2003, 10:20:30");
    d.left = 1440;
    d.top = 2880;
    d.width = 3735;
    d.height = 2415;
    d.color = NoteColor::Yellow;
    d.alignment = NoteAlignment::Left;
    d.fontSize = 12;
    d.bold = true;
    d.italic = false;
    d.underlined = false;
    d.foreground = true;
    return d;
}

QByteArray recordBytes(const NoteData& d)
{
    ExportWriteResult result = ExportWriteResult::WriteFailed;
    const QByteArray bytes = EncodeExportRecord(NoteExportRecord::fromNote(d), &result);
    if (result != ExportWriteResult::Ok) {
        qFatal("fixture note does not encode");
    }
    return bytes;
}

QList<NoteExportRecord> readAll(const QByteArray& bytes, ExportReadStatus* status = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadExportRecords(buffer, status);
}

void putI32(QByteArray& bytes, qsizetype at, qint32 v)
{
    qToLittleEndian(v, bytes.data() + at);
}

} // namespace

Q_DECLARE_METATYPE(NoteData)

class tst_ExportRecord : public QObject {
    Q_OBJECT

private slots:
    void init() { TestEnv::freshStore(); }

    void cleanup()
    {
        // The note windows a test made are closed and gone before the next one starts.
        ResetNoteState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void exampleFixtureHas63Bytes()
    {
        // The fixture itself, spelt out once so that a typo in the hex cannot hide.
        const QByteArray bytes = example63();
        QCOMPARE(bytes.size(), 63);
        QCOMPARE(bytes.toHex(' ').toUpper(),
                 QByteArray("03 00 61 62 63 14 00 30 31 2E 30 32 2E 32 30 30 33 2C 20 31 30 3A 32 "
                            "30 3A 33 30 A0 05 00 00 40 0B 00 00 97 0E 00 00 6F 09 00 00 FF FF 00 "
                            "00 00 00 00 00 0C 00 00 00 FF FF 00 00 00 00 FF FF"));
    }

    void writesTheExampleRecord()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(WriteExportRecord(buffer, exampleNote()), ExportWriteResult::Ok);
        QCOMPARE(buffer.data(), example63());
    }

    void readsTheExampleRecord()
    {
        QBuffer buffer;
        buffer.setData(example63());
        buffer.open(QIODevice::ReadOnly);
        ExportReadStatus status = ExportReadStatus::Damaged;
        const NoteExportRecord r = ReadExportRecord(buffer, &status);
        QCOMPARE(status, ExportReadStatus::Record);
        QCOMPARE(r.Text, QStringLiteral("abc"));
        QCOMPARE(r.CreationTime, QStringLiteral("01.02.2003, 10:20:30"));
        QCOMPARE(r.Left, 1440);
        QCOMPARE(r.Top, 2880);
        QCOMPARE(r.Width, 3735);
        QCOMPARE(r.Height, 2415);
        QCOMPARE(r.Color, NoteColor::Yellow);
        QCOMPARE(r.FontNoteAlignment, NoteAlignment::Left);
        QCOMPARE(r.FontNoteSize, 12);
        QVERIFY(r.FontNoteBold);
        QVERIFY(!r.FontNoteItalic);
        QVERIFY(!r.FontNoteUnderlined);
        QVERIFY(r.Foreground);
        QCOMPARE(r.toNoteData(), exampleNote());
        // The next read is at the end of the file: an empty text, the end of the data.
        const NoteExportRecord next = ReadExportRecord(buffer, &status);
        QCOMPARE(status, ExportReadStatus::End);
        QVERIFY(next.Text.isEmpty());
        QCOMPARE(next, NoteExportRecord());
    }

    void recordsAreAppendedAtTheCurrentEnd()
    {
        NoteData second = exampleNote();
        second.text = QStringLiteral("zweite");
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(WriteExportRecord(buffer, exampleNote()), ExportWriteResult::Ok);
        QCOMPARE(WriteExportRecord(buffer, second), ExportWriteResult::Ok);
        QCOMPARE(buffer.data(), example63() + recordBytes(second));
        QCOMPARE(buffer.data().size(), 63 + 40 + 6 + 20);
    }

    void everyFieldRoundTripsThroughAFile_data()
    {
        QTest::addColumn<NoteData>("note");
        const NoteData base = exampleNote();
        NoteData d = base;
        QTest::newRow("example") << d;
        d = base;
        d.text = QString::fromUtf8("Einkaufen\r\nBrot\r\n\r\n  Käse für 5 €\tund „Wein“\r\n");
        QTest::newRow("lines, tabs, umlauts, euro") << d;
        d = base;
        d.text = QStringLiteral("x\ry\nz"); // single CR and LF stay as they are
        QTest::newRow("single CR and LF") << d;
        d = base;
        d.creationTime = QString();
        QTest::newRow("empty creation time") << d;
        d = base;
        d.left = -4500;
        d.top = -15;
        d.width = 1;
        d.height = 2147483647;
        QTest::newRow("extreme geometry") << d;
        d = base;
        d.color = NoteColor::Green;
        d.alignment = NoteAlignment::Right;
        d.fontSize = 8;
        d.bold = false;
        d.italic = true;
        d.foreground = false;
        QTest::newRow("green right 8 italic") << d;
        d = base;
        d.color = NoteColor::Red;
        d.alignment = NoteAlignment::Centre;
        d.fontSize = 25;
        d.bold = false;
        d.underlined = true;
        QTest::newRow("red centre 25 underlined") << d;
        d = base;
        d.color = NoteColor::Blue;
        d.bold = true;
        d.italic = true;
        d.underlined = true;
        d.foreground = true;
        QTest::newRow("blue all flags") << d;
        d = base;
        QByteArray everyByte;
        for (int i = 1; i < 256; ++i) {
            everyByte.append(static_cast<char>(i));
        }
        d.text = Cp1252::decode(everyByte);
        d.creationTime = Cp1252::decode(everyByte);
        QTest::newRow("every byte but NUL") << d;
    }
    void everyFieldRoundTripsThroughAFile()
    {
        QFETCH(NoteData, note);
        FakeScreen screen;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.tvl"));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(WriteExportRecord(out, note), ExportWriteResult::Ok);
        }
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        ExportReadStatus status = ExportReadStatus::Damaged;
        const QList<NoteExportRecord> records = ReadExportRecords(in, &status);
        QCOMPARE(status, ExportReadStatus::End);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().toNoteData(), note);

        // And on into a note window of the collection.
        frmNote* created = CreateNoteFromRecord(records.first());
        // The window keeps at least 50 pixels each way (15 twips per pixel here).
        NoteData shown = note;
        shown.width = std::max(shown.width, 750.0);
        shown.height = std::max(shown.height, 750.0);
        QCOMPARE(created->toData(), shown);
        QCOMPARE(created->Foreground(), note.foreground);
    }

    void numbersAreRoundedHalfToEven_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<qint32>("stored");
        QTest::newRow("1440.5") << 1440.5 << 1440;
        QTest::newRow("1441.5") << 1441.5 << 1442;
        QTest::newRow("1440.51") << 1440.51 << 1441;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-1.5") << -1.5 << -2;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("2.4999") << 2.4999 << 2;
    }
    void numbersAreRoundedHalfToEven()
    {
        QFETCH(double, twips);
        QFETCH(qint32, stored);
        NoteData d = exampleNote();
        d.left = twips;
        d.top = twips;
        d.width = 3000 + twips;
        d.height = 2000 + twips;
        const QList<NoteExportRecord> records = readAll(recordBytes(d));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].Left, stored);
        QCOMPARE(records[0].Top, stored);
        QCOMPARE(records[0].Width, 3000 + stored);
        QCOMPARE(records[0].Height, 2000 + stored);
    }

    void flagsReadTrueForAnyNonZero_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("value");
        QTest::newRow("FF FF") << QByteArray("\xFF\xFF", 2) << true;
        QTest::newRow("01 00") << QByteArray("\x01\x00", 2) << true;
        QTest::newRow("00 01") << QByteArray("\x00\x01", 2) << true;
        QTest::newRow("00 80") << QByteArray("\x00\x80", 2) << true;
        QTest::newRow("00 00") << QByteArray("\x00\x00", 2) << false;
    }
    void flagsReadTrueForAnyNonZero()
    {
        QFETCH(QByteArray, flag);
        QFETCH(bool, value);
        QByteArray bytes = example63();
        for (int field = 0; field < 4; ++field) {
            bytes.replace(63 - 8 + 2 * field, 2, flag);
        }
        const QList<NoteExportRecord> records = readAll(bytes);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].FontNoteBold, value);
        QCOMPARE(records[0].FontNoteItalic, value);
        QCOMPARE(records[0].FontNoteUnderlined, value);
        QCOMPARE(records[0].Foreground, value);
    }

    void lengthsAreUnsignedUpTo65535_data()
    {
        QTest::addColumn<int>("textChars");
        QTest::addColumn<int>("timeChars");
        QTest::addColumn<int>("result");
        QTest::newRow("text 32767") << 32767 << 5 << int(ExportWriteResult::Ok);
        QTest::newRow("text 32768") << 32768 << 5 << int(ExportWriteResult::Ok);
        QTest::newRow("text 40000") << 40000 << 5 << int(ExportWriteResult::Ok);
        QTest::newRow("text 65535") << 65535 << 5 << int(ExportWriteResult::Ok);
        QTest::newRow("text 65536") << 65536 << 5 << int(ExportWriteResult::TextTooLong);
        QTest::newRow("text 200000") << 200000 << 5 << int(ExportWriteResult::TextTooLong);
        QTest::newRow("time 65535") << 3 << 65535 << int(ExportWriteResult::Ok);
        QTest::newRow("time 65536") << 3 << 65536 << int(ExportWriteResult::CreationTimeTooLong);
    }
    void lengthsAreUnsignedUpTo65535()
    {
        QFETCH(int, textChars);
        QFETCH(int, timeChars);
        QFETCH(int, result);
        NoteData d = exampleNote();
        // The euro sign is one byte in the code page: the limit counts bytes of that form.
        d.text = QString(textChars, QChar(0x20AC));
        d.creationTime = QString(timeChars, u'7');
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        buffer.write("prefix");
        QCOMPARE(int(WriteExportRecord(buffer, d)), result);
        if (result != int(ExportWriteResult::Ok)) {
            // Refused, never cut: nothing of the record reaches the file.
            QCOMPARE(buffer.data(), QByteArray("prefix"));
            QVERIFY(!ExportWriteErrorText(ExportWriteResult(result)).isEmpty());
            return;
        }
        QCOMPARE(buffer.data().size(), 6 + 40 + textChars + timeChars);
        QByteArray file = buffer.data().mid(6);
        const QList<NoteExportRecord> records = readAll(file);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].Text, d.text);
        QCOMPARE(records[0].CreationTime, d.creationTime);
    }

    void charactersOutsideTheCodePageBecomeQuestionMarks()
    {
        NoteData d = exampleNote();
        d.text = QString::fromUtf8("Tee \u4E2D \U0001F375 fertig");
        const QList<NoteExportRecord> records = readAll(recordBytes(d));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].Text, QStringLiteral("Tee ? ? fertig"));
    }

    void emptyTextIsRefusedOnWriting()
    {
        NoteData d = exampleNote();
        d.text.clear();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(WriteExportRecord(buffer, d), ExportWriteResult::EmptyText);
        QVERIFY(buffer.data().isEmpty());
        QVERIFY(!ExportWriteErrorText(ExportWriteResult::EmptyText).isEmpty());
        QVERIFY(ExportWriteErrorText(ExportWriteResult::Ok).isEmpty());
    }

    void writeFailureIsReported()
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(WriteExportRecord(buffer, exampleNote()), ExportWriteResult::WriteFailed);
    }

    void emptyFileHoldsNoRecord()
    {
        ExportReadStatus status = ExportReadStatus::Damaged;
        QVERIFY(readAll(QByteArray(), &status).isEmpty());
        QCOMPARE(status, ExportReadStatus::End);
    }

    void emptyTextRecordEndsTheData()
    {
        // A file from elsewhere may hold a record with an empty text: it and all after it are
        // not part of the data.
        NoteData third = exampleNote();
        third.text = QStringLiteral("dritte");
        QByteArray emptyRecord = example63();
        emptyRecord.remove(2, 3);
        emptyRecord[0] = 0;
        QCOMPARE(emptyRecord.size(), 60);
        ExportReadStatus status = ExportReadStatus::Damaged;
        const QList<NoteExportRecord> records =
            readAll(example63() + emptyRecord + recordBytes(third), &status);
        QCOMPARE(status, ExportReadStatus::End);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].Text, QStringLiteral("abc"));
    }

    void fileCutAtEveryOffsetYieldsOnlyWholeRecords()
    {
        NoteData second = exampleNote();
        second.text = QString::fromUtf8("zweite Notiz\r\nmit zwei Zeilen, 3 €");
        second.creationTime = QStringLiteral("24.12.2024, 18:00:00");
        second.color = NoteColor::Blue;
        const QByteArray first = recordBytes(exampleNote());
        const QByteArray both = first + recordBytes(second);
        for (qsizetype cut = 0; cut <= both.size(); ++cut) {
            ExportReadStatus status = ExportReadStatus::Record;
            const QList<NoteExportRecord> records = readAll(both.left(cut), &status);
            const int whole = cut == both.size() ? 2 : cut >= first.size() ? 1 : 0;
            QCOMPARE(records.size(), whole);
            if (whole >= 1) {
                QCOMPARE(records[0].toNoteData(), exampleNote());
            }
            if (whole == 2) {
                QCOMPARE(records[1].toNoteData(), second);
            }
            const bool clean = cut == 0 || cut == first.size() || cut == both.size();
            QCOMPARE(status, clean ? ExportReadStatus::End : ExportReadStatus::Damaged);
        }
    }

    void lengthRunningPastTheEndKeepsWhatCameBefore_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("text length FFFF, 10 bytes follow")
            << (QByteArray("\xFF\xFF", 2) + QByteArray(10, 'x'));
        QTest::newRow("time length FFFF")
            << (QByteArray("\x01\x00x\xFF\xFF", 5) + QByteArray(50, 0));
        QTest::newRow("one stray byte") << QByteArray("\x05", 1);
        QTest::newRow("fixed part short by one") << example63().left(62);
    }
    void lengthRunningPastTheEndKeepsWhatCameBefore()
    {
        QFETCH(QByteArray, tail);
        ExportReadStatus status = ExportReadStatus::Record;
        const QList<NoteExportRecord> records = readAll(example63() + tail, &status);
        QCOMPARE(status, ExportReadStatus::Damaged);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].toNoteData(), exampleNote());
    }

    void nonPositiveSizeEndsTheRead_data()
    {
        QTest::addColumn<int>("offset"); // inside the fixed part of the 63-byte record
        QTest::addColumn<qint32>("value");
        QTest::newRow("width 0") << 35 << 0;
        QTest::newRow("width -1") << 35 << -1;
        QTest::newRow("height 0") << 39 << 0;
        QTest::newRow("height negative") << 39 << qint32(-2147483647 - 1);
        QTest::newRow("font size 0") << 51 << 0;
        QTest::newRow("font size -12") << 51 << -12;
    }
    void nonPositiveSizeEndsTheRead()
    {
        QFETCH(int, offset);
        QFETCH(qint32, value);
        QByteArray bad = example63();
        putI32(bad, offset, value);
        ExportReadStatus status = ExportReadStatus::Record;
        const QList<NoteExportRecord> records = readAll(example63() + bad + example63(), &status);
        QCOMPARE(status, ExportReadStatus::Damaged);
        QCOMPARE(records.size(), 1);
    }

    void otherValuesAreHandedOnAsTheyAre()
    {
        // Colour outside the palette, alignment outside 0 to 2, a large font size: reading
        // does not judge them, the note window does.
        QByteArray bytes = example63();
        putI32(bytes, 43, 12345);   // colour
        putI32(bytes, 47, 7);       // alignment
        putI32(bytes, 51, 300);     // font size
        putI32(bytes, 27, -100000); // left
        const QList<NoteExportRecord> records = readAll(bytes);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].Color, 12345);
        QCOMPARE(records[0].FontNoteAlignment, 7);
        QCOMPARE(records[0].FontNoteSize, 300);
        QCOMPARE(records[0].Left, -100000);
        FakeScreen screen;
        frmNote* note = CreateNoteFromRecord(records[0]);
        QCOMPARE(note->Color(), 12345);
        QCOMPARE(note->Left(), -100000.0);
    }

    void createdNoteGetsTheNextKeyAndStaysHidden()
    {
        FakeScreen screen;
        auto* existing = new frmNote();
        existing->fromData(exampleNote());
        AddNoteWithNumber(existing, 7);
        QCOMPARE(NoteCounter(), 7);

        NoteExportRecord r = NoteExportRecord::fromNote(exampleNote());
        r.Text = QStringLiteral("importiert");
        r.Foreground = true;
        frmNote* note = CreateNoteFromRecord(r);
        QVERIFY(note != existing);
        QCOMPARE(NoteCounter(), 8);
        QCOMPARE(note->tag(), QStringLiteral("8"));
        QCOMPARE(GetNotes().Count(), 2);
        QCOMPARE(GetNotes().At(0), existing);
        QCOMPARE(GetNotes().At(1), note);
        QCOMPARE(GetNotes().Item(QStringLiteral("8")), note);
        QVERIFY(!note->isVisible());
        QVERIFY(note->Foreground());
        QVERIFY(!(note->windowFlags() & Qt::WindowStaysOnTopHint)); // stored, not applied
        QCOMPARE(note->Text(), QStringLiteral("importiert"));
        QCOMPARE(existing->Text(), QStringLiteral("abc"));
        // Size and position come from the record, not from the text.
        QCOMPARE(note->Width(), 3735.0);
        QCOMPARE(note->Height(), 2415.0);
    }
};

TAVLIN_TEST_MAIN(tst_ExportRecord)
#include "tst_exportrecord.moc"
