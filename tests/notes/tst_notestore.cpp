#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "notewindow/frmnote.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

const QString Key = QString::fromLatin1(ProgramKey);

NoteData sample(int i)
{
    NoteData d;
    d.text = QStringLiteral("Notiz %1\r\nzweite Zeile").arg(i);
    d.creationTime = QStringLiteral("18.12.26, 10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
    d.color = NoteColor::Palette[i % 4];
    d.fontSize = 8 + i % 18;
    d.bold = i % 2;
    d.italic = i % 3 == 0;
    d.underlined = i % 5 == 0;
    d.alignment = i % 3;
    d.foreground = i % 4 == 1;
    d.left = -3000 + 150 * i;
    d.top = 1500 + 15 * i;
    d.width = 3735 + i;
    d.height = 2415 - i;
    return d;
}

frmNote* addNote(const NoteData& d)
{
    auto* note = new frmNote;
    note->fromData(d);
    AddNewNote(note);
    return note;
}

QList<NoteData> loadedData()
{
    QList<NoteData> out;
    for (const frmNote* n : GetNotes().Items()) {
        out.append(n->toData());
    }
    return out;
}

// Starts a new run on the same store file: empty memory, connection opened anew.
void restart()
{
    ResetNoteState();
    AutostartFlag() = false;
    StoreDatabase::close();
    LoadNotes();
}

void writeNoteKey(const QString& name, const QString& text)
{
    const Registry reg;
    reg.setValue(Key + name + QStringLiteral("\\Text"), Registry::REG_SZ, text);
}

} // namespace

