// The one-shot import of the real executable (`tavlin x.tvl` with no instance running) on a real
// X server (Xvfb, openbox), whose message boxes are answered with xdotool: it writes the store as
// the running program does, keeping everything but what it adds, and two such starts at the same
// moment (the desktop starts one per file) both land, each with its own message.
// Run by scripts/test inside scripts/with-xserver, or by hand:
//   ASAN_OPTIONS=detect_leaks=0 scripts/with-xserver build/test/tests/tst_oneshot_x11
#include "exchange/exportfile.h"
#include "rescue/notetrash.h"
#include "rescue/storebackup.h"
#include "support/programhome.h"
#include "support/samplenote.h"
#include "support/storewithbook.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <memory>

namespace {

using namespace XSession;

const QString Success = QStringLiteral("Importieren erfolgreich");
const QString ProgramBranch = QStringLiteral("HKLM\\Software\\Tavlin\\1.5\\");

NoteData note(const QString& text, qint32 color, QPoint at)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("11.11.2025, 11:11:11");
    d.color = color;
    d.left = at.x() * 15.0;
    d.top = at.y() * 15.0;
    d.width = 3000;
    d.height = 1800;
    return d;
}

void dumpKey(StoreDatabase& db, qint64 id, const QString& path, QStringList& out)
{
    out << QStringLiteral("[%1]").arg(path);
    QStringList values;
    for (const QString& name : db.valueNames(id)) {
        const std::optional<StoreDatabase::Value> v = db.value(id, name);
        values << QStringLiteral("  %1 (%2) = %3")
                      .arg(name, QString::number(v ? v->type : -1),
                           v ? v->data.toString() : QString());
    }
    values.sort();
    out << values;
    for (const StoreDatabase::SubKey& sub : db.subKeys(id)) {
        dumpKey(db, sub.id, path + sub.name + u'\\', out);
    }
}

// Everything the program keeps in the store, key by key in the store's order, each key's values
// by name: its branch (notes, setting, address book) and its user key (trash, program version).
QStringList dumpStore(const QString& path)
{
    StoreDatabase db(path);
    QStringList out;
    const QList<std::pair<QString, QStringList>> keys{
        {QStringLiteral("HKLM"), {QStringLiteral("Software"), QStringLiteral("Tavlin")}},
        {QStringLiteral("HKCU"), {QStringLiteral("Software"), QStringLiteral("Tavlin")}}};
    for (const auto& [root, names] : keys) {
        if (const std::optional<qint64> id = db.findKey(root, names)) {
            dumpKey(db, *id, root + u'\\' + names.join(u'\\') + u'\\', out);
        }
    }
    return out;
}

// The dump without the note keys and their values: what an import must leave as it was.
QStringList withoutNotes(const QStringList& dump)
{
    QStringList out;
    bool inNote = false;
    for (const QString& line : dump) {
        if (line.startsWith(u'[')) {
            inNote = line.startsWith(u'[' + ProgramBranch + QStringLiteral("Note"));
        }
        if (!inNote) {
            out << line;
        }
    }
    return out;
}

// A note's sync id as the dump shows it.
const QRegularExpression SyncIdValue(QStringLiteral("^  SyncId \\(1\\) = "));

QStringList withoutSyncIdValues(QStringList dump)
{
    dump.removeIf([](const QString& line) { return SyncIdValue.match(line).hasMatch(); });
    return dump;
}

QStringList textsOf(const QList<NoteData>& notes)
{
    QStringList out;
    for (const NoteData& d : notes) {
        out << d.text;
    }
    return out;
}

} // namespace

