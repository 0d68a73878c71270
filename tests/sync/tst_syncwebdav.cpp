// Two computers, each with its own store, keeping their notes in step through the same folder of
// a real Apache httpd with mod_dav (HTTPS, Basic authentication): what one does arrives at the
// other, nothing is lost when both change a note or a pass is cut off, and the server's troubles
// are reported, never taken for deletions.
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "rescue/notetrash.h"
#include "support/coretestenv.h"
#include "support/samplenote.h"
#include "support/webdavserver.h"
#include "sync/syncengine.h"
#include "sync/webdavtarget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

const QString conflictLine = QStringLiteral("Konflikt beim Abgleich");

QString kindName(SyncFailure::Kind kind)
{
    return QString::number(static_cast<int>(kind));
}

// One computer: a store file in a temporary folder of its own, its notes, its trash and an
// engine keeping them in step with a folder of the server. Passes run only when the test asks.
struct Computer {
    Computer(const WebDavServer& server, const QString& folder, const QString& password = QString())
        : m_server(server), m_folder(folder), m_password(password)
    {
        notes.load();
        makeEngine();
    }

    // A new engine (as after a restart of the program); its first sync() starts it.
    void makeEngine()
    {
        m_started = false;
        engine.reset();
        engine = std::make_unique<SyncEngine>(notes, trash, store.database());
        engine->setChangeDelay(3600000);
        engine->setInterval(3600000);
        engine->setRetryDelay(3600000);
        auto target =
            std::make_unique<WebDavTarget>(m_server.url(m_folder), m_server.user(),
                                           m_password.isNull() ? m_server.password() : m_password);
        target->setTrustedFingerprints({m_server.fingerprint()});
        engine->setTarget(std::move(target));
    }

    // One whole pass (and any the engine asks for right after it); whether the last succeeded.
    bool sync(int timeoutMs = 60000)
    {
        QSignalSpy finished(engine.get(), &SyncEngine::passFinished);
        if (!m_started) {
            m_started = true;
            engine->start();
        } else {
            engine->syncNow();
        }
        if (!QTest::qWaitFor(
                [&] {
                    return !finished.isEmpty() && engine->state() != SyncEngine::State::Syncing;
                },
                timeoutMs)) {
            qWarning("no pass ended within %d ms", timeoutMs);
            return false;
        }
        return finished.constLast().constFirst().toBool();
    }

    QStringList texts() const
    {
        QStringList all;
        for (const NoteEntry& entry : notes.noteEntries()) {
            all.append(entry.data.text);
        }
        all.sort();
        return all;
    }
    std::optional<NoteEntry> withText(const QString& text) const
    {
        for (const NoteEntry& entry : notes.noteEntries()) {
            if (entry.data.text == text) {
                return entry;
            }
        }
        return std::nullopt;
    }
    // What the user does to delete a note: into the trash, out of the collection.
    void deleteNote(const QString& key)
    {
        const int position = notes.indexOf(key);
        QVERIFY(trash.push(*notes.note(key), QDateTime::currentDateTimeUtc(), position));
        QVERIFY(notes.remove(key));
        QVERIFY(notes.save());
    }

    const WebDavServer& m_server;
    QString m_folder;
    QString m_password;
    bool m_started = false;
    TempStoreFile file;
    NoteStore store{file.path()};
    NoteCollection notes{store};
    NoteTrash trash{store.database()};
    std::unique_ptr<SyncEngine> engine;
};

} // namespace

class TestSyncWebDav : public QObject {
    Q_OBJECT

private:
    WebDavServer m_server;
    int m_folderCount = 0;
    QString m_folder;

