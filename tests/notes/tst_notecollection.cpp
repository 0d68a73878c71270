// The note collection: the one place the notes' values live while the program runs, with their
// keys and the key counter, the tray flags, the notes "minimize all" hid and the received notes
// waiting for their windows; every change stored at once and then announced.
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "notes/registry.h"
#include "support/coretestenv.h"
#include "support/samplenote.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

NoteData note(int i)
{
    return sampleNote(i, QStringLiteral("Notiz %1").arg(i));
}

// What a new run would find in the store.
QStringList storedTexts(const TempStoreFile& file)
{
    NoteStore again(file.path());
    QStringList texts;
    for (const NoteEntry& e : again.load()) {
        texts.append(e.data.text);
    }
    return texts;
}

QStringList texts(const NoteCollection& notes)
{
    QStringList out;
    for (const NoteEntry& e : notes.noteEntries()) {
        out.append(e.data.text);
    }
    return out;
}

// Another program holding the store's write lock: until it lets go, every save is refused.
class WriteLock {
public:
    explicit WriteLock(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() { release(); }
    bool isHeld() const { return m_held; }
    void release()
    {
        if (m_db) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// A store file of its own and the collection on it.
struct Fixture {
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
};

} // namespace

class tst_NoteCollection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysAfterLoadAreStorePositionsAndTheCounterGoesOn_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("empty store") << 0;
        QTest::newRow("three notes") << 3;
    }
    void keysAfterLoadAreStorePositionsAndTheCounterGoesOn()
    {
        QFETCH(int, stored);
        Fixture f;
        QList<NoteData> values;
        QStringList expected;
        for (int i = 0; i < stored; ++i) {
            values.append(note(i));
            expected.append(QString::number(i));
        }
        QVERIFY(f.store.save(values));
        QSignalSpy reset(&f.notes, &NoteCollection::reset);
        f.notes.load();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(f.notes.keys(), expected);
        QCOMPARE(f.notes.lastKeyNumber(), qMax(0, stored - 1));

        // New notes take the next keys; a key once handed out never comes back in a run.
        const qint32 first = stored == 0 ? 1 : stored;
        const QStringList added = f.notes.add({note(10), note(11)});
        QCOMPARE(added, (QStringList{QString::number(first), QString::number(first + 1)}));
        QVERIFY(f.notes.remove(added.last()));
        QCOMPARE(f.notes.add(note(12)), QString::number(first + 2));
        QCOMPARE(f.notes.lastKeyNumber(), first + 2);
        QCOMPARE(f.notes.count(), stored + 2);
        QCOMPARE(f.notes.note(QString::number(first + 2))->text, note(12).text);
        QVERIFY(!f.notes.note(added.last()));
    }

    void aNoteOutsideTheLimitsLoadsWithinThem_data()
    {
        QTest::addColumn<QSizeF>("stored");
        QTest::addColumn<QSizeF>("loaded");
        QTest::newRow("too wide") << QSizeF(90000, 1000) << QSizeF(30000, 1000);
        QTest::newRow("too high and too narrow") << QSizeF(800, 25000) << QSizeF(1000, 20000);
        QTest::newRow("within") << QSizeF(3735, 2415) << QSizeF(3735, 2415);
    }
    void aNoteOutsideTheLimitsLoadsWithinThem()
    {
        QFETCH(QSizeF, stored);
        Fixture f;
        NoteData value = note(1);
        value.width = stored.width();
        value.height = stored.height();
        QVERIFY(f.store.save({value}));
        f.notes.load(QSizeF(30000, 20000), QSizeF(1000, 1000));
        const NoteData loaded = *f.notes.note(QStringLiteral("0"));
        QTEST(QSizeF(loaded.width, loaded.height), "loaded");
        // The store keeps it as it was until the next save.
        NoteStore again(f.file.path());
        QCOMPARE(again.load().at(0).data.width, stored.width());
    }

