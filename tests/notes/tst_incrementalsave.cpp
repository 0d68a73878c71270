// Saving after a change writes only what changed; the store must then hold exactly what a full
// rewrite of the branch would have written.
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notes/registry.h"
#include "notes/storedatabase.h"
#include "notewindow/frmnote.h"
#include "support/testenv.h"

#include <QRandomGenerator>

namespace {

const QString Key = QString::fromLatin1(ProgramKey);

// The branch as text lines, keys and values in their stored order.
QStringList dumpBranch()
{
    const Registry reg;
    QStringList out;
    QStringList values;
    reg.enumValues(Key, values);
    for (const QString& v : values) {
        if (!v.isEmpty()) {
            out << QStringLiteral("= %1: %2")
                       .arg(v)
                       .arg(reg.value(Key + v, Registry::REG_DWORD).toInt());
        }
    }
    QStringList keys;
    if (reg.enumKeys(Key, keys) > 0) {
        for (const QString& k : keys) {
            out << QStringLiteral("[%1]").arg(k);
            QStringList names;
            reg.enumValues(Key + k, names);
            for (const QString& v : names) {
                const QString p = Key + k + u'\\' + v;
                const bool text = v == QLatin1String("Text") || v == QLatin1String("CreationTime");
                out << QStringLiteral("  %1 = %2")
                           .arg(v, text ? reg.value(p, Registry::REG_SZ).toString()
                                        : QString::number(
                                              reg.value(p, Registry::REG_DWORD).toInt()));
            }
        }
    }
    return out;
}

// What a save of these notes writes into an empty branch.
QStringList expectedBranch(const QList<frmNote*>& notes, bool autostart)
{
    QStringList out{QStringLiteral("= Autostart: %1").arg(autostart ? 1 : 0)};
    int n = 0;
    for (const frmNote* note : notes) {
        const NoteData d = note->toData();
        auto num = [](double v) { return QString::number(qRound(v)); };
        out << QStringLiteral("[Note%1]").arg(n++);
        out << QStringLiteral("  X = ") + num(d.left) << QStringLiteral("  Y = ") + num(d.top)
            << QStringLiteral("  Width = ") + num(d.width)
            << QStringLiteral("  Height = ") + num(d.height) << QStringLiteral("  Text = ") + d.text
            << QStringLiteral("  CreationTime = ") + d.creationTime
            << QStringLiteral("  Color = ") + QString::number(d.color)
            << QStringLiteral("  FontSize = ") + QString::number(d.fontSize)
            << QStringLiteral("  FontBold = ") + QString::number(d.bold)
            << QStringLiteral("  FontItalic = ") + QString::number(d.italic)
            << QStringLiteral("  FontUnderlined = ") + QString::number(d.underlined)
            << QStringLiteral("  FontAlignment = ") + QString::number(d.alignment)
            << QStringLiteral("  Foreground = ") + QString::number(d.foreground);
    }
    return out;
}

frmNote* newNote(int i)
{
    auto* note = new frmNote;
    NoteData d;
    d.text = QStringLiteral("Notiz %1").arg(i);
    d.color = NoteColor::Palette[i % 4];
    d.left = 150 * i;
    d.top = 90 * i;
    note->fromData(d);
    AddNewNote(note);
    return note;
}

} // namespace

class tst_IncrementalSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::freshStore();
        AutostartFlag() = false;
    }

    void randomChangesLeaveWhatAFullRewriteWould()
    {
        QRandomGenerator rng(20261218);
        for (int i = 0; i < 8; ++i) {
            newNote(i);
        }
        QVERIFY(SaveNotes());
        int next = 8;
        for (int step = 0; step < 300; ++step) {
            const int count = CountNotes();
            switch (rng.bounded(6)) {
            case 0:
                newNote(next++);
                break;
            case 1:
                if (count > 0) {
                    RemoveNote(GetNotes().At(rng.bounded(count)));
                }
                break;
            case 2:
                if (count > 0) {
                    frmNote* n = GetNotes().At(rng.bounded(count));
                    n->Move(n->Left() + rng.bounded(-300, 300), n->Top() + 15, n->Width(),
                            n->Height());
                }
                break;
            case 3:
                if (count > 0) {
                    GetNotes()
                        .At(rng.bounded(count))
                        ->SetText(QStringLiteral("geändert %1\r\nZeile").arg(step));
                }
                break;
            case 4:
                AutostartFlag() = !AutostartFlag();
                break;
            default:
                break; // a save with nothing changed
            }
            QVERIFY(SaveNotes());
            QCOMPARE(dumpBranch(), expectedBranch(GetNotes().Items(), AutostartFlag()));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // And what is stored loads back as the notes in memory.
        const QStringList before = expectedBranch(GetNotes().Items(), AutostartFlag());
        ResetNoteState();
        StoreDatabase::close();
        LoadNotes();
        QCOMPARE(expectedBranch(GetNotes().Items(), AutostartFlag()), before);
    }

    void aSaveWritesOnlyWhatChanged()
    {
        for (int i = 0; i < 50; ++i) {
            newNote(i);
        }
        QVERIFY(SaveNotes());
        StoreDatabase& store = StoreDatabase::instance();
        quint64 before = store.changeCount();
        QVERIFY(SaveNotes());
        QCOMPARE(store.changeCount(), before); // nothing changed, nothing written
        GetNotes().At(17)->SetLeft(9000);
        before = store.changeCount();
        QVERIFY(SaveNotes());
        QVERIFY(store.changeCount() - before <= 13); // one note's values
        QCOMPARE(dumpBranch(), expectedBranch(GetNotes().Items(), false));
    }

    void somethingWrittenBetweenSavesIsReplacedByAFullRewrite()
    {
        for (int i = 0; i < 3; ++i) {
            newNote(i);
        }
        QVERIFY(SaveNotes());
        const Registry reg;
        reg.setValue(Key + QStringLiteral("Notebook\\Text"), Registry::REG_SZ,
                     QStringLiteral("fremd"));
        reg.setValue(Key + QStringLiteral("Note1\\Text"), Registry::REG_SZ,
                     QStringLiteral("von außen geändert"));
        QVERIFY(SaveNotes());
        QCOMPARE(dumpBranch(), expectedBranch(GetNotes().Items(), false));
    }

    void aFailedSaveIsFollowedByAFullRewrite()
    {
        for (int i = 0; i < 3; ++i) {
            newNote(i);
        }
        QVERIFY(SaveNotes());
        {
            // Something inside a transaction that is rolled back (as a failed save would be).
            StoreTransaction t;
            Registry().deleteKey(Key + QStringLiteral("Note0\\"));
        }
        GetNotes().At(2)->SetText(QStringLiteral("neu"));
        QVERIFY(SaveNotes());
        QCOMPARE(dumpBranch(), expectedBranch(GetNotes().Items(), false));
    }
};

TAVLIN_TEST_MAIN(tst_IncrementalSave)
#include "tst_incrementalsave.moc"
