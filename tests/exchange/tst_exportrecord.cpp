// The export record format, read and written without any window; how records become notes on
// the board is tested in tst_exportrecordboard.
#include "exchange/exportrecord.h"
#include "exchange/exportrecordfixture.h"
#include "platform/cp1252.h"
#include "support/coretestenv.h"

#include <QBuffer>
#include <QtTest>

using namespace ExportRecordFixture;

// A record is a two-byte length with the text, a two-byte length with the creation time, seven
// four-byte numbers and four two-byte flags, all with the low byte first. That makes 4 + 28 + 8 =
// 40 bytes plus the two strings. The numbers are left, top, width, height, colour, alignment and
// font size; the flags are bold, italic, underlined and foreground. The offsets used in the tests
// below follow from this.
class tst_ExportRecord : public QObject {
    Q_OBJECT

private slots:
    void exampleFixtureHas63Bytes()
    {
        // The fixture itself, spelt out once so that a typo in the hex cannot hide.
        const QByteArray bytes = example63();
        QCOMPARE(bytes.size(), 63);
        // 03 00 is the text length 3 and 14 00 the time length 20, so the numbers start at 2 + 3 +
        // 2 + 20 = 27. There A0 05 00 00 is 0x05A0 = 1440, the left edge. The last eight bytes are
        // the flags, with FF FF for true.
        QCOMPARE(bytes.toHex(' ').toUpper(),
                 QByteArray("03 00 61 62 63 14 00 30 31 2E 30 32 2E 32 30 30 33 2C 20 31 30 3A 32 "
                            "30 3A 33 30 A0 05 00 00 40 0B 00 00 97 0E 00 00 6F 09 00 00 FF FF 00 "
                            "00 00 00 00 00 0C 00 00 00 FF FF 00 00 00 00 FF FF"));
    }

