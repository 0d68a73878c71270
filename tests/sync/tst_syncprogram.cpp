// Two runs of the real program, each with a home of its own, kept in step through a folder that
// TAVLIN_SYNC_TARGET names (the folder a sync tool would carry between two computers) and through
// a real WebDAV server (Apache with mod_dav, Basic authentication and TLS, the password in a
// private keyring): a note made on one appears on the other, and a kill -9 in the middle of a
// first sync of 1000 notes loses none and doubles none.
#include "notes/notestore.h"
#include "platform/cp1252.h"
#include "support/privatekeyring.h"
#include "support/programhome.h"
#include "support/testenv.h"
#include "support/webdavserver.h"
#include "sync/syncpassword.h"
#include "sync/syncstate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <memory>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A run of the program with its home, keeping in step with `folder`.
struct Run {
    ProgramHome home;
    QProcess process;

    // The session bus with the keyring, for a WebDAV target; none for a folder (which needs no
    // password).
    QByteArray bus;
    QString user;

    void start(const QString& target)
    {
        QProcessEnvironment env = home.env();
        env.insert(QStringLiteral("TAVLIN_SYNC_TARGET"), target);
        env.remove(QStringLiteral("TAVLIN_SYNC_USER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        if (!user.isEmpty()) {
            env.insert(QStringLiteral("TAVLIN_SYNC_USER"), user);
        }
        if (!bus.isEmpty()) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(bus));
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TAVLIN_EXECUTABLE));
    }
    bool end()
    {
        if (process.state() == QProcess::NotRunning) {
            return true;
        }
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    void killHard()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(30000);
    }
    ~Run()
    {
        if (process.state() != QProcess::NotRunning) {
            killHard();
        }
    }
};

QStringList noteFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

QStringList sorted(QStringList texts)
{
    texts.sort();
    return texts;
}

QStringList textsOf(const QList<NoteData>& notes)
{
    QStringList texts;
    for (const NoteData& n : notes) {
        texts.append(n.text);
    }
    texts.sort();
    return texts;
}

NoteData note(const QString& text, int i = 0)
{
    NoteData d;
    d.text = text;
    d.color = NoteColor::Palette[i % 4];
    d.creationTime = QStringLiteral("31.12.2026, 16:06:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    d.left = 1500 + 15 * (i % 50);
    d.top = 900 + 15 * (i % 40);
    d.width = 3000;
    d.height = 2400;
    return d;
}

// Sends a note to a running program over the note protocol, as another computer would.
bool sendNote(quint16 port, const QString& text)
{
    QTcpSocket socket;
    QByteArray buffer;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (readCrLfLine(socket, buffer, 20000).isEmpty()) {
        return false;
    }
    for (const QString& command : {QStringLiteral("NOTE_NEW"), QStringLiteral("NOTE_TEXT ") + text,
                                   QStringLiteral("NOTE_FINISHED"), QStringLiteral("QUIT")}) {
        socket.write(Cp1252::encode(command) + "\r\n");
        if (readCrLfLine(socket, buffer, 20000) != "OK") {
            return false;
        }
    }
    return true;
}

} // namespace