class tst_NoteStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::freshStore();
        AutostartFlag() = false;
    }

    void emptyStoreGivesNoNotesAndFirstKeyIsOne()
    {
        LoadNotes();
        QCOMPARE(CountNotes(), 0);
        QCOMPARE(NoteCounter(), 0);
        QVERIFY(!AutostartFlag());
        frmNote* n = addNote(sample(1));
        QCOMPARE(n->tag(), QStringLiteral("1"));
        QVERIFY(SaveNotes());
        QVERIFY(Registry().keyExists(Key));
    }

    void roundTripOfEveryField()
    {
        QList<NoteData> saved;
        for (int i = 0; i < 12; ++i) {
            saved.append(sample(i));
            addNote(saved.last());
        }
        AutostartFlag() = true;
        QVERIFY(SaveNotes());
        restart();
        QVERIFY(AutostartFlag());
        QCOMPARE(loadedData(), saved); // same fields, same order, twelve notes
        QStringList keys;
        Registry().enumKeys(Key, keys);
        QCOMPARE(keys.first(), QStringLiteral("Note0"));
        QCOMPARE(keys.last(), QStringLiteral("Note11"));
    }

    void longUnicodeTextAndNegativePositionSurviveRestarts()
    {
        NoteData d = sample(3);
        d.text = QString(QStringLiteral("Grüße äöüß 😀🎉 ")).repeated(6250); // 100,000 UTF-16 units
        QCOMPARE(d.text.size(), 100000);
        d.left = -4500;
        d.top = -30;
        addNote(d);
        QVERIFY(SaveNotes());
        restart();
        QVERIFY(SaveNotes()); // a second cycle must not drift either
        restart();
        QCOMPARE(loadedData(), QList<NoteData>{d});
    }

    void keysAfterLoadAreStorePositions()
    {
        for (int i = 0; i < 3; ++i) {
            addNote(sample(i));
        }
        SaveNotes();
        restart();
        QCOMPARE(GetNotes().KeyAt(0), QStringLiteral("0"));
        QCOMPARE(GetNotes().KeyAt(2), QStringLiteral("2"));
        QCOMPARE(NoteCounter(), 2);
        QCOMPARE(addNote(sample(4))->tag(), QStringLiteral("3"));
    }

    void positionsCountOtherSubKeys()
    {
        // Position counts every sub-key; only names starting with "Note" (case-sensitive) load.
        writeNoteKey(QStringLiteral("AddressBookEntry0"), QStringLiteral("kein"));
        writeNoteKey(QStringLiteral("Note0"), QStringLiteral("erste"));
        writeNoteKey(QStringLiteral("note5"), QStringLiteral("klein"));
        writeNoteKey(QStringLiteral("Notebook"), QStringLiteral("zweite"));
        LoadNotes();
        QCOMPARE(CountNotes(), 2);
        QCOMPARE(GetNotes().At(0)->Text(), QStringLiteral("erste"));
        QCOMPARE(GetNotes().At(0)->tag(), QStringLiteral("1"));
        QCOMPARE(GetNotes().At(1)->Text(), QStringLiteral("zweite"));
        QCOMPARE(GetNotes().At(1)->tag(), QStringLiteral("3"));
        QCOMPARE(NoteCounter(), 3);
    }

    void saveRenumbersAndRemovesWhatIsGone()
    {
        for (int i = 0; i < 5; ++i) {
            addNote(sample(i));
        }
        SaveNotes();
        RemoveNote(GetNotes().At(1));
        RemoveNote(GetNotes().At(2));
        SaveNotes();
        QStringList keys;
        QCOMPARE(Registry().enumKeys(Key, keys), 3);
        QCOMPARE(keys, (QStringList{QStringLiteral("Note0"), QStringLiteral("Note1"),
                                    QStringLiteral("Note2")}));
        restart();
        QCOMPARE(loadedData(), (QList<NoteData>{sample(0), sample(2), sample(4)}));
    }

    void storedValuesInTheirOrder()
    {
        addNote(sample(2));
        SaveNotes();
        QStringList values;
        QVERIFY(Registry().enumValues(Key + QStringLiteral("Note0"), values));
        const QStringList expected = {QStringLiteral("X"),
                                      QStringLiteral("Y"),
                                      QStringLiteral("Width"),
                                      QStringLiteral("Height"),
                                      QStringLiteral("Text"),
                                      QStringLiteral("CreationTime"),
                                      QStringLiteral("Color"),
                                      QStringLiteral("FontSize"),
                                      QStringLiteral("FontBold"),
                                      QStringLiteral("FontItalic"),
                                      QStringLiteral("FontUnderlined"),
                                      QStringLiteral("FontAlignment"),
                                      QStringLiteral("Foreground")};
        QCOMPARE(values, expected);
    }

    void damagedValuesLoadSafely_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("color");
        QTest::addColumn<bool>("bold");
        QTest::newRow("alignment 7") << "FontAlignment" << 7 << 0 << 12 << 255 << false;
        QTest::newRow("alignment -1") << "FontAlignment" << -1 << 0 << 12 << 255 << false;
        QTest::newRow("font size 0") << "FontSize" << 0 << 0 << 12 << 255 << false;
        QTest::newRow("font size 400") << "FontSize" << 400 << 0 << 12 << 255 << false;
        QTest::newRow("font size 25 stays") << "FontSize" << 25 << 0 << 25 << 255 << false;
        QTest::newRow("colour outside palette kept")
            << "Color" << 0x123456 << 0 << 12 << 0x123456 << false;
        QTest::newRow("bold any non-zero") << "FontBold" << -7 << 0 << 12 << 255 << true;
    }
    void damagedValuesLoadSafely()
    {
        QFETCH(QString, value);
        QFETCH(int, stored);
        const Registry reg;
        const QString p = Key + QStringLiteral("Note0\\");
        reg.setValue(p + QStringLiteral("Text"), Registry::REG_SZ, QStringLiteral("x"));
        reg.setValue(p + QStringLiteral("Color"), Registry::REG_DWORD, 255);
        reg.setValue(p + QStringLiteral("FontSize"), Registry::REG_DWORD, 12);
        reg.setValue(p + value, Registry::REG_DWORD, stored);
        LoadNotes();
        QCOMPARE(CountNotes(), 1);
        const frmNote* n = GetNotes().At(0);
        QTEST(n->FontNoteAlignment(), "alignment");
        QTEST(n->FontNoteSize(), "fontSize");
        QTEST(n->Color(), "color");
        QTEST(n->FontNoteBold(), "bold");
    }

    void nothingIsSavedOnceTheProgramEnds()
    {
        for (int i = 0; i < 3; ++i) {
            addNote(sample(i));
        }
        QVERIFY(SaveNotes());
        StopSaving();
        UnloadAllNotes();
        QVERIFY(SaveNotes()); // a handler that was still waiting saves what is left: nothing
        AllowSaving();
        restart();
        QCOMPARE(CountNotes(), 3);
    }

    void foregroundLoadsAsFlagOnly()
    {
        NoteData d = sample(1);
        d.foreground = true;
        addNote(d);
        SaveNotes();
        restart();
        const frmNote* n = GetNotes().At(0);
        QVERIFY(n->Foreground());
        QVERIFY(!n->isVisible()); // loaded notes are shown later, all at once
    }

    void damagedStoreFileIsKeptAsideAndProgramStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("Das ist keine Datenbank.\n").repeated(200);
        QTest::newRow("other database") << QByteArray();
        QTest::newRow("cut in the middle") << QByteArray("cut");
        QTest::newRow("pages overwritten") << QByteArray("garbage");
    }
    void damagedStoreFileIsKeptAsideAndProgramStartsEmpty()
    {
        QFETCH(QByteArray, content);
        const QString path = StoreDatabase::instance().path();
        StoreDatabase::close();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (content.isEmpty()) {
            // A valid SQLite file that is not ours.
            QFile::remove(path);
            sqlite3* other = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(other);
        } else if (content == "cut" || content == "garbage") {
            // A real store with many notes, then damaged on disk.
            for (int i = 0; i < 200; ++i) {
                addNote(sample(i));
            }
            QVERIFY(SaveNotes());
            ResetNoteState();
            StoreDatabase::close(); // checkpoints the log into the file
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            QVERIFY(size > 8 * 4096);
            if (content == "cut") {
                QVERIFY(f.resize(size / 2));
            } else {
                f.seek(2 * 4096);
                f.write(QByteArray(4 * 4096, '\x5a'));
            }
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();

        FakeMessageBox boxes;
        LoadNotes();
        QCOMPARE(CountNotes(), 0);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Warning);
        const QStringList kept = QFileInfo(path).dir().entryList(
            {QFileInfo(path).fileName() + QStringLiteral(".beschaedigt-*")});
        QCOMPARE(kept.size(), 1);
        QVERIFY(boxes.shown.first().text.contains(kept.first()));
        QFile aside(QFileInfo(path).dir().filePath(kept.first()));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), before); // untouched

        // The fresh store works and keeps notes.
        addNote(sample(1));
        QVERIFY(SaveNotes());
        restart();
        QCOMPARE(CountNotes(), 1);
        QCOMPARE(boxes.shown.size(), 1);
    }
};

TAVLIN_TEST_MAIN(tst_NoteStore)
#include "tst_notestore.moc"