class tst_OneShotX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramHome> m_home;

    QString file(const QString& name) const { return m_home->dir.filePath(name); }

    void start(QProcess& process, const QStringList& args)
    {
        process.setProcessEnvironment(m_home->env());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(TAVLIN_EXECUTABLE), args);
        QVERIFY(process.waitForStarted(10000));
    }

    // The normal program, started and ended in order, as at the end of a session: its last save
    // rewrites the whole branch.
    void runTheProgramOnce()
    {
        QProcess program;
        start(program, {});
        QTRY_VERIFY_WITH_TIMEOUT(!programWindows().trayIcon.isEmpty(), WindowTimeout);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(WindowTimeout));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // Answers every message box of the starts with the keyboard until they have all ended;
    // returns the captions in the order the boxes came.
    QStringList answerBoxesUntilEnded(const QList<QProcess*>& starts, int expectedBoxes)
    {
        QStringList seen;
        const auto running = [&] {
            for (QProcess* p : starts) {
                if (p->state() != QProcess::NotRunning) {
                    return true;
                }
            }
            return false;
        };
        QElapsedTimer time;
        time.start();
        while (running() && time.elapsed() < 3 * 60000) {
            QString box;
            QString caption;
            for (const QString& c : {Success, QStringLiteral("Fehler beim Importieren"),
                                     QStringLiteral("Fehler"), QStringLiteral("Tavlin")}) {
                if (!(box = windowNamed(c)).isEmpty()) {
                    caption = c;
                    break;
                }
            }
            if (box.isEmpty()) {
                QTest::qWait(100);
                continue;
            }
            seen << caption;
            activate(box);
            keys({QStringLiteral("Return")});
            [[maybe_unused]] const bool gone = QTest::qWaitFor(
                [&] { return !windowsNamed(caption).contains(box); }, WindowTimeout);
            if (seen.size() > expectedBoxes + 2) {
                break; // far more than there should be
            }
        }
        for (QProcess* p : starts) {
            p->waitForFinished(WindowTimeout);
        }
        return seen;
    }