class tst_SyncProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A note of each side reaches the other through the folder, each stored once; its file is
    // the documented JSON. A note that comes to one while both run travels too (the other's
    // next pass, within a minute).
    void twoProgramsKeepTheirNotesInStep()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        Run a;
        Run b;
        const QString fromA = QStringLiteral("Von A – Grüße 😀");
        const QString fromB = QStringLiteral("Von B: Zahnarzt am Dienstag");
        QVERIFY(NoteStore(a.home.storePath()).save({note(fromA, 1)}));
        QVERIFY(NoteStore(b.home.storePath()).save({note(fromB, 2)}));

        a.start(folder.path());
        QVERIFY(a.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(noteFiles(folder.path()).size(), 1, 30000);
        const QString file = folder.filePath(noteFiles(folder.path()).first());
        const QJsonObject json = QJsonDocument::fromJson(fileBytes(file)).object();
        QCOMPARE(json.value("format").toString(), QStringLiteral("tavlin-note"));
        QCOMPARE(json.value("text").toString(), fromA);
        QCOMPARE(json.value("id").toString() + QStringLiteral(".json"), QFileInfo(file).fileName());

        b.home.port = QString::number(freePort());
        b.start(folder.path());
        QVERIFY(b.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(noteFiles(folder.path()).size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(storedNotes(b.home)), sorted({fromA, fromB}), 30000);

        // While both run: a note received by B goes to A at A's next pass.
        const QString received = QStringLiteral("Unterwegs empfangen");
        QVERIFY(sendNote(b.home.port.toUShort(), received));
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(storedNotes(a.home)), sorted({fromA, fromB, received}),
                                  90000);
        QVERIFY(a.end());
        QVERIFY(b.end());
        QCOMPARE(noteFiles(folder.path()).size(), 3);
        QCOMPARE(textsOf(storedNotes(a.home)), sorted({fromA, fromB, received}));
        QCOMPARE(textsOf(storedNotes(b.home)), sorted({fromA, fromB, received}));
        // A's own note kept its place there; the one that came in has a place of its own.
        for (const NoteData& n : storedNotes(a.home)) {
            if (n.text == fromA) {
                QCOMPARE(n.left, note(fromA, 1).left);
                QCOMPARE(n.top, note(fromA, 1).top);
            }
        }
    }

    // The program is killed while its first pass writes 1000 notes into the folder, and while
    // the other program takes them in; started again, each has every note once, and the folder
    // holds one file per note.
    void aKillDuringTheFirstSyncLosesNothingAndDoublesNothing()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QList<NoteData> many;
        QStringList texts;
        for (int i = 0; i < 1000; ++i) {
            many.append(note(QStringLiteral("Notiz %1 – ä€😀").arg(i, 4, 10, QLatin1Char('0')), i));
            texts.append(many.last().text);
        }
        texts.sort();

        auto a = std::make_unique<Run>();
        QVERIFY(NoteStore(a->home.storePath()).save(many));
        a->start(folder.path());
        QVERIFY(a->process.waitForStarted());
        // Killed as soon as the first files are there.
        QVERIFY(QTest::qWaitFor([&] { return !noteFiles(folder.path()).isEmpty(); }, 60000));
        a->killHard();
        const qsizetype written = noteFiles(folder.path()).size();
        if (written == many.size()) {
            qInfo("the first pass had written every file before the kill came");
        }
        QCOMPARE(textsOf(storedNotes(a->home)), texts);

        // Again: the rest goes out, nothing twice.
        a->start(folder.path());
        QVERIFY(a->process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(noteFiles(folder.path()).size(), many.size(), 60000);

        Run b;
        b.home.port = QString::number(freePort());
        b.start(folder.path());
        QVERIFY(b.process.waitForStarted());
        // Killed at its first save of notes from the folder at the latest.
        QVERIFY(QTest::qWaitFor([&] { return !storedNotes(b.home).isEmpty(); }, 60000));
        b.killHard();
        b.start(folder.path());
        QVERIFY(b.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(storedNotes(b.home).size(), many.size(), 60000);
        // A further pass of each (a restart starts one) changes nothing.
        QVERIFY(a->end());
        a->start(folder.path());
        QVERIFY(a->process.waitForStarted());
        QTest::qWait(5000);
        QVERIFY(a->end());
        QVERIFY(b.end());
        QCOMPARE(textsOf(storedNotes(b.home)), texts);
        QCOMPARE(textsOf(storedNotes(a->home)), texts);
        QCOMPARE(noteFiles(folder.path()).size(), many.size());
        // One file per note: no two files hold the same note.
        QSet<QString> inFiles;
        for (const QString& name : noteFiles(folder.path())) {
            inFiles.insert(QJsonDocument::fromJson(fileBytes(folder.filePath(name)))
                               .object()
                               .value("text")
                               .toString());
        }
        QCOMPARE(inFiles.size(), many.size());
    }

    // The same through Apache over HTTPS: the password comes from the desktop's keyring (put
    // there beforehand, as the dialog does), the server's own certificate was accepted before
    // (its fingerprint is in the store), and no question stops either program.
    void twoProgramsKeepTheirNotesInStepThroughWebDav()
    {
        if (const QString missing = WebDavServer::missingReason(); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        if (const QString missing = PrivateKeyring::keyringMissingReason(); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        WebDavServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        PrivateKeyring secrets;
        QVERIFY2(secrets.startBus(&error), qPrintable(error));
        QVERIFY2(secrets.startKeyring(&error), qPrintable(error));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("DBUS_SESSION_BUS_ADDRESS", secrets.busAddress());
        const QString target = server.url().toString();
        bool stored = false;
        const QDeadlineTimer deadline(20000);
        while (!stored && !deadline.hasExpired() && secrets.keyringRuns()) {
            SyncPasswords passwords;
            std::optional<SyncPasswords::Kept> kept;
            passwords.write(target, server.user(), server.password(),
                            [&](SyncPasswords::Kept k) { kept = k; });
            QVERIFY(QTest::qWaitFor([&] { return kept.has_value(); }, 10000));
            stored = *kept == SyncPasswords::Kept::SecretStore;
            if (!stored) {
                QTest::qWait(200);
            }
        }
        if (!stored) {
            QSKIP(qPrintable(QStringLiteral("gnome-keyring-daemon did not come up here: ") +
                             secrets.keyringOutput()));
        }

        Run a;
        Run b;
        const QString fromA = QStringLiteral("Über WebDAV von A – ✓");
        const QString fromB = QStringLiteral("Von B 🦊");
        for (auto [run, text] : {std::pair{&a, fromA}, std::pair{&b, fromB}}) {
            NoteStore store(run->home.storePath());
            QVERIFY(store.save({note(text, 3)}));
            QVERIFY(SyncState(store.database()).setTrustedCertificates({server.fingerprint()}));
            run->bus = secrets.busAddress();
            run->user = server.user();
        }
        const QString onServer = server.folderPath();
        a.start(target);
        QVERIFY(a.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(noteFiles(onServer).size(), 1, 30000);
        b.start(target);
        QVERIFY(b.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(noteFiles(onServer).size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(storedNotes(b.home)), sorted({fromA, fromB}), 30000);
        QVERIFY(b.end());
        // A's next start takes B's note in.
        QVERIFY(a.end());
        a.start(target);
        QVERIFY(a.process.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(textsOf(storedNotes(a.home)), sorted({fromA, fromB}), 30000);
        QVERIFY(a.end());
        QCOMPARE(noteFiles(onServer).size(), 2);
    }
};

TAVLIN_TEST_MAIN(tst_SyncProgram)
#include "tst_syncprogram.moc"