    // Each change is in the store by the time it is announced; a note that goes is announced
    // first, so that nothing of it is at hand while the store reports a failure.
    void everyChangeIsStoredAndAnnounced_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("storedWhenAnnounced");
        QTest::addColumn<QStringList>("storedAfter");
        const QString a = note(1).text;
        const QString b = note(2).text;
        QTest::newRow("add") << QStringLiteral("add") << QStringList{a, b, note(3).text}
                             << QStringList{a, b, note(3).text};
        QTest::newRow("insert") << QStringLiteral("insert") << QStringList{a, note(3).text, b}
                                << QStringList{a, note(3).text, b};
        QTest::newRow("change") << QStringLiteral("change")
                                << QStringList{a, QStringLiteral("geändert")}
                                << QStringList{a, QStringLiteral("geändert")};
        QTest::newRow("remove") << QStringLiteral("remove") << QStringList{a, b} << QStringList{b};
    }
    void everyChangeIsStoredAndAnnounced()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, storedWhenAnnounced);
        Fixture f;
        const QStringList keys = f.notes.add({note(1), note(2)});
        QStringList announced;
        QStringList storedThen;
        const auto heard = [&](const char* what) {
            return [&, what](const QString& key) {
                announced.append(QLatin1String(what) + key);
                storedThen = storedTexts(f.file);
            };
        };
        connect(&f.notes, &NoteCollection::noteAdded, this, heard("added "));
        connect(&f.notes, &NoteCollection::noteChanged, this, heard("changed "));
        connect(&f.notes, &NoteCollection::noteRemoved, this, heard("removed "));
        QSignalSpy saved(&f.notes, &NoteCollection::saved);
        if (operation == u"add") {
            QCOMPARE(f.notes.add(note(3)), QStringLiteral("3"));
            QCOMPARE(announced, QStringList{QStringLiteral("added 3")});
        } else if (operation == u"insert") {
            QCOMPARE(f.notes.insert(note(3), 1), QStringLiteral("3"));
            QCOMPARE(announced, QStringList{QStringLiteral("added 3")});
            QCOMPARE(f.notes.keys(), (QStringList{keys.at(0), QStringLiteral("3"), keys.at(1)}));
        } else if (operation == u"change") {
            NoteData changed = note(2);
            changed.text = QStringLiteral("geändert");
            QVERIFY(f.notes.change(keys.at(1), changed));
            QCOMPARE(announced, QStringList{QStringLiteral("changed ") + keys.at(1)});
        } else {
            QVERIFY(f.notes.remove(keys.at(0)));
            QCOMPARE(announced, QStringList{QStringLiteral("removed ") + keys.at(0)});
        }
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        QCOMPARE(storedThen, storedWhenAnnounced);
        QTEST(storedTexts(f.file), "storedAfter");
        QTEST(texts(f.notes), "storedAfter");
    }

    void insertClampsItsPlace_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("at");
        QTest::newRow("at the end") << -1 << 2;
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("beyond the end") << 99 << 2;
    }
    void insertClampsItsPlace()
    {
        QFETCH(int, position);
        QFETCH(int, at);
        Fixture f;
        f.notes.add({note(1), note(2)});
        const QString key = f.notes.insert(note(3), position);
        QCOMPARE(f.notes.indexOf(key), at);
        QCOMPARE(storedTexts(f.file).at(at), note(3).text);
    }

    void aPlaceWaitsForTheNextSave()
    {
        Fixture f;
        const QString key = f.notes.add(note(1));
        QSignalSpy changed(&f.notes, &NoteCollection::noteChanged);
        const quint64 changes = f.store.database().changeCount();
        const QRectF moved(600, 900, 4000, 2000);
        f.notes.setGeometry(key, moved);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.store.database().changeCount(), changes); // nothing stored yet
        const NoteData now = *f.notes.note(key);
        QCOMPARE(QRectF(now.left, now.top, now.width, now.height), moved);
        f.notes.setGeometry(key, moved); // where it is already: nothing to announce
        QCOMPARE(changed.size(), 1);

        QVERIFY(f.notes.save());
        NoteStore again(f.file.path());
        const NoteData stored = again.load().at(0).data;
        QCOMPARE(QRectF(stored.left, stored.top, stored.width, stored.height), moved);
    }

    void severalPlacesAreStoredByOneSave()
    {
        Fixture f;
        const QStringList keys = f.notes.add({note(1), note(2), note(3)});
        QSignalSpy saved(&f.notes, &NoteCollection::saved);
        QSignalSpy changed(&f.notes, &NoteCollection::noteChanged);
        QVERIFY(f.notes.changeGeometries({{keys.at(0), QRectF(15, 30, 3000, 2000)},
                                          {QStringLiteral("99"), QRectF(1, 1, 1, 1)},
                                          {keys.at(2), QRectF(45, 60, 3000, 2000)}}));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(changed.size(), 2); // the key that is not here changes nothing
        NoteStore again(f.file.path());
        const QList<NoteEntry> stored = again.load();
        QCOMPARE(stored.at(0).data.left, 15.0);
        QCOMPARE(stored.at(1).data.left, note(2).left);
        QCOMPARE(stored.at(2).data.top, 60.0);
    }

    // A store that cannot write keeps the old notes; the new values stay in the collection and
    // the next save that the store takes writes them.
    void aRefusedSaveKeepsTheValuesForTheNextSave()
    {
        Fixture f;
        const QString key = f.notes.add(note(1));
        QSignalSpy failed(&f.notes, &NoteCollection::saveFailed);
        QSignalSpy changed(&f.notes, &NoteCollection::noteChanged);
        WriteLock lock(f.file.path());
        QVERIFY(lock.isHeld());
        NoteData edited = note(1);
        edited.text = QStringLiteral("neu");
        QVERIFY(!f.notes.change(key, edited));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
        QCOMPARE(changed.size(), 1); // the collection holds the new value all the same
        QCOMPARE(f.notes.note(key)->text, QStringLiteral("neu"));
        // A received note is not taken while the store refuses: the sender hears no "OK".
        QVERIFY(!f.notes.addReceived(note(2)));
        QCOMPARE(failed.size(), 2);
        lock.release();
        QCOMPARE(storedTexts(f.file), QStringList{note(1).text});

        QVERIFY(f.notes.save());
        QCOMPARE(storedTexts(f.file), (QStringList{QStringLiteral("neu"), note(2).text}));
    }

    // While the store cannot be written (here its folder cannot be made: a file is in its
    // place) every change stays in the collection and a note from another computer is refused,
    // so that its sender hears an error; once the folder can be made, the retry writes
    // everything without another change.
    void aStoreThatCannotBeWrittenGetsEveryChangeOnceItCan()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Tavlin"));
        {
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QString path = folder + QStringLiteral("/store.sqlite");
        NoteStore store(path);
        NoteCollection notes(store);
        notes.setRetryInterval(100);
        QSignalSpy opened(&store, &NoteStore::openFailed);
        QSignalSpy saved(&notes, &NoteCollection::saved);
        notes.load();
        QCOMPARE(opened.size(), 1);
        QVERIFY(!notes.isSavePending());

        const QString key = notes.add(note(1));
        NoteData edited = note(1);
        edited.text = QStringLiteral("geändert");
        QVERIFY(!notes.change(key, edited));
        QVERIFY(!notes.addReceived(note(2)));
        QVERIFY(notes.isSavePending());
        QCOMPARE(texts(notes), (QStringList{QStringLiteral("geändert"), note(2).text}));
        // Still refused after a few retries, and not told again.
        QTest::qWait(350);
        QVERIFY(saved.size() > 3);
        QCOMPARE(saved.last().at(0).toBool(), false);
        QCOMPARE(opened.size(), 1);

        QVERIFY(QFile::remove(folder));
        QTRY_VERIFY(!notes.isSavePending());
        QCOMPARE(saved.last().at(0).toBool(), true);
        NoteStore again(path);
        QStringList storedNow;
        for (const NoteEntry& e : again.load()) {
            storedNow.append(e.data.text);
        }
        QCOMPARE(storedNow, (QStringList{QStringLiteral("geändert"), note(2).text}));
        QCOMPARE(opened.size(), 1);
    }

    void aRetryWaitsForTheIntervalAndEndsWithTheFirstTakenSave()
    {
        Fixture f;
        f.notes.setRetryInterval(100);
        f.notes.add(note(1));
        WriteLock lock(f.file.path());
        QVERIFY(lock.isHeld());
        QVERIFY(!f.notes.insert(note(2), 0).isEmpty());
        QVERIFY(f.notes.isSavePending());
        QSignalSpy saved(&f.notes, &NoteCollection::saved);
        QTRY_VERIFY(saved.size() >= 1); // tried again with no change
        QCOMPARE(saved.last().at(0).toBool(), false);
        lock.release();
        QTRY_VERIFY(!f.notes.isSavePending());
        QCOMPARE(storedTexts(f.file), (QStringList{note(2).text, note(1).text}));
        const qsizetype tries = saved.size();
        QTest::qWait(250);
        QCOMPARE(saved.size(), tries); // nothing more to write: no more tries
    }

    // A save waits for the disk unless only places and sizes changed since the last one (a
    // window dragged): then the sync follows with the next quiet moment of the store.
    void onlyASaveOfPlacesLeavesTheSyncForLater_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("durable");
        QTest::newRow("a window moved") << QStringLiteral("move") << false;
        QTest::newRow("several windows placed") << QStringLiteral("place") << false;
        QTest::newRow("moved, then its text changed") << QStringLiteral("move and edit") << true;
        QTest::newRow("a note added") << QStringLiteral("add") << true;
        QTest::newRow("a note received") << QStringLiteral("receive") << true;
        QTest::newRow("a note deleted") << QStringLiteral("remove") << true;
        QTest::newRow("a save with nothing changed here") << QStringLiteral("save") << true;
    }
    void onlyASaveOfPlacesLeavesTheSyncForLater()
    {
        QFETCH(QString, operation);
        Fixture f;
        const QStringList keys = f.notes.add({note(1), note(2)});
        bool durable = false;
        connect(&f.notes, &NoteCollection::saved, this,
                [&] { durable = f.store.database().hasDurableCommits(); });
        const QRectF moved(700, 800, 3000, 2000);
        if (operation.startsWith(u"move")) {
            f.notes.setGeometry(keys.at(0), moved);
            if (operation == u"move and edit") {
                NoteData edited = *f.notes.note(keys.at(1));
                edited.text = QStringLiteral("neu");
                QVERIFY(f.notes.change(keys.at(1), edited));
            } else {
                QVERIFY(f.notes.save());
            }
        } else if (operation == u"place") {
            QVERIFY(f.notes.changeGeometries({{keys.at(0), moved}, {keys.at(1), moved}}));
        } else if (operation == u"add") {
            f.notes.add(note(3));
        } else if (operation == u"receive") {
            QVERIFY(f.notes.addReceived(note(3)));
        } else if (operation == u"remove") {
            QVERIFY(f.notes.remove(keys.at(0)));
        } else {
            QVERIFY(f.notes.save());
        }
        QTEST(durable, "durable");
        // Either way the store holds it.
        const NoteData first = NoteStore(f.file.path()).load().at(0).data;
        if (operation.startsWith(u"move") || operation == u"place") {
            QCOMPARE(QRectF(first.left, first.top, first.width, first.height), moved);
        }
    }

    void minimizeAllRemembersWhatItHidUntilItsUndo()
    {
        Fixture f;
        const QStringList keys = f.notes.add({note(0), note(1), note(2), note(3)});
        QVERIFY(!f.notes.isMinimizeAllPending());
        QSignalSpy tray(&f.notes, &NoteCollection::trayChanged);
        f.notes.setInTray(keys.at(0), true); // minimized on its own
        QCOMPARE(f.notes.visibleCount(), 3);
        const quint64 changes = f.store.database().changeCount();

        f.notes.minimizeAll();
        QVERIFY(f.notes.isMinimizeAllPending());
        QCOMPARE(f.notes.minimizedByAll(), keys.mid(1));
        QCOMPARE(f.notes.visibleCount(), 0);
        QCOMPARE(tray.size(), 4);
        QCOMPARE(f.store.database().changeCount(), changes); // the tray is not stored

        // One taken back by hand, one deleted: neither comes back with the undo.
        f.notes.setInTray(keys.at(1), false);
        QVERIFY(f.notes.remove(keys.at(2)));
        QCOMPARE(f.notes.minimizedByAll(), QStringList{keys.at(3)});
        QCOMPARE(f.notes.minimizedByAllCount(), 1);

        tray.clear();
        f.notes.unMinimizeAll();
        QVERIFY(!f.notes.isMinimizeAllPending());
        QCOMPARE(tray.size(), 1);
        QCOMPARE(tray.at(0).at(0).toString(), keys.at(3));
        QVERIFY(f.notes.isInTray(keys.at(0))); // minimized on its own, it stays there
        QVERIFY(!f.notes.isInTray(keys.at(3)));
        QCOMPARE(f.notes.visibleCount(), 2);
    }

    void aReceivedNoteIsStoredBeforeItIsAnnouncedAndWaitsForItsWindow()
    {
        Fixture f;
        f.notes.add(note(1));
        QStringList storedThen;
        bool arrivingThen = false;
        connect(&f.notes, &NoteCollection::noteAdded, this, [&](const QString& key) {
            storedThen = storedTexts(f.file);
            arrivingThen = f.notes.isArriving(key);
        });
        QVERIFY(f.notes.addReceived(note(2)));
        QCOMPARE(storedThen, (QStringList{note(1).text, note(2).text}));
        QVERIFY(arrivingThen);
        QVERIFY(f.notes.addReceived(note(3)));
        QVERIFY(f.notes.addReceived(note(4)));
        QCOMPARE(f.notes.arrivalCount(), 3);
        QCOMPARE(f.notes.keys(), (QStringList{QStringLiteral("1"), QStringLiteral("2"),
                                              QStringLiteral("3"), QStringLiteral("4")}));
        // One deleted before its window came gets none.
        QVERIFY(f.notes.remove(QStringLiteral("3")));
        QCOMPARE(f.notes.takeArrivals(), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
        QCOMPARE(f.notes.arrivalCount(), 0);
        QVERIFY(!f.notes.isArriving(QStringLiteral("2")));
        QVERIFY(f.notes.takeArrivals().isEmpty());
    }

    // A save after an append or a change in place writes only that note; whatever came before
    // (a note gone, one put elsewhere, a refused save, the branch written by other than a save,
    // the store told to forget what it wrote), the store holds every value of exactly the
    // collection's notes, as a new run reads them.
    void theStoreHoldsExactlyTheNotesAfterEveryChange_data()
    {
        QTest::addColumn<QStringList>("steps");
        const auto row = [](const char* name, const char* steps) {
            QTest::newRow(name) << QString::fromLatin1(steps).split(QLatin1Char(' '));
        };
        row("appended", "append append receive append");
        row("changed in place", "change:1 drag:3 change:1 shared:0 drag:4 drags:0,2");
        row("changed, appended, changed the appended", "change:2 append change:5 append drag:6");
        row("removed", "change:1 remove:0 change:0 append remove:4 change:3");
        row("removed several", "removes:0,3 change:1 append");
        row("inserted", "insert:1 change:0 append insert:0 drag:1");
        row("put elsewhere", "reorder change:0 append reorder drag:4");
        row("refused, then a change", "change:1 refused change:2");
        row("refused, then an append", "append refused append drag:0");
        row("written from outside a save", "outside change:1 outside append outside save");
        row("forgotten", "forget change:2 forget append");
    }
    void theStoreHoldsExactlyTheNotesAfterEveryChange()
    {
        QFETCH(QStringList, steps);
        Fixture f;
        QList<NoteData> start;
        for (int i = 0; i < 5; ++i) {
            start.append(note(i));
        }
        f.notes.add(start);
        int made = 10;
        const auto keyAt = [&](const QString& step) {
            return f.notes.keys().at(step.section(QLatin1Char(':'), 1).toInt());
        };
        const auto place = [&](int n) { return QRectF(15 * n, 30 * n, 2000 + n, 1500 + n); };
        const auto stored = [&] {
            NoteStore again(f.file.path());
            QList<NoteData> out;
            for (const NoteEntry& e : again.load()) {
                out.append(e.data);
            }
            return out;
        };
        const auto held = [&] {
            QList<NoteData> out;
            for (const NoteEntry& e : f.notes.noteEntries()) {
                out.append(e.data);
            }
            return out;
        };
        for (const QString& step : std::as_const(steps)) {
            const QString what = step.section(QLatin1Char(':'), 0, 0);
            const QStringList at = step.section(QLatin1Char(':'), 1).split(QLatin1Char(','));
            if (what == u"append") {
                f.notes.add(note(++made));
            } else if (what == u"receive") {
                QVERIFY(f.notes.addReceived(note(++made)));
            } else if (what == u"change") {
                NoteData changed = note(++made);
                changed.fontSize = 14;
                QVERIFY(f.notes.change(keyAt(step), changed));
            } else if (what == u"drag") {
                f.notes.setGeometry(keyAt(step), place(++made));
                QVERIFY(f.notes.save());
            } else if (what == u"drags") {
                QList<QPair<QString, QRectF>> places;
                for (const QString& i : at) {
                    places.append({f.notes.keys().at(i.toInt()), place(++made)});
                }
                QVERIFY(f.notes.changeGeometries(places));
            } else if (what == u"shared") {
                QVERIFY(f.notes.changeShared({{keyAt(step), note(++made)}}));
            } else if (what == u"remove") {
                QVERIFY(f.notes.remove(keyAt(step)));
            } else if (what == u"removes") {
                QStringList keys;
                for (const QString& i : at) {
                    keys.append(f.notes.keys().at(i.toInt()));
                }
                QVERIFY(f.notes.remove(keys));
            } else if (what == u"insert") {
                f.notes.insert(note(++made), at.first().toInt());
            } else if (what == u"reorder") {
                // The last note taken out and put first again.
                const QString last = f.notes.keys().constLast();
                const NoteData value = *f.notes.note(last);
                QVERIFY(f.notes.remove(last));
                f.notes.insert(value, 0);
            } else if (what == u"refused") {
                const QList<NoteData> before = stored();
                WriteLock lock(f.file.path());
                QVERIFY(lock.isHeld());
                NoteData changed = note(++made);
                QVERIFY(!f.notes.change(f.notes.keys().constFirst(), changed));
                lock.release();
                QCOMPARE(stored(), before);
                continue; // the next step's save writes it
            } else if (what == u"outside") {
                // Written through the same store, not by a save: the branch is not what the
                // last save left.
                const Registry reg(f.store.database());
                const QString key = QString::fromLatin1(NoteStore::ProgramKey);
                QVERIFY(reg.setValue(key + QStringLiteral("Note0\\Text"), RegType::String,
                                     QStringLiteral("fremd")));
                QVERIFY(reg.setValue(key + QStringLiteral("Note99\\Text"), RegType::String,
                                     QStringLiteral("fremd")));
                continue; // the next step's save puts it right
            } else if (what == u"forget") {
                f.store.forgetSavedBranch();
            } else if (what == u"save") {
                QVERIFY(f.notes.save());
            } else {
                QFAIL(qPrintable(step));
            }
            QVERIFY2(stored() == held(), qPrintable(step));
        }
    }

    void clearEmptiesTheCollectionOnly()
    {
        Fixture f;
        f.notes.add({note(1), note(2)});
        f.notes.minimizeAll();
        f.notes.addReceived(note(3));
        QSignalSpy reset(&f.notes, &NoteCollection::reset);
        f.notes.clear();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(f.notes.count(), 0);
        QVERIFY(!f.notes.isMinimizeAllPending());
        QCOMPARE(f.notes.arrivalCount(), 0);
        QCOMPARE(storedTexts(f.file), (QStringList{note(1).text, note(2).text, note(3).text}));
        f.notes.load();
        QCOMPARE(texts(f.notes), (QStringList{note(1).text, note(2).text, note(3).text}));
        QVERIFY(!f.notes.isInTray(QStringLiteral("0")));
    }
};

TAVLIN_CORE_TEST_MAIN(tst_NoteCollection)
#include "tst_notecollection.moc"