private Q_SLOTS:
    void initTestCase() { TAVLIN_SKIP_WITHOUT_X_AND_XDOTOOL(); }

    void init()
    {
        m_home = std::make_unique<ProgramHome>(ProgramHome::Screen::X11);
        QVERIFY(m_home->dir.isValid());
    }

    void cleanup() { m_home.reset(); }

    // Over a store the program has written, with an address book, "niemandem" as the receive
    // setting, autostart on, a note in the trash and the program version: the one-shot import
    // adds its notes and leaves all else as it was, and the running program, reading and
    // rewriting the branch, writes just what the import left.
    void theOneShotImportWritesTheStoreAsTheProgramDoes()
    {
        const QList<NoteData> before{
            note(QStringLiteral("Schon da"), NoteColor::Yellow, {100, 100})};
        {
            StoreWithBook seed(m_home->storePath());
            seed.notes();
            seed.book.setEntries(
                {{QStringLiteral("buero-pc"), QStringLiteral("10.0.0.5"),
                  QStringLiteral("Kollegin")},
                 {QStringLiteral("labor"), QStringLiteral("10.0.0.6"), QString()}});
            seed.book.setReceiveFrom(ReceiveFrom::Nobody);
            seed.store.setAutostart(true);
            QVERIFY(seed.store.save(before));
            NoteTrash(seed.store.database())
                .push(note(QStringLiteral("Gelöscht"), NoteColor::Red, {300, 300}),
                      QDateTime::currentDateTimeUtc(), 0);
            QVERIFY(StoreBackup::rememberVersion(seed.store.database(),
                                                 QStringLiteral(TAVLIN_VERSION)));
        }
        runTheProgramOnce();
        const QStringList written = dumpStore(m_home->storePath());
        QVERIFY(written.contains(QStringLiteral("  ReceiveFrom (4) = 2")));

        const QList<NoteData> imported{
            note(QStringLiteral("Öl prüfen"), NoteColor::Green, {400, 200}),
            note(QStringLiteral("Straße fegen"), NoteColor::Blue, {600, 200})};
        QCOMPARE(writeExportFile(file(QStringLiteral("neu.tvl")), imported).status,
                 ExportFileWriting::Status::Written);
        QProcess oneShot;
        start(oneShot, {file(QStringLiteral("neu.tvl"))});
        QCOMPARE(answerBoxesUntilEnded({&oneShot}, 1), QStringList{Success});
        QCOMPARE(oneShot.exitStatus(), QProcess::NormalExit);
        QCOMPARE(oneShot.exitCode(), 0);

        const QStringList afterImport = dumpStore(m_home->storePath());
        QCOMPARE(withoutNotes(afterImport), withoutNotes(written));
        // The notes that were there keep the sync ids the program gave them; the imported ones
        // get theirs when the program takes them in.
        const QList<NoteData> stored = storedNotes(*m_home);
        QCOMPARE(withoutSyncIds(stored), before + imported);
        for (qsizetype i = 0; i < stored.size(); ++i) {
            QCOMPARE(stored.at(i).syncId.isEmpty(), i >= before.size());
        }
        // The running program, loading and writing the branch anew, keeps it as it is but for
        // those ids.
        runTheProgramOnce();
        const QStringList rewritten = dumpStore(m_home->storePath());
        QCOMPARE(withoutSyncIdValues(rewritten), withoutSyncIdValues(afterImport));
        QCOMPARE(rewritten.filter(SyncIdValue).size(), stored.size());
        const QList<NoteData> taken = storedNotes(*m_home);
        for (qsizetype i = 0; i < before.size(); ++i) {
            QCOMPARE(taken.at(i).syncId, stored.at(i).syncId);
        }
    }

    // Two files opened at once while no instance runs: the second start finds the first one's
    // lock, waits for it to end and imports its own file then. Both files land, each with its
    // message.
    void twoOneShotImportsAtOnceBothLand()
    {
        const NoteData before = note(QStringLiteral("Schon da"), NoteColor::Yellow, {100, 100});
        QVERIFY(NoteStore(m_home->storePath()).save({before}));
        const QList<NoteData> a{note(QStringLiteral("Aus A"), NoteColor::Green, {300, 200})};
        const QList<NoteData> b{note(QStringLiteral("Aus B, eins"), NoteColor::Blue, {500, 200}),
                                note(QStringLiteral("Aus B, zwei"), NoteColor::Red, {700, 200})};
        QCOMPARE(writeExportFile(file(QStringLiteral("a.tvl")), a).status,
                 ExportFileWriting::Status::Written);
        QCOMPARE(writeExportFile(file(QStringLiteral("b.tvl")), b).status,
                 ExportFileWriting::Status::Written);

        QProcess first;
        QProcess second;
        start(first, {file(QStringLiteral("a.tvl"))});
        start(second, {file(QStringLiteral("b.tvl"))});
        QCOMPARE(answerBoxesUntilEnded({&first, &second}, 2), (QStringList{Success, Success}));
        for (QProcess* p : {&first, &second}) {
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        const QStringList stored = textsOf(storedNotes(*m_home));
        const QStringList aThenB = QStringList{before.text} + textsOf(a) + textsOf(b);
        const QStringList bThenA = QStringList{before.text} + textsOf(b) + textsOf(a);
        QVERIFY2(stored == aThenB || stored == bThenA,
                 qPrintable(stored.join(QStringLiteral(", "))));
    }

    // `tavlin [print]` with a missing and a damaged file: each is told, in order, and then the
    // print command runs on what could be read (here on a system without printers: its one
    // question, answered No, ends the run).
    void thePrintRunTellsTheFilesItCouldNotRead()
    {
        const QList<NoteData> two{note(QStringLiteral("eins"), NoteColor::Green, {300, 200}),
                                  note(QStringLiteral("zwei"), NoteColor::Blue, {500, 200})};
        QCOMPARE(writeExportFile(file(QStringLiteral("ganz.tvl")), two).status,
                 ExportFileWriting::Status::Written);
        const QByteArray whole = fileBytes(file(QStringLiteral("ganz.tvl")));
        QVERIFY(writeFileBytes(file(QStringLiteral("kaputt.tvl")), whole.left(whole.size() - 9)));
        QProcess run;
        QProcessEnvironment env = m_home->env();
        // No print server: no printer, whatever this machine has.
        env.insert(QStringLiteral("CUPS_SERVER"), file(QStringLiteral("kein-cups.sock")));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QStringLiteral(TAVLIN_EXECUTABLE),
                  {QStringLiteral("[print]"), file(QStringLiteral("fehlt.tvl")),
                   file(QStringLiteral("kaputt.tvl"))});
        QVERIFY(run.waitForStarted(10000));
        const QStringList captions{
            QStringLiteral("Fehler beim Importieren"), QStringLiteral("Datei beschädigt"),
            QStringLiteral("Keine installierten Drucker"), QStringLiteral("Drucken")};
        QStringList seen;
        QElapsedTimer time;
        time.start();
        while (run.state() != QProcess::NotRunning && time.elapsed() < 60000 && seen.size() < 6) {
            QString box;
            QString caption;
            for (const QString& c : captions) {
                if (!(box = windowNamed(c)).isEmpty()) {
                    caption = c;
                    break;
                }
            }
            if (box.isEmpty()) {
                QTest::qWait(100);
                continue;
            }
            seen << caption;
            activate(box);
            // Escape: No to the question, cancel in the print dialog; Return for the messages.
            keys({caption == captions[2] || caption == captions[3] ? QStringLiteral("Escape")
                                                                   : QStringLiteral("Return")});
            [[maybe_unused]] const bool gone = QTest::qWaitFor(
                [&] { return !windowsNamed(caption).contains(box); }, WindowTimeout);
        }
        QVERIFY(run.state() == QProcess::NotRunning || run.waitForFinished(WindowTimeout));
        QCOMPARE(seen, captions.mid(0, 3));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
    }
};

TAVLIN_X11_TEST_MAIN(tst_OneShotX11)
#include "tst_oneshot_x11.moc"