    void writesTheExampleRecord()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(writeExportRecord(buffer, exampleNote()), ExportWriteResult::Ok);
        QCOMPARE(buffer.data(), example63());
    }

    void readsTheExampleRecord()
    {
        QBuffer buffer;
        buffer.setData(example63());
        buffer.open(QIODevice::ReadOnly);
        // Preset to a value the read must not leave behind, so a status that was never set cannot
        // pass the check.
        ExportReadStatus status = ExportReadStatus::Damaged;
        const NoteExportRecord r = readExportRecord(buffer, &status);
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
        const NoteExportRecord next = readExportRecord(buffer, &status);
        QCOMPARE(status, ExportReadStatus::End);
        QVERIFY(next.Text.isEmpty());
        // At the end the returned record equals a default one, so nothing of the record read
        // before carries over.
        QCOMPARE(next, NoteExportRecord());
    }

    void recordsAreAppendedAtTheCurrentEnd()
    {
        NoteData second = exampleNote();
        second.text = QStringLiteral("zweite");
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(writeExportRecord(buffer, exampleNote()), ExportWriteResult::Ok);
        QCOMPARE(writeExportRecord(buffer, second), ExportWriteResult::Ok);
        // Records follow each other with no header or separator, so a file is just the sum of its
        // records and the writer must go on at the current position.
        QCOMPARE(buffer.data(), example63() + recordBytes(second));
        // The example's 63 bytes, then 40 fixed bytes, 6 for "zweite" and 20 for the time: 129 in
        // all.
        QCOMPARE(buffer.data().size(), 63 + 40 + 6 + 20);
    }

    void everyFieldRoundTripsThroughAFile_data() { addEveryFieldRows(); }
    void everyFieldRoundTripsThroughAFile()
    {
        QFETCH(NoteData, note);
        const FileRoundTrip trip = throughAFile(note);
        QCOMPARE(trip.written, ExportWriteResult::Ok);
        // End, not Record or Damaged: the reader used up the record exactly and stopped at the end
        // of the file.
        QCOMPARE(trip.status, ExportReadStatus::End);
        QCOMPARE(trip.records.size(), 1);
        const QList<NoteExportRecord>& records = trip.records;
        QCOMPARE(records.first().toNoteData(), note);
    }

    void numbersAreRoundedHalfToEven_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<qint32>("stored");
        // A half goes to the even neighbour: 1440.5 falls to 1440 but 1441.5 rises to 1442.
        // Rounding halves up or away from zero would give 1441 in the first case.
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
        // The added bases are even so that the even neighbour stays the same: 3000 + 1441.5 =
        // 4441.5 becomes 4442, which is 3000 + 1442. An odd base would turn the halves the other
        // way. They also keep the sizes positive in the negative rows.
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
        // The length 2 is given explicitly because some of these values hold a zero byte, at which
        // a plain C string would end.
        QTest::newRow("FF FF") << QByteArray("\xFF\xFF", 2) << true;
        QTest::newRow("01 00") << QByteArray("\x01\x00", 2) << true;
        QTest::newRow("00 01") << QByteArray("\x00\x01", 2) << true;
        // The low byte is zero and the value is negative as a signed 16-bit number, so neither a
        // test of the first byte alone nor one for greater than zero would read it as true.
        QTest::newRow("00 80") << QByteArray("\x00\x80", 2) << true;
        QTest::newRow("00 00") << QByteArray("\x00\x00", 2) << false;
    }
    void flagsReadTrueForAnyNonZero()
    {
        QFETCH(QByteArray, flag);
        QFETCH(bool, value);
        QByteArray bytes = example63();
        for (int field = 0; field < 4; ++field) {
            // The flags start at 63 - 8 = 55 and are two bytes apart, at 55, 57, 59 and 61. Two
            // bytes replace two, so the record keeps its size.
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
        // From here on a signed 16-bit length would turn negative, for example 40000 into 40000 -
        // 65536 = -25536. These rows fail if the length is handled as signed when writing or
        // reading.
        QTest::newRow("text 32768") << 32768 << 5 << int(ExportWriteResult::Ok);
        QTest::newRow("text 40000") << 40000 << 5 << int(ExportWriteResult::Ok);
        QTest::newRow("text 65535") << 65535 << 5 << int(ExportWriteResult::Ok);
        // 65536 is 0 in 16 bits, so writing it unchecked would leave a record that looks like one
        // with an empty text.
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
        // Six bytes already in the buffer show that a refused record adds nothing and that earlier
        // content stays.
        buffer.write("prefix");
        QCOMPARE(int(writeExportRecord(buffer, d)), result);
        if (result != int(ExportWriteResult::Ok)) {
            // Refused, never cut: nothing of the record reaches the file.
            QCOMPARE(buffer.data(), QByteArray("prefix"));
            QVERIFY(!exportWriteErrorText(ExportWriteResult(result)).isEmpty());
            return;
        }
        // For the row of 40000 characters this is 6 + 40 + 40000 + 5 = 40051. It holds only while
        // each euro sign takes one byte; in UTF-8 it would take three.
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
        // The last symbol is a surrogate pair, two QChar values in the string, and still becomes
        // one question mark, not two.
        d.text = QString::fromUtf8("Tee \u4E2D \U0001F375 fertig");
        const QList<NoteExportRecord> records = readAll(recordBytes(d));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].Text, QStringLiteral("Tee ? ? fertig"));
    }

    void emptyTextIsRefusedOnWriting()
    {
        NoteData d = exampleNote();
        // A text length of zero is how a reader recognises the end of the data. Writing such a
        // record would hide all records behind it, so the writer refuses it.
        d.text.clear();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(writeExportRecord(buffer, d), ExportWriteResult::EmptyText);
        QVERIFY(buffer.data().isEmpty());
        QVERIFY(!exportWriteErrorText(ExportWriteResult::EmptyText).isEmpty());
        QVERIFY(exportWriteErrorText(ExportWriteResult::Ok).isEmpty());
    }

    void writeFailureIsReported()
    {
        QBuffer buffer;
        // A device opened for reading only refuses every write, which stands in for a failing
        // disk.
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(writeExportRecord(buffer, exampleNote()), ExportWriteResult::WriteFailed);
    }

    void emptyFileHoldsNoRecord()
    {
        // A file of no bytes is a valid file with no records, so the status must change from the
        // preset Damaged to End.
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
        // Takes out the three bytes of "abc" behind the length, then sets the low length byte to
        // zero; the high one is zero already. The record stays well formed at 63 - 3 = 60 bytes.
        emptyRecord.remove(2, 3);
        emptyRecord[0] = 0;
        QCOMPARE(emptyRecord.size(), 60);
        ExportReadStatus status = ExportReadStatus::Damaged;
        const QList<NoteExportRecord> records =
            readAll(example63() + emptyRecord + recordBytes(third), &status);
        // The end is reported as normal, not as damage, although a whole third record still
        // follows in the data.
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
        // Runs up to and including the full size, so the uncut data is tested as well. A cut at 62
        // gives no record and Damaged, at 63 one record and End, at 64 one record and Damaged.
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
            // Only a cut on a record boundary is a clean end; even a single byte of a further
            // record makes the data damaged.
            const bool clean = cut == 0 || cut == first.size() || cut == both.size();
            QCOMPARE(status, clean ? ExportReadStatus::End : ExportReadStatus::Damaged);
        }
    }

    void lengthRunningPastTheEndKeepsWhatCameBefore_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("text length FFFF, 10 bytes follow")
            << (QByteArray("\xFF\xFF", 2) + QByteArray(10, 'x'));
        // A text of one byte, "x", then a time length of 65535 with only 50 bytes behind it. The
        // letter x is no hex digit, so it ends the escape before it and counts as a byte of its
        // own.
        QTest::newRow("time length FFFF")
            << (QByteArray("\x01\x00x\xFF\xFF", 5) + QByteArray(50, 0));
        // Half of a two-byte length: too little to say how long the text is, but not the end of
        // the data either.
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

    void aDamagedFieldIsRepairedAndTheReadGoesOn_data()
    {
        QTest::addColumn<int>("offset"); // inside the fixed part of the 63-byte record
        QTest::addColumn<qint32>("value");
        // Offset 35 is the width, 39 the height and 51 the font size, counted as 27 + 4 * n for
        // the number at place n.
        QTest::newRow("width 0") << 35 << 0;
        QTest::newRow("width -1") << 35 << -1;
        QTest::newRow("height 0") << 39 << 0;
        // The smallest 32-bit value is written as a difference because 2147483648 does not fit an
        // int before the minus sign is applied.
        QTest::newRow("height negative") << 39 << qint32(-2147483647 - 1);
        QTest::newRow("font size 0") << 51 << 0;
        QTest::newRow("font size -12") << 51 << -12;
    }
    // A size of 0 or less in a record whose lengths are intact: the record is read, its note
    // imported with the repairs a stored note gets, and the records after it follow.
    void aDamagedFieldIsRepairedAndTheReadGoesOn()
    {
        QFETCH(int, offset);
        QFETCH(qint32, value);
        QByteArray bad = example63();
        putI32(bad, offset, value);
        ExportReadStatus status = ExportReadStatus::Damaged;
        // The bad record stands between two good ones. The third is found only if the reader keeps
        // in step, which depends on the lengths and not on the damaged value.
        const QList<NoteExportRecord> records = readAll(example63() + bad + example63(), &status);
        QCOMPARE(status, ExportReadStatus::End);
        QCOMPARE(records.size(), 3);
        const NoteData repaired = records[1].toImportedNote();
        // toNoteData hands over the raw values and toImportedNote the repaired ones. The
        // comparison ties the repair on import to sanitized, so the two cannot drift apart.
        QCOMPARE(repaired, sanitized(records[1].toNoteData()));
        QVERIFY(repaired.width >= MinimumSizeTwips && repaired.height >= MinimumSizeTwips);
        QVERIFY(repaired.fontSize >= MinFontSize && repaired.fontSize <= MaxFontSize);
        QCOMPARE(repaired.text, exampleNote().text);
        // A sound record takes the same path, so it too is compared with its sanitized form and
        // not with the plain example.
        QCOMPARE(records[2].toImportedNote(), sanitized(exampleNote()));
    }

    void otherValuesAreHandedOnAsTheyAre()
    {
        // Colour outside the palette, alignment outside 0 to 2, a large font size: reading
        // does not judge them, the note window does.
        QByteArray bytes = example63();
        // The offsets count on from the left edge at 27 in steps of four. All four values are
        // overwritten in place, so the lengths stay intact and the record is still read whole.
        putI32(bytes, 43, 12345);   // colour
        putI32(bytes, 47, 7);       // alignment
        putI32(bytes, 51, 300);     // font size
        putI32(bytes, 27, -100000); // left
        const QList<NoteExportRecord> records = readAll(bytes);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].Color, 12345);
        QCOMPARE(records[0].FontNoteAlignment, 7);
        QCOMPARE(records[0].FontNoteSize, 300);
        // A large negative position comes back with its sign, so positions are read as signed
        // numbers, unlike the string lengths.
        QCOMPARE(records[0].Left, -100000);
    }
};

// As the class is declared in this source file, its generated moc code must be included below.
TAVLIN_CORE_TEST_MAIN(tst_ExportRecord)
#include "tst_exportrecord.moc"
