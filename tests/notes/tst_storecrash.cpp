// Kills a process in the middle of saving, many times, and checks that the store always holds
// one whole set of notes: the old one or the new one.
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notes/storedatabase.h"
#include "notewindow/frmnote.h"
#include "support/testenv.h"

#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>

namespace {

constexpr int SetASize = 40;
constexpr int SetBSize = 55;

void fillSet(char set)
{
    UnloadAllNotes();
    const int n = set == 'A' ? SetASize : SetBSize;
    for (int i = 0; i < n; ++i) {
        auto* note = new frmNote;
        NoteData d;
        d.text = QStringLiteral("%1-%2 ").arg(QLatin1Char(set)).arg(i) + QString(300, u'ä');
        d.color = NoteColor::Palette[i % 4];
        d.left = i;
        note->fromData(d);
        AddNewNote(note);
    }
}

// The child: saves set A and set B in turn until it is killed.
int saveLoop(const QString& storePath)
{
    StoreDatabase::setPath(storePath);
    fillSet('A');
    SaveNotes();
    std::puts("ready");
    std::fflush(stdout);
    for (unsigned round = 0;; ++round) {
        fillSet(round % 2 ? 'A' : 'B');
        SaveNotes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

class tst_StoreCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLeavesOldOrNewSetWhole()
    {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("store.sqlite"));
        int sawA = 0;
        int sawB = 0;
        for (int round = 0; round < 40; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QStringLiteral("--save-loop"), store});
            child.start();
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(30000));
            QVERIFY(child.readAll().contains("ready"));
            // Let it run into the middle of some save, then kill it without warning.
            QTest::qWait(5 + QRandomGenerator::global()->bounded(60));
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(30000));

            ResetNoteState();
            StoreDatabase::setPath(store);
            FakeMessageBox boxes; // a damaged store would show a box
            LoadNotes();
            QCOMPARE(boxes.shown.size(), 0);
            const int n = CountNotes();
            QVERIFY2(n == SetASize || n == SetBSize, qPrintable(QString::number(n)));
            const QChar set = n == SetASize ? u'A' : u'B';
            (set == u'A' ? sawA : sawB)++;
            for (int i = 0; i < n; ++i) {
                const frmNote* note = GetNotes().At(i);
                QVERIFY(note->Text().startsWith(QStringLiteral("%1-%2 ").arg(set).arg(i)));
                QCOMPARE(note->Text().size(),
                         QStringLiteral("%1-%2 ").arg(set).arg(i).size() + 300);
                QCOMPARE(note->Left(), double(i));
            }
            StoreDatabase::close();
        }
        qInfo("old set found %d times, new set %d times", sawA, sawB);
    }
};

int main(int argc, char** argv)
{
    TestEnv::isolateUserFolders();
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--save-loop") == 0) {
        return saveLoop(QString::fromLocal8Bit(argv[2]));
    }
    tst_StoreCrash tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_storecrash.moc"
