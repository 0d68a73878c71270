/*
 * Checks writing notes to an export file, reading them back, and importing several files at
 * startup, using real files on disk. A test usually builds notes from the shared example record,
 * lets writeExportFile or raw bytes fill a file, and then compares both the returned status and
 * what the readers find there. The import tests pass a fake sink and a callback that collects
 * messages, so they can check what was handed on, how often, and in which order the user was told.
 * No state passes from one test to another, except that the file size limit is process-wide while
 * its object lives.
 */
#include "exchange/exportfile.h"
#include "exchange/exportrecordfixture.h"
#include "exchange/fileimport.h"
#include "selection/fakenotes.h"
#include "support/coretestenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

using ExportRecordFixture::example63;
using ExportRecordFixture::exampleNote;

// Every field but the text is that of the example record, so a file written from such notes
// differs only in text, and each record takes 40 bytes plus 20 for the time plus the length of the
// text.
NoteData note(const QString& text)
{
    NoteData d = exampleNote();
    d.text = text;
    return d;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A marker instead of an empty array: a file that cannot be opened must not compare equal
        // to one that exists but is empty.
        return "<unreadable>";
    }
    return f.readAll();
}

// Reduces notes to their texts in the same order, so one comparison shows which notes arrived, in
// what sequence and whether any came twice.
QStringList texts(const QList<NoteData>& notes)
{
    QStringList out;
    for (const NoteData& n : notes) {
        out.append(n.text);
    }
    return out;
}

