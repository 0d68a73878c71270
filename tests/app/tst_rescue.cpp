// What keeps a note from being lost, hidden or buried, as the running program wires it: the
// trash behind "Notiz löschen", notes brought back onto the screens, notes that arrive placed
// beside the others, and the search that brings a note to the front.
#include "app/application.h"
#include "notewindow/notewindow.h"
#include "rescue/notesearchdialog.h"
#include "support/faketray.h"
#include "support/testenv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <memory>

namespace {

NoteData note(const QString& text, qint32 color = NoteColor::Yellow)
{
    NoteData d;
    d.text = text;
    d.color = color;
    return d;
}

QList<NoteData> values(const NoteBoard& board)
{
    QList<NoteData> out;
    for (const NoteEntry& e : board.collection().noteEntries()) {
        out.append(e.data);
    }
    return out;
}

QStringList texts(const NoteBoard& board)
{
    QStringList out;
    for (const NoteEntry& e : board.collection().noteEntries()) {
        out.append(e.data.text);
    }
    return out;
}

} // namespace

class tst_Rescue : public QObject {
    Q_OBJECT

    FakeScreen m_screen{24, 15, 15};
    FakeTray m_tray;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<TempStoreFile> m_file;
    std::unique_ptr<Application> m_app;

    void trigger(const char* item)
    {
        child<QAction>(m_app->tray().menu(), QString::fromUtf8(item))->trigger();
    }

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC));
        m_file = std::make_unique<TempStoreFile>();
        m_app = std::make_unique<Application>(m_file->path());
    }
    void cleanup()
    {
        m_app.reset();
        m_file.reset();
        m_clock.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void deletedNotesComeBackNewestFirstWithEveryValue()
    {
        NoteBoard& board = m_app->board();
        NoteData a = note(QStringLiteral("a"), NoteColor::Green);
        a.bold = true;
        a.fontSize = 20;
        NoteData b = note(QStringLiteral("b"), NoteColor::Red);
        b.alignment = NoteAlignment::Right;
        b.foreground = true;
        NoteData c = note(QStringLiteral("c"), NoteColor::Blue);
        board.addNotes({a, b, c});
        const QList<NoteData> before = values(board);
        const QStringList keys = board.collection().keys();
        TrayController& tray = m_app->tray();

        tray.preparePopupMenu(QString());
        QVERIFY(
            !child<QAction>(tray.menu(), QStringLiteral("mnuNotizWiederherstellen"))->isEnabled());
        board.deleteNote(keys.at(1));
        tray.preparePopupMenu(QString());
        QVERIFY(
            child<QAction>(tray.menu(), QStringLiteral("mnuNotizWiederherstellen"))->isEnabled());
        trigger("mnuNotizWiederherstellen");
        QCOMPARE(values(board), before); // back where it was, every value as it was

        board.deleteNote(board.collection().keys().at(0));
        board.deleteNote(board.collection().keys().at(1)); // c, now second
        QCOMPARE(texts(board), QStringList{QStringLiteral("b")});
        trigger("mnuNotizWiederherstellen");
        QCOMPARE(texts(board), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        trigger("mnuNotizWiederherstellen");
        QCOMPARE(values(board), before);
        tray.preparePopupMenu(QString());
        QVERIFY(
            !child<QAction>(tray.menu(), QStringLiteral("mnuNotizWiederherstellen"))->isEnabled());
        // Restored notes are stored at once.
        NoteStore again(m_file->path());
        QCOMPARE(again.load().size(), 3);
    }

    void theTrashSurvivesARestartAndForgetsAfterThirtyDays()
    {
        m_app->board().addNotes({note(QStringLiteral("weg"))});
        m_app->board().deleteNote(m_app->board().collection().keys().at(0));
        m_app.reset();
        m_app = std::make_unique<Application>(m_file->path());
        QCOMPARE(m_app->trash().count(), 1);
        m_clock->time = m_clock->time.addDays(31);
        m_app->trash().expire(m_clock->time);
        QCOMPARE(m_app->trash().count(), 0);
    }

    void tenNotesReceivedAtOnceNeverShareAPlace()
    {
        NoteBoard& board = m_app->board();
        for (int i = 0; i < 10; ++i) {
            QVERIFY(board.collection().addReceived(note(QStringLiteral("Notiz %1").arg(i))));
        }
        QTRY_COMPARE(board.windows().size(), 10);
        QSet<QPair<int, int>> places;
        for (NoteWindow* w : board.windows()) {
            places.insert({w->geometry().x(), w->geometry().y()});
        }
        QCOMPARE(places.size(), 10);
    }

    void aNoteNoScreenShowsComesBackAndIsStored()
    {
        NoteData far = note(QStringLiteral("weit weg"));
        far.left = 5000 * 15;
        far.top = 300 * 15;
        NoteStore seed(m_file->path());
        QVERIFY(seed.save({far}));
        m_app = std::make_unique<Application>(m_file->path());
        NoteBoard& board = m_app->board();
        board.load();
        const QRect screen(0, 0, 1280, 800);
        QCOMPARE(board.bringNotesOnScreen({screen}, false), 1);
        QVERIFY(screen.contains(board.windows().at(0)->geometry()));
        NoteStore again(m_file->path());
        const NoteData stored = again.load().at(0).data;
        QVERIFY(screen.contains(QRect(qRound(stored.left / 15), qRound(stored.top / 15),
                                      qRound(stored.width / 15), qRound(stored.height / 15))));
    }

    void searchFindsTheNoteWithoutAccentsAndBringsItOutOfTheTray()
    {
        NoteBoard& board = m_app->board();
        board.addNotes({note(QStringLiteral("Brot")), note(QStringLiteral("Müsli kaufen"))});
        NoteWindow* muesli = board.windows().at(1);
        muesli->setInTray(true);
        QVERIFY(!muesli->isVisible());
        QTimer::singleShot(0, this, [this] {
            NoteSearchDialog* dialog = m_app->searchCommand().dialog();
            QVERIFY(dialog);
            auto* field = child<QLineEdit>(dialog, QStringLiteral("txtSuche"));
            field->setText(QStringLiteral("musli"));
            QTest::keyClick(field, Qt::Key_Return);
        });
        trigger("mnuNotizSuchen");
        QTRY_VERIFY(!muesli->isInTray());
        QVERIFY(muesli->isVisible());
        QVERIFY(!muesli->trayIcon()->isShown());
    }
};

TAVLIN_TEST_MAIN(tst_Rescue)
#include "tst_rescue.moc"
