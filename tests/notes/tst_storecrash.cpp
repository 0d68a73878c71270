// Kills a process in the middle of saving, many times, and checks that the store always holds
// one whole set of notes: the old one or the new one.
#include "notes/notestore.h"
#include "support/coretestenv.h"
#include "support/saveloop.h"

#include <QSignalSpy>
#include <memory>

namespace {

using SaveLoop::noteSet;
using SaveLoop::SetASize;
using SaveLoop::SetBSize;

} // namespace

class tst_StoreCrash : public QObject {
    Q_OBJECT

public:
    tst_StoreCrash()
    {
        // The same program is the saving child: it saves until it is killed.
        SaveLoop::runIfChild([](const QString& storePath) -> SaveLoop::SaveSet {
            auto store = std::make_shared<NoteStore>(storePath);
            return [store](char set) { store->save(noteSet(set)); };
        });
    }

private Q_SLOTS:
    void killedSaveLeavesOldOrNewSetWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        int sawA = 0;
        int sawB = 0;
        for (int round = 0; round < 40; ++round) {
            const QString why = SaveLoop::killInTheMiddleOfASave(path);
            QVERIFY2(why.isEmpty(), qPrintable(why));

            NoteStore store(path);
            QSignalSpy damaged(&store, &NoteStore::openFailed); // a damaged store is reported
            const QList<NoteEntry> loaded = store.load();
            QCOMPARE(damaged.size(), 0);
            const int n = int(loaded.size());
            QVERIFY2(n == SetASize || n == SetBSize, qPrintable(QString::number(n)));
            const QChar set = n == SetASize ? u'A' : u'B';
            (set == u'A' ? sawA : sawB)++;
            for (int i = 0; i < n; ++i) {
                const NoteData& note = loaded.at(i).data;
                QVERIFY(note.text.startsWith(QStringLiteral("%1-%2 ").arg(set).arg(i)));
                QCOMPARE(note.text.size(), QStringLiteral("%1-%2 ").arg(set).arg(i).size() + 300);
                QCOMPARE(note.left, double(i));
            }
        }
        qInfo("old set found %d times, new set %d times", sawA, sawB);
    }
};

TAVLIN_CORE_TEST_MAIN(tst_StoreCrash)
#include "tst_storecrash.moc"