// Lowers the largest file this process may write for as long as it lives: a write beyond it
// fails part-way, as on a full disk.
class FileSizeLimit {
public:
    // The limit covers the whole process, including a test log written to a regular file, so the
    // object should live only around the write being tested.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
        // signal lets the write return an error that the code under test can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from the old values so that the hard limit stays as it is. Only the soft limit is
        // lowered, which needs no privilege and can be raised again in the destructor.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back up before the handler is restored, so no write can meet the low
        // limit with the default signal action in force.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

// Each test function works in a temporary folder of its own, which is removed when the function
// ends, also when a failed check returns early. Functions ending in _data supply the rows for the
// test of the same name.
class tst_ExportFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFormatsRecordByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.tvl"));
        const ExportFileWriting w = writeExportFile(path, {exampleNote()});
        QCOMPARE(w.status, ExportFileWriting::Status::Written);
        QCOMPARE(w.written, 1);
        // The bytes are compared before the round trip because a writer and a reader that share
        // the same mistake would still agree with each other; only the fixed 63 bytes pin the
        // format itself.
        QCOMPARE(readAll(path), example63());
        const std::optional<QList<NoteData>> back = readNotesFromExportFile(path);
        QVERIFY(back);
        QCOMPARE(*back, QList<NoteData>{exampleNote()});
    }

    void everyFieldSurvivesTheRoundTrip()
    {
        // The values differ from those of the example note, such as bold off, foreground off and a
        // negative left edge, so a field that is dropped or swapped with its neighbour shows up in
        // the comparison.
        NoteData a;
        a.text = QStringLiteral("Zeile 1\r\nZeile 2 mit Umlauten äöüß und €");
        a.creationTime = QStringLiteral("24.12.2024, 18:00:00");
        a.color = NoteColor::Blue;
        a.fontSize = 25;
        a.bold = false;
        a.italic = true;
        a.underlined = true;
        a.alignment = NoteAlignment::Centre;
        a.foreground = false;
        a.left = -300;
        a.top = 12345;
        a.width = 4000;
        a.height = 999;
        NoteData b = exampleNote();
        b.color = NoteColor::Red;
        b.alignment = NoteAlignment::Right;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.tvl"));
        QCOMPARE(writeExportFile(path, {a, b}).status, ExportFileWriting::Status::Written);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. Comparing the whole optional also fails cleanly when nothing could be read.
        QCOMPARE(readNotesFromExportFile(path), (std::optional<QList<NoteData>>{{a, b}}));
    }

    void anExistingLongerFileHoldsOnlyTheNewRecords()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.tvl"));
        // The old content is 3 * 63 + 500 = 689 bytes. If the new 63 bytes were laid over it
        // without dropping the rest, the old second record would be read as well.
        QVERIFY(
            writeFileBytes(path, example63() + example63() + example63() + QByteArray(500, 'x')));
        QCOMPARE(writeExportFile(path, {note(QStringLiteral("neu"))}).status,
                 ExportFileWriting::Status::Written);
        QCOMPARE(texts(readNotesFromExportFile(path).value()), QStringList{"neu"});
        // 40 fixed bytes, 3 for the text "neu" and 20 for the creation time.
        QCOMPARE(readAll(path).size(), 40 + 3 + 20);
    }

    // A failed export leaves the old file as it was, byte for byte, and no stray files.
    void aFailedExportKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("write fails part-way") << "limit";
        QTest::newRow("read-only file") << "readonly";
        QTest::newRow("a folder at the path") << "folder";
        QTest::newRow("no such folder") << "nofolder";
    }
    void aFailedExportKeepsTheOldFile()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("alt.tvl"));
        const QByteArray old = example63();
        QVERIFY(writeFileBytes(path, old));
        QList<NoteData> notes;
        // Texts of 14 or 15 characters give records of 74 or 75 bytes, 10 * 74 + 10 * 75 = 1490 in
        // all. A limit of 200 bytes therefore falls inside the third record, after two whole ones.
        for (int i = 0; i < 20; ++i) {
            notes.append(note(QStringLiteral("Notiz Nummer %1").arg(i)));
        }
        ExportFileWriting w;
        if (how == u"limit") {
            // Lives only in this block, so the limit is lifted again before the checks below run.
            FileSizeLimit limit(200); // the new content is over 1000 bytes
            QVERIFY(limit.ok());
            w = writeExportFile(path, notes);
        } else if (how == u"readonly") {
            // The folder itself stays writable, so it is the file's own mode that has to stop the
            // export here.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
            w = writeExportFile(path, notes);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        } else if (how == u"folder") {
            // The target is a second name in the same folder; alt.tvl is not the target in this
            // case or the next, and must simply be untouched.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner.tvl")));
            w = writeExportFile(dir.filePath(QStringLiteral("ordner.tvl")), notes);
        } else {
            w = writeExportFile(dir.filePath(QStringLiteral("fehlt/neu.tvl")), notes);
        }
        QCOMPARE(w.status, ExportFileWriting::Status::Failed);
        // Nothing counts as written after a failure, even where whole records would have fitted
        // below the limit.
        QCOMPARE(w.written, 0);
        QCOMPARE(readAll(path), old);
        // Hidden entries are listed too, so a leftover temporary file with a leading dot is found.
        // Folders are not listed, which keeps ordner.tvl out of the result.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, QStringList{"alt.tvl"});
    }

    // Notes that cannot be records are left out; the others are written in order.
    void notesThatCannotBeRecordsAreLeftOut_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("inFile");
        QTest::addColumn<int>("leftOutEmpty");
        QTest::addColumn<int>("leftOutTooLong");
        QTest::addColumn<QString>("messagePart");
        const int written = int(ExportFileWriting::Status::Written);
        QTest::newRow("none left out")
            << QStringList{"a", "b"} << written << QStringList{"a", "b"} << 0 << 0 << "";
        QTest::newRow("one empty in the middle")
            << QStringList{"a", "", "b"} << written << QStringList{"a", "b"} << 1 << 0
            << "Eine Notiz ohne Text wurde nicht exportiert";
        QTest::newRow("two empty first") << QStringList{"", "", "c"} << written << QStringList{"c"}
                                         << 2 << 0 << "2 Notizen ohne Text wurden nicht exportiert";
        QTest::newRow("too long") << QStringList{"a", "LONG"} << written << QStringList{"a"} << 0
                                  << 1 << "zu lang";
        // With no note left to write, the file is not replaced by an empty one: its earlier note
        // "alt" must still be there.
        QTest::newRow("only empty")
            << QStringList{""} << int(ExportFileWriting::Status::NothingToWrite)
            << QStringList{"alt"} << 1 << 0 << "Es wurde keine Datei geschrieben.";
    }
    void notesThatCannotBeRecordsAreLeftOut()
    {
        QFETCH(QStringList, chosen);
        QFETCH(int, status);
        QFETCH(QStringList, inFile);
        QFETCH(int, leftOutEmpty);
        QFETCH(int, leftOutTooLong);
        QFETCH(QString, messagePart);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("d.tvl"));
        // Puts a known note in the file first, so that each row shows whether the old content was
        // replaced or kept.
        QVERIFY(writeExportFile(path, {note(QStringLiteral("alt"))}).written == 1);
        QList<NoteData> notes;
        for (const QString& t : chosen) {
            // "LONG" stands for 70000 characters, above the 65535 that the two-byte length of a
            // record can express.
            notes.append(note(t == u"LONG" ? QString(70000, u'x') : t));
        }
        const ExportFileWriting w = writeExportFile(path, notes);
        QCOMPARE(int(w.status), status);
        QCOMPARE(w.leftOutEmpty, leftOutEmpty);
        QCOMPARE(w.leftOutTooLong, leftOutTooLong);
        QCOMPARE(texts(readNotesFromExportFile(path).value()), inFile);
        const QString message = ExportMessages::leftOutText(w);
        // Every string contains the empty string, so a row that expects no message needs a check
        // of its own.
        if (messagePart.isEmpty()) {
            QVERIFY(message.isEmpty());
        } else {
            QVERIFY2(message.contains(messagePart), qPrintable(message));
        }
    }

    void readingAFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<none>": no file; "<dir>": a folder
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("records");
        const int read = int(ExportFileReading::Status::Read);
        QTest::newRow("empty file") << QByteArray() << read << 0;
        QTest::newRow("one record") << example63() << read << 1;
        // A text length of zero ends the data. The whole record behind it is not read, yet the
        // status is Read, not Damaged.
        QTest::newRow("first record empty")
            << QByteArray::fromHex("0000") + example63() << read << 0;
        QTest::newRow("second record empty")
            << example63() + QByteArray::fromHex("0000") + example63() << read << 1;
        // 63 + 50 bytes: the second record lacks its last 13, so the first is kept and the status
        // tells of the damage.
        QTest::newRow("cut short")
            << example63() + example63().left(50) << int(ExportFileReading::Status::Damaged) << 1;
        QTest::newRow("no file") << QByteArray("<none>") << int(ExportFileReading::Status::Missing)
                                 << 0;
        QTest::newRow("a folder") << QByteArray("<dir>") << int(ExportFileReading::Status::Missing)
                                  << 0;
    }
    void readingAFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(int, records);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("e.tvl"));
        if (content == "<dir>") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("e.tvl")));
        } else if (content != "<none>") {
            QVERIFY(writeFileBytes(path, content));
        }
        const ExportFileReading r = readExportFile(path);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.records.size(), records);
        // A path import takes the whole records before any damage; only a file that cannot be
        // opened gives nothing at all.
        const std::optional<QList<NoteData>> notes = readNotesFromExportFile(path);
        // An empty file gives an empty list, while a missing one gives no list at all; callers can
        // tell the two apart.
        QCOMPARE(notes.has_value(), status != int(ExportFileReading::Status::Missing));
        QCOMPARE(notes.value_or(QList<NoteData>()).size(), records);
    }

    void startupImportReportsEachFileAndHandsOnOnce()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.tvl"));
        const QString b = dir.filePath(QStringLiteral("b.tvl"));
        const QString empty = dir.filePath(QStringLiteral("leer.tvl"));
        const QString damaged = dir.filePath(QStringLiteral("kaputt.tvl"));
        const QString missing = dir.filePath(QStringLiteral("fehlt.tvl"));
        QVERIFY(writeExportFile(a, {note("a1"), note("a2")}).written == 2);
        QVERIFY(writeExportFile(b, {note("b1")}).written == 1);
        QVERIFY(writeFileBytes(empty, {}));
        QVERIFY(writeFileBytes(damaged, example63() + example63().left(10)));
        QList<ImportMessage> told;
        FakeNoteSink sink;
        // The files are given in a mixed order, with good ones before and after the bad, so that
        // neither a missing nor a damaged file may stop those that follow.
        importFilesAtStartup({a, missing, empty, damaged, b}, sink, [&](const ImportMessage& m) {
            told.append(m);
            // The notes of all files reach the sink in one call before the first message. A failed
            // comparison here leaves only the lambda; the test function goes on.
            QCOMPARE(sink.calls.size(), 1); // each item is told once its notes are stored
        });

        QCOMPARE(sink.calls.size(), 1);
        const QString damagedWhole = QStringLiteral("abc"); // the whole record of example63()
        QCOMPARE(texts(sink.calls.first()), (QStringList{"a1", "a2", damagedWhole, "b1"}));
        const QList<std::pair<QString, QString>> expected = {
            {"Importieren erfolgreich", "Die Notizen aus " + a + " wurden erfolgreich importiert."},
            {"Fehler beim Importieren",
             "Beim Importieren der Notizen aus " + missing + " ist ein Fehler aufgetreten."},
            {"Importieren erfolgreich",
             "Die Notizen aus " + empty + " wurden erfolgreich importiert."},
            {"Datei beschädigt",
             "Die Datei " + damaged +
                 " ist beschädigt.\r\nNur die vollständigen Notizen vor der beschädigten Stelle "
                 "konnten gelesen werden, der Rest der Datei ist unlesbar."},
            {"Importieren erfolgreich", "Die Notizen aus " + b + " wurden erfolgreich importiert."},
        };
        // Checked before the loop because told is indexed by the positions in expected; a
        // difference in size ends the test here.
        QCOMPARE(told.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(told[i].title, expected[i].first);
            QCOMPARE(told[i].text, expected[i].second);
            // A damaged file still counts as imported, since its whole records were taken; the
            // damaged flag is what sets it apart from a full success.
            QCOMPARE(told[i].imported, !expected[i].first.startsWith(u"Fehler"));
            QCOMPARE(told[i].damaged, expected[i].first == u"Datei beschädigt");
        }
    }

    // Success is told only for notes the store took; a refused save fails every file whose
    // notes it held, with the store's reason.
    void startupImportTellsTheStoresRefusal()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.tvl"));
        const QString empty = dir.filePath(QStringLiteral("leer.tvl"));
        QVERIFY(writeExportFile(a, {note("a1")}).written == 1);
        QVERIFY(writeFileBytes(empty, {}));
        QList<ImportMessage> told;
        FakeNoteSink sink;
        int asked = 0;
        importFilesAtStartup(
            {a, empty}, sink, [&](const ImportMessage& m) { told.append(m); }, {},
            [&]() -> std::optional<QString> {
                // Counts how often the outcome of saving is asked for. The text returned is the
                // reason for the refusal, which reappears in brackets in the message.
                ++asked;
                return QStringLiteral("die Platte ist voll");
            });
        // Two files but one question: the notes were handed on in one call, so there is one save
        // to ask about.
        QCOMPARE(asked, 1);
        QCOMPARE(sink.calls.size(), 1);
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.at(0).title, QStringLiteral("Fehler beim Importieren"));
        QVERIFY(!told.at(0).imported);
        QCOMPARE(told.at(0).text,
                 QStringLiteral("Die Notizen aus ") + a +
                     QStringLiteral(" wurden nicht importiert, weil sie nicht gespeichert werden "
                                    "konnten (die Platte ist voll)."));
        // The empty file had nothing to store.
        QVERIFY(told.at(1).imported);
    }

    void startupImportAsksForAnEmptyItem()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.tvl"));
        QVERIFY(writeExportFile(a, {note("a1")}).written == 1);
        QList<ImportMessage> told;
        const auto tell = [&](const ImportMessage& m) { told.append(m); };
        FakeNoteSink sink;
        int asked = 0;
        // An empty item stands for a file still to be chosen. The callback plays the dialog: it
        // adds its own notes to the sink and returns whether that went well.
        importFilesAtStartup({a, QString()}, sink, tell, [&] {
            ++asked;
            // The notes of the items before are handed on before the dialog hands on its own.
            const bool before = sink.calls.size() == 1;
            sink.addNotes({note("aus dem Dialog")});
            return before;
        });
        QCOMPARE(asked, 1);
        QCOMPARE(sink.calls.size(), 2);
        // Had the dialog run before the notes of the first file were handed on, its note would be
        // in the first call, not the second.
        QCOMPARE(texts(sink.calls.at(1)), QStringList{"aus dem Dialog"});
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.at(1).text,
                 QStringLiteral("Die Notizen aus  wurden erfolgreich importiert."));
        // Without a dialog to ask, the empty item fails.
        FakeNoteSink other;
        // The same tell is used again, so this message is added to told behind the two from above
        // and is read with last().
        importFilesAtStartup({QString()}, other, tell);
        QCOMPARE(told.last().title, QStringLiteral("Fehler beim Importieren"));
        QVERIFY(!told.last().imported);
        QVERIFY(other.calls.isEmpty());
    }

    void handedOverFile()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.tvl"));
        QVERIFY(writeExportFile(a, {note("x"), note("y")}).written == 2);
        FakeNoteSink sink;
        QVERIFY(importExportFile(a, sink));
        QCOMPARE(sink.calls.size(), 1);
        QCOMPARE(texts(sink.calls.first()), (QStringList{"x", "y"}));
        // A file that cannot be opened returns false and does not call the sink, so the count
        // stays at the one call from before.
        QVERIFY(!importExportFile(dir.filePath(QStringLiteral("fehlt.tvl")), sink));
        QCOMPARE(sink.calls.size(), 1);
        // Empty and missing paths are skipped without ending the run, and a path given twice
        // yields its notes twice: nothing is merged.
        QCOMPARE(texts(readNotesFromExportFiles({a, QString(), dir.filePath("fehlt"), a})),
                 (QStringList{"x", "y", "x", "y"}));
    }

    void readOnlyMeansTheOwnersWriteBitToo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.tvl"));
        QVERIFY(writeFileBytes(path, "x"));
        QVERIFY(!isReadOnlyFile(path));
        // Group and others may write but the owner may not. The write bits of the others must not
        // make the file count as writable.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteGroup |
                                                QFile::WriteOther | QFile::ReadGroup));
        QVERIFY(isReadOnlyFile(path));
        // A path with no file is not read-only, so a new file is not mistaken for a protected one.
        QVERIFY(!isReadOnlyFile(dir.filePath(QStringLiteral("none.tvl"))));
    }
};

// The class is declared in this source file, so the generated moc code has to be included below it
// for the slots to be found and run.
TAVLIN_CORE_TEST_MAIN(tst_ExportFile)
#include "tst_exportfile.moc"
