// What the user is told when the store file cannot be used: the store reports it, the program
// shows it, at the moment of the flow it belongs to.
#include "app/application.h"
#include "exchange/exportfile.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

NoteData note(const QString& text)
{
    NoteData d;
    d.text = text;
    return d;
}

// Another process writing the store file: while it lasts, every save of the program fails.
class StoreWriter {
public:
    explicit StoreWriter(const QString& path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) == SQLITE_OK) {
            m_writing =
                sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
    }
    ~StoreWriter()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool isWriting() const { return m_writing; }
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

private:
    sqlite3* m_db = nullptr;
    bool m_writing = false;
};

const QString DamagedTitle = QStringLiteral("Notizablage beschädigt");
const QString SaveFailedTitle = QStringLiteral("Fehler beim Speichern");
const QString ImportFailedTitle = QStringLiteral("Fehler beim Importieren");
// What the user is told of a store that cannot be opened now (nothing of it could be read).
const QString UnavailableTitle = QStringLiteral("Notizablage nicht verfügbar");

} // namespace

class tst_StoreMessages : public QObject {
    Q_OBJECT

private slots:
    void aDamagedStoreIsToldWhileTheNotesLoad()
    {
        TempStoreFile file;
        QVERIFY(
            writeFileBytes(file.path(), QByteArray("Das ist keine Datenbank.\n").repeated(200)));
        FakeMessageBox boxes;
        Application program(file.path());
        QVERIFY(boxes.shown.isEmpty());
        program.board().load();
        // Told before the (empty) board goes on, not later from the event loop.
        QCOMPARE(boxes.titles(), QStringList{DamagedTitle});
        QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Warning);
        QCOMPARE(boxes.shown.first().buttons, Platform::MsgButtons::Ok);
        QVERIFY(boxes.shown.first().text.contains(QStringLiteral(".beschaedigt-")));
        QCOMPARE(program.notes().count(), 0);
    }

    // The damage message points to the copies of the store, when one of them holds notes.
    void theDamageMessageNamesTheCopies_data()
    {
        QTest::addColumn<bool>("copied");
        QTest::newRow("a copy with notes") << true;
        QTest::newRow("no copy") << false;
    }
    void theDamageMessageNamesTheCopies()
    {
        QFETCH(bool, copied);
        TempStoreFile file;
        {
            NoteStore store(file.path());
            QVERIFY(store.save({note(QStringLiteral("gesichert"))}));
        }
        if (copied) {
            StoreBackup backup(file.path());
            QVERIFY(!backup.makeBackup(QDateTime(QDate(2026, 5, 1), QTime(9, 0))).isEmpty());
        }
        QVERIFY(
            writeFileBytes(file.path(), QByteArray("Das ist keine Datenbank.\n").repeated(200)));
        FakeMessageBox boxes;
        Application program(file.path());
        program.board().load();
        QCOMPARE(boxes.titles(), QStringList{DamagedTitle});
        QCOMPARE(
            boxes.shown.first().text.contains(QStringLiteral("\"Sicherung wiederherstellen...\"")),
            copied);
    }

    void aRefusedSaveIsToldFromTheEventLoopOnce_data()
    {
        QTest::addColumn<bool>("received");
        QTest::newRow("a change on the desktop") << false;
        QTest::newRow("a note received over the network") << true;
    }
    void aRefusedSaveIsToldFromTheEventLoopOnce()
    {
        QFETCH(bool, received);
        TempStoreFile file;
        FakeMessageBox boxes;
        Application program(file.path());
        NoteBoard& board = program.board();
        board.load();
        QVERIFY(program.notes().save());
        StoreWriter writer(file.path());
        QVERIFY(writer.isWriting());

        // A received note is stored inside the network handler, before its sender gets the
        // answer: the box must not open there, nor wait there for the user.
        QVERIFY(!(received ? program.notes().addReceived(note(QStringLiteral("angekommen")))
                           : program.notes().save()));
        QVERIFY(boxes.shown.isEmpty());
        QTRY_COMPARE(boxes.shown.size(), 1);
        const FakeMessageBox::Shown& box = boxes.shown.first();
        QCOMPARE(box.title, SaveFailedTitle);
        QCOMPARE(box.icon, Platform::MsgIcon::Critical);
        QCOMPARE(box.buttons, Platform::MsgButtons::Ok);
        QVERIFY(box.text.startsWith(QStringLiteral("Die Notizen konnten nicht in ") + file.path() +
                                    QStringLiteral(" gespeichert werden (")));

        // Every change tries again; the user has been told.
        QVERIFY(!program.notes().save());
        QTest::qWait(50);
        QCOMPARE(boxes.shown.size(), 1);
    }

    // A save the full disk refuses is told with the disk's error, not with that of the rollback
    // after it.
    void theFullDiskIsTheErrorTheUserIsTold()
    {
        TempStoreFile file;
        FakeMessageBox boxes;
        Application program(file.path());
        program.board().load();
        QVERIFY(program.notes().save());
        {
            FileSizeLimit limit(QFileInfo(file.path()).size() + 16 * 1024);
            QVERIFY(limit.isSet());
            QVERIFY(!program.notes().addReceived(note(QString(512 * 1024, u'x'))));
        }
        QTRY_COMPARE(boxes.shown.size(), 1);
        const QString text = boxes.shown.first().text;
        QVERIFY2(!text.contains(QStringLiteral("rollback")), qPrintable(text));
        QVERIFY2(text.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_FULL))) ||
                     text.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_IOERR))),
                 qPrintable(text));
    }

    void aOneShotImportTellsTheStoreAmongItsFiles()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.tvl"));
        QCOMPARE(writeExportFile(a, {note(QStringLiteral("a"))}).written, 1);
        const QString imported = QStringLiteral("Importieren erfolgreich");

        // A damaged store: told when the store is read, before the files.
        {
            TempStoreFile file;
            QVERIFY(writeFileBytes(file.path(), QByteArray("kaputt\n").repeated(500)));
            FakeMessageBox boxes;
            QCOMPARE(Application::importOnce({a}, file.path()), 0);
            QCOMPARE(boxes.titles(), (QStringList{DamagedTitle, imported}));
            QCOMPARE(boxes.shown.first().icon, Platform::MsgIcon::Warning);
        }
        // A store that refuses the save: the file is told as not imported, with the store's
        // reason, after the save (no success for notes that are not stored).
        {
            TempStoreFile file;
            {
                NoteStore store(file.path());
                QVERIFY(store.save({}));
            }
            StoreWriter writer(file.path());
            QVERIFY(writer.isWriting());
            FakeMessageBox boxes;
            QCOMPARE(Application::importOnce({a}, file.path()), 0);
            QCOMPARE(boxes.titles(), QStringList{ImportFailedTitle});
            QCOMPARE(boxes.shown.last().icon, Platform::MsgIcon::Critical);
            QVERIFY2(boxes.shown.last().text.contains(QStringLiteral("database is locked")),
                     qPrintable(boxes.shown.last().text));
            QVERIFY(NoteStore(file.path()).load().isEmpty());
        }
        // No store can be made (a file where its folder should be): told once when the store is
        // opened, then the file as not imported.
        {
            QTemporaryDir home;
            const QString folder = home.filePath(QStringLiteral("Tavlin"));
            QVERIFY(writeFileBytes(folder, "kein Ordner"));
            FakeMessageBox boxes;
            QCOMPARE(Application::importOnce({a}, folder + QStringLiteral("/store.sqlite")), 0);
            QCOMPARE(boxes.titles(), (QStringList{UnavailableTitle, ImportFailedTitle}));
            QVERIFY(boxes.shown.last().text.contains(a));
        }
    }
};

TAVLIN_TEST_MAIN(tst_StoreMessages)
#include "tst_storemessages.moc"