    QStringList serverFiles() const
    {
        QStringList files = QDir(m_server.folderPath(m_folder)).entryList(QDir::Files);
        files.sort();
        return files;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString missing = WebDavServer::missingReason(); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    void init()
    {
        if (!m_server.isRunning()) {
            QString error;
            QVERIFY2(m_server.start(&error), qPrintable(error));
        }
        m_folder = QStringLiteral("s%1").arg(QString::number(++m_folderCount));
        QVERIFY(m_server.makeFolder(m_folder));
    }

    void aNoteMadeOnOneAppearsOnTheOther()
    {
        Computer a(m_server, m_folder);
        Computer b(m_server, m_folder);
        NoteData note = sampleNote(7, QStringLiteral("Einkaufen: Milch, Brot\nÄpfel 🍎"));
        const QString key = a.notes.add(note);
        QVERIFY(a.notes.save());
        QVERIFY(a.sync());
        const QString syncId = a.notes.note(key)->syncId;
        QVERIFY(!syncId.isEmpty());
        QCOMPARE(serverFiles(), QStringList{syncId + QStringLiteral(".json")});

        QVERIFY(b.sync());
        QCOMPARE(b.notes.count(), 1);
        const NoteData arrived = b.notes.noteEntries().constFirst().data;
        QCOMPARE(arrived.syncId, syncId);
        QCOMPARE(arrived.text, note.text);
        QCOMPARE(arrived.color, note.color);
        QCOMPARE(arrived.fontSize, note.fontSize);
        QCOMPARE(arrived.bold, note.bold);
        QCOMPARE(arrived.italic, note.italic);
        QCOMPARE(arrived.underlined, note.underlined);
        QCOMPARE(arrived.alignment, note.alignment);
        QCOMPARE(arrived.foreground, note.foreground);
        QCOMPARE(arrived.creationTime, note.creationTime);
        // A second pass on either side changes nothing.
        QVERIFY(a.sync());
        QVERIFY(b.sync());
        QCOMPARE(a.notes.count(), 1);
        QCOMPARE(b.notes.count(), 1);
        QCOMPARE(serverFiles().size(), 1);
    }

    void editDeleteAndRestoreTravel()
    {
        Computer a(m_server, m_folder);
        Computer b(m_server, m_folder);
        const QString keyA = a.notes.add(sampleNote(1, QStringLiteral("Entwurf")));
        QVERIFY(a.notes.save());
        QVERIFY(a.sync());
        QVERIFY(b.sync());
        QCOMPARE(b.texts(), QStringList{QStringLiteral("Entwurf")});
        // Apache's ETag of a file written within the last second is weak; a change right after
        // the first pass must still get through (by the next pass at the latest).
        NoteData edited = *a.notes.note(keyA);
        edited.text = QStringLiteral("Fertig");
        edited.bold = !edited.bold;
        QVERIFY(a.notes.change(keyA, edited));
        QVERIFY(a.notes.save());
        QVERIFY(QTest::qWaitFor(
            [&] {
                a.sync();
                b.sync();
                return b.texts() == QStringList{QStringLiteral("Fertig")};
            },
            15000));
        QCOMPARE(b.withText(QStringLiteral("Fertig"))->data.bold, edited.bold);

        // Deleted on B: gone from the server, into A's trash.
        b.deleteNote(b.withText(QStringLiteral("Fertig"))->key);
        QVERIFY(QTest::qWaitFor(
            [&] {
                b.sync();
                return serverFiles().isEmpty();
            },
            15000));
        QVERIFY(a.sync());
        QCOMPARE(a.notes.count(), 0);
        QCOMPARE(a.trash.count(), 1);
        QCOMPARE(a.trash.peek()->note.text, QStringLiteral("Fertig"));

        // Brought back on A: on the server and on B again, one note each.
        const auto restored = a.trash.pop();
        QVERIFY(restored);
        a.notes.add(restored->note);
        QVERIFY(a.notes.save());
        QVERIFY(a.sync());
        QVERIFY(b.sync());
        QCOMPARE(serverFiles().size(), 1);
        QCOMPARE(a.texts(), QStringList{QStringLiteral("Fertig")});
        QCOMPARE(b.texts(), QStringList{QStringLiteral("Fertig")});
    }

    void bothChangedWhileApart()
    {
        Computer a(m_server, m_folder);
        Computer b(m_server, m_folder);
        const QString keyA = a.notes.add(sampleNote(2, QStringLiteral("Termin")));
        QVERIFY(a.notes.save());
        QVERIFY(a.sync());
        QVERIFY(b.sync());
        QTest::qWait(1100); // the listed ETags are strong now

        NoteData onA = *a.notes.note(keyA);
        onA.text = QStringLiteral("Termin am Montag");
        QVERIFY(a.notes.change(keyA, onA));
        QVERIFY(a.notes.save());
        const QString keyB = b.notes.keys().constFirst();
        NoteData onB = *b.notes.note(keyB);
        onB.text = QStringLiteral("Termin am Dienstag");
        QVERIFY(b.notes.change(keyB, onB));
        QVERIFY(b.notes.save());

        QSignalSpy conflicts(b.engine.get(), &SyncEngine::conflictKept);
        QVERIFY(a.sync());
        QVERIFY(b.sync());
        QCOMPARE(conflicts.size(), 1);

        // Both versions end up on both computers, the other one marked so the user sees it (a
        // write on a file written within the last second waits for the next pass).
        const auto bothKept = [&](const Computer& c) {
            const QStringList texts = c.texts();
            return texts.size() == 2 && texts.filter(QStringLiteral("Montag")).size() == 1 &&
                   texts.filter(QStringLiteral("Dienstag")).size() == 1 &&
                   texts.filter(conflictLine).size() == 1;
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                a.sync();
                b.sync();
                return bothKept(a) && bothKept(b);
            },
            20000));
        QVERIFY2(bothKept(a), qPrintable(a.texts().join(QLatin1Char('|'))));
        QVERIFY2(bothKept(b), qPrintable(b.texts().join(QLatin1Char('|'))));
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(b.notes.note(keyB)->text, QStringLiteral("Termin am Dienstag"));
        QCOMPARE(serverFiles().size(), 2);
    }

    void serverStoppedAndStartedAgain()
    {
        Computer a(m_server, m_folder);
        Computer b(m_server, m_folder);
        QVERIFY(a.sync());
        m_server.stop();
        a.notes.add(sampleNote(3, QStringLiteral("Während der Server schläft")));
        QVERIFY(a.notes.save());
        QSignalSpy failures(a.engine.get(), &SyncEngine::failed);
        QVERIFY(!a.sync());
        QVERIFY(!a.sync());
        QCOMPARE(a.engine->state(), SyncEngine::State::Failing);
        QVERIFY2(a.engine->lastFailure().kind == SyncFailure::Kind::Offline,
                 qPrintable(a.engine->lastFailure().detail));
        QCOMPARE(failures.size(), 1); // told once, not per attempt
        QCOMPARE(a.notes.count(), 1);

        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY(a.sync());
        QCOMPARE(a.engine->state(), SyncEngine::State::Idle);
        QVERIFY(a.engine->lastSuccess().isValid());
        QVERIFY(b.sync());
        QCOMPARE(b.texts(), QStringList{QStringLiteral("Während der Server schläft")});
    }

    void wrongPassword()
    {
        Computer a(m_server, m_folder);
        a.notes.add(sampleNote(4, QStringLiteral("Liegt schon oben")));
        QVERIFY(a.notes.save());
        QVERIFY(a.sync());

        Computer b(m_server, m_folder, QStringLiteral("falsch"));
        b.notes.add(sampleNote(5, QStringLiteral("Nur hier")));
        QVERIFY(b.notes.save());
        QSignalSpy failures(b.engine.get(), &SyncEngine::failed);
        const qsizetype before = m_server.answeredRequests().size();
        QVERIFY(!b.sync());
        QVERIFY(!b.sync());
        QVERIFY2(b.engine->lastFailure().kind == SyncFailure::Kind::Authentication,
                 qPrintable(kindName(b.engine->lastFailure().kind)));
        QCOMPARE(failures.size(), 1);
        // Each pass stops at its listing: a couple of requests, never a loop of them.
        QVERIFY(m_server.answeredRequests().size() - before <= 4);
        QCOMPARE(b.texts(), QStringList{QStringLiteral("Nur hier")});
        QCOMPARE(serverFiles().size(), 1);
    }

    // A file on the server that is not a note (another program's, or a note file damaged) is
    // named once and left alone; it is never taken for a deleted note.
    void foreignAndUnreadableFiles()
    {
        Computer a(m_server, m_folder);
        const QString key = a.notes.add(sampleNote(6, QStringLiteral("Bleibt")));
        QVERIFY(a.notes.save());
        QVERIFY(a.sync());
        const QString ownFile = a.notes.note(key)->syncId + QStringLiteral(".json");

        QVERIFY(m_server.writeFile(m_folder, QStringLiteral("liesmich.txt"), "kein JSON"));
        QVERIFY(m_server.writeFile(m_folder,
                                   QStringLiteral("0b9e7c52-6f0a-4d2e-9f51-3c7d1e2a4b60.json"),
                                   "{\"format\": \"tavlin-note\", \"version\": 1, "));
        QTest::qWait(1100);
        QVERIFY(m_server.writeFile(m_folder, ownFile, "\xff\xfe kaputt"));

        QSignalSpy unreadable(a.engine.get(), &SyncEngine::unreadableFile);
        QVERIFY(a.sync());
        QVERIFY(a.sync());
        QStringList named;
        for (const QList<QVariant>& args : unreadable) {
            named.append(args.constFirst().toString());
        }
        QVERIFY2(named.contains(QStringLiteral("0b9e7c52-6f0a-4d2e-9f51-3c7d1e2a4b60.json")),
                 qPrintable(named.join(QLatin1Char(','))));
        QCOMPARE(named.removeDuplicates(), 0); // once each
        QCOMPARE(a.texts(), QStringList{QStringLiteral("Bleibt")});
        QCOMPARE(a.trash.count(), 0);
        QVERIFY(serverFiles().contains(QStringLiteral("liesmich.txt")));
        QVERIFY(
            serverFiles().contains(QStringLiteral("0b9e7c52-6f0a-4d2e-9f51-3c7d1e2a4b60.json")));

        // A new computer takes the readable notes only and leaves the rest.
        Computer b(m_server, m_folder);
        QVERIFY(b.sync());
        QVERIFY(!b.texts().contains(QStringLiteral("kein JSON")));
        QVERIFY(serverFiles().contains(QStringLiteral("liesmich.txt")));
    }

    // The first pass of 1000 notes is cut off (the engine and its target destroyed in the
    // middle, as by a kill); a new engine's pass then ends with every note once on the server
    // and once on each computer.
    void cutOffFirstPassOfManyNotes()
    {
        const int count = 1000;
        Computer a(m_server, m_folder);
        QList<NoteData> many;
        for (int i = 0; i < count; ++i) {
            many.append(sampleNote(i, QStringLiteral("Notiz Nummer %1").arg(QString::number(i))));
        }
        a.notes.add(many);
        QVERIFY(a.notes.save());

        a.engine->start();
        QVERIFY(QTest::qWaitFor([&] { return serverFiles().size() >= count / 5; }, 60000));
        a.engine.reset();
        const qsizetype written = serverFiles().size();
        QVERIFY2(written < count, "the pass was not cut off in the middle");

        a.makeEngine();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(a.sync(120000));
        qInfo("the pass after the cut (%lld of %d notes on the server) took %lld ms",
              static_cast<long long>(written), count, static_cast<long long>(clock.elapsed()));
        QCOMPARE(serverFiles().size(), count);
        QCOMPARE(a.notes.count(), count);

        Computer b(m_server, m_folder);
        clock.restart();
        QVERIFY(b.sync(120000));
        qInfo("the first pass of %d notes arriving took %lld ms", count,
              static_cast<long long>(clock.elapsed()));
        QCOMPARE(b.notes.count(), count);
        const QStringList texts = b.texts();
        QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()).size(), count);
        QCOMPARE(b.texts(), a.texts());
        // And nothing more comes of another pass on each side.
        QVERIFY(a.sync());
        QVERIFY(b.sync());
        QCOMPARE(a.notes.count(), count);
        QCOMPARE(b.notes.count(), count);
        QCOMPARE(serverFiles().size(), count);
    }

    void firstPassOfManyNotes()
    {
        const int count = 1000;
        Computer a(m_server, m_folder);
        QList<NoteData> many;
        for (int i = 0; i < count; ++i) {
            many.append(sampleNote(i, QStringLiteral("Zettel %1").arg(QString::number(i))));
        }
        a.notes.add(many);
        QVERIFY(a.notes.save());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(a.sync(120000));
        qInfo("the first pass of %d new notes took %lld ms", count,
              static_cast<long long>(clock.elapsed()));
        QCOMPARE(serverFiles().size(), count);
    }
};

TAVLIN_CORE_TEST_MAIN(TestSyncWebDav)
#include "tst_syncwebdav.moc"
