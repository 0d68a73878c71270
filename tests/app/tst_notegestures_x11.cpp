// What the hand does to a note on a real X server with a window manager (openbox), checked where
// it counts: on the screen and in the store after a kill -9, so that only what the program saved
// on the way is found. The note hands a drag to the window manager's own move or resize, which
// never tells the note when the button went up. Run by scripts/test inside scripts/with-xserver,
// or by hand:
//   scripts/with-xserver build/test/tests/tst_notegestures_x11
#include "notes/notestore.h"
#include "support/programhome.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>

namespace {

using namespace XSession;

NoteData seededNote(const QString& text, qint32 color, QPoint at)
{
    NoteData d;
    d.text = text;
    d.creationTime = QStringLiteral("07.06.2025, 08:30:00");
    d.color = color;
    d.left = at.x() * 15.0;
    d.top = at.y() * 15.0;
    d.width = 250 * 15.0;
    d.height = 160 * 15.0;
    return d;
}

// A stored place in pixels: exact, or nothing when the twips are not whole pixels.
std::optional<QRect> exactPixels(const NoteData& d)
{
    const QRect r(qRound(d.left / 15), qRound(d.top / 15), qRound(d.width / 15),
                  qRound(d.height / 15));
    if (QRectF(r.x() * 15.0, r.y() * 15.0, r.width() * 15.0, r.height() * 15.0) !=
        QRectF(d.left, d.top, d.width, d.height)) {
        return std::nullopt;
    }
    return r;
}

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QStringList placesOf(const QStringList& windows)
{
    QStringList out;
    for (const QString& id : windows) {
        out << text(windowGeometry(id));
    }
    out.sort();
    return out;
}

} // namespace

class tst_NoteGesturesX11 : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramHome> m_home;
    QProcess m_program;

    bool startProgram()
    {
        m_program.setProcessEnvironment(m_home->env());
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(QStringLiteral(TAVLIN_EXECUTABLE), {});
        return m_program.waitForStarted(10000);
    }

    void killProgram()
    {
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_program.processId()), SIGKILL);
            m_program.waitForFinished(10000);
        }
    }

    // The stored places in pixels, in store order; empty when one is not a whole pixel.
    QList<QRect> storedPlaces() const
    {
        QList<QRect> out;
        for (const NoteData& d : storedNotes(*m_home)) {
            const std::optional<QRect> r = exactPixels(d);
            if (!r) {
                return {};
            }
            out.append(*r);
        }
        return out;
    }

    QStringList storedPlaceTexts() const
    {
        QStringList out;
        for (const QRect& r : storedPlaces()) {
            out << text(r);
        }
        out.sort();
        return out;
    }

    // The window of the program that stands at this place (top-left corner, pixels).
    static QString noteAt(QPoint topLeft)
    {
        for (const QString& id : programWindows().notes) {
            if ((windowGeometry(id).topLeft() - topLeft).manhattanLength() <= 2) {
                return id;
            }
        }
        return {};
    }

private slots:
    void initTestCase() { TAVLIN_SKIP_WITHOUT_X_AND_XDOTOOL(); }
    void init()
    {
        m_home = std::make_unique<ProgramHome>(ProgramHome::Screen::X11);
        QVERIFY(m_home->dir.isValid());
    }
    void cleanup()
    {
        killProgram();
        m_home.reset();
    }

    // "Alle Notizen minimieren" hides the notes and its undo shows them again: each where and as
    // large as it was, whatever put it there, on the screen and in the store, and again the next
    // time round.
    void minimizeAllAndItsUndoKeepEveryPlace_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("as stored") << QStringLiteral("none");
        QTest::newRow("resized by the corner") << QStringLiteral("corner");
        QTest::newRow("moved by the text") << QStringLiteral("move");
        QTest::newRow("moved by another program") << QStringLiteral("program move");
        QTest::newRow("resized by another program") << QStringLiteral("program resize");
        // Its first place was the window manager's choice.
        QTest::newRow("new, resized by the corner") << QStringLiteral("new");
    }
    void minimizeAllAndItsUndoKeepEveryPlace()
    {
        QFETCH(QString, gesture);
        QVERIFY(NoteStore(m_home->storePath())
                    .save({seededNote(QStringLiteral("Bewegt"), NoteColor::Yellow, {325, 445}),
                           seededNote(QStringLiteral("Daneben"), NoteColor::Blue, {700, 130})}));
        QVERIFY(startProgram());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 2, WindowTimeout);
        // The program's own icon, told apart from those of the notes in the tray later.
        QTRY_COMPARE_WITH_TIMEOUT(programWindows().trayIcons.size(), 1, WindowTimeout);
        const QString mainIcon = programWindows().trayIcon;
        TrayOwner program;
        program.trayIcon = [mainIcon] { return mainIcon; };
        QString note;
        QTRY_VERIFY_WITH_TIMEOUT(!(note = noteAt({325, 445})).isEmpty(), WindowTimeout);
        if (gesture == QLatin1String("new")) {
            // A double-click on the tray icon asks for a new note.
            const QStringList old = programWindows().notes;
            xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), mainIcon,
                 QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
            QVERIFY(!awaitWindow(QStringLiteral("Neue Notiz")).isEmpty());
            type(QStringLiteral("Neu"));
            keys({QStringLiteral("alt+o")});
            QVERIFY(windowGone(QStringLiteral("Neue Notiz")));
            QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 3, WindowTimeout);
            for (const QString& id : programWindows().notes) {
                if (!old.contains(id)) {
                    note = id;
                }
            }
        }

        const QRect g = windowGeometry(note);
        if (gesture == QLatin1String("corner") || gesture == QLatin1String("new")) {
            QVERIFY(resizeWindowTo(note, g.bottomRight() + QPoint(75, 65)));
        } else if (gesture == QLatin1String("move")) {
            QVERIFY(moveWindowTo(note, QPoint(305, 425)));
        } else if (gesture == QLatin1String("program move")) {
            xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), note,
                 QStringLiteral("333"), QStringLiteral("411")});
        } else if (gesture == QLatin1String("program resize")) {
            xdo({QStringLiteral("windowsize"), QStringLiteral("--sync"), note,
                 QStringLiteral("301"), QStringLiteral("207")});
        }
        QTRY_VERIFY_WITH_TIMEOUT(gesture == QLatin1String("none") || windowGeometry(note) != g,
                                 WindowTimeout);
        const int count = programWindows().notes.size();
        // What the screen shows once the gesture is over is what is stored.
        QStringList before;
        QTRY_VERIFY_WITH_TIMEOUT(
            (before = placesOf(programWindows().notes), before == storedPlaceTexts()),
            WindowTimeout);
        const QRect place = windowGeometry(note);

        for (int round = 0; round < 2; ++round) {
            // "Alle Notizen minimieren", ninth from the end of the tray menu while notes are
            // shown, and its undo in the same place while they are in the tray.
            QVERIFY(openTrayMenu(program));
            chooseFromTheEnd(9);
            QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), 0, WindowTimeout);
            QVERIFY(openTrayMenu(program));
            chooseFromTheEnd(9);
            QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), count, WindowTimeout);
            QTest::qWait(500); // a window manager that places a window anew has done it by now
            QCOMPARE(windowGeometry(note), place);
            QCOMPARE(placesOf(programWindows().notes), before);
        }
        killProgram();
        QCOMPARE(storedPlaceTexts(), before);
    }

    // A note dragged with the mouse is stored when the button goes up, although the window
    // manager carries the move out and the note hears nothing of its end: killed 50 ms after
    // the release, the next start shows it where it was left. Each round from where the one
    // before left it.
    void aDragIsStoredAtItsRelease_data()
    {
        QTest::addColumn<QPoint>("grip");   // where the note is taken, from its top-left corner
        QTest::addColumn<bool>("byCorner"); // from its bottom-right corner instead
        QTest::addColumn<QPoint>("delta");  // how far the pointer goes
        // The folded corner's grip is the bottom-right 32 x 32 pixels.
        QTest::newRow("moved by its text") << QPoint(60, 40) << false << QPoint(90, 55);
        QTest::newRow("resized by the corner") << QPoint(-12, -10) << true << QPoint(35, 25);
    }
    void aDragIsStoredAtItsRelease()
    {
        QFETCH(QPoint, grip);
        QFETCH(bool, byCorner);
        QFETCH(QPoint, delta);
        QVERIFY(NoteStore(m_home->storePath())
                    .save({seededNote(QStringLiteral("Zieh mich"), NoteColor::Green, {150, 120})}));
        constexpr int Rounds = 5;
        for (int round = 0; round < Rounds; ++round) {
            const QList<QRect> stored = storedPlaces();
            QCOMPARE(stored.size(), 1);
            QVERIFY(startProgram());
            QString note;
            QTRY_VERIFY_WITH_TIMEOUT(!(note = noteAt(stored.first().topLeft())).isEmpty(),
                                     WindowTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(note), stored.first(), WindowTimeout);
            QTest::qWait(300); // the note is on the screen and has settled
            const QPoint start = (byCorner ? stored.first().bottomRight() + QPoint(1, 1)
                                           : stored.first().topLeft()) +
                                 grip;
            xdo({QStringLiteral("mousemove"), QString::number(start.x()),
                 QString::number(start.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
            // A hand takes its time: longer than the window manager's own moves are waited for.
            constexpr int Steps = 12;
            for (int i = 1; i <= Steps; ++i) {
                QTest::qWait(40);
                const QPoint at = start + delta * i / Steps;
                xdo({QStringLiteral("mousemove"), QString::number(at.x()),
                     QString::number(at.y())});
            }
            // Where the window manager has taken the note by the time the button goes up.
            QTRY_VERIFY_WITH_TIMEOUT(windowGeometry(note) != stored.first(), WindowTimeout);
            QTest::qWait(150);
            const QRect left = windowGeometry(note);
            QVERIFY2((left.topLeft() - stored.first().topLeft()).manhattanLength() +
                             qAbs(left.width() - stored.first().width()) +
                             qAbs(left.height() - stored.first().height()) >
                         delta.manhattanLength() / 2,
                     qPrintable(text(left)));
            xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
            QElapsedTimer released;
            released.start();
            QTest::qSleep(50);
            const qint64 killedAfter = released.elapsed();
            ::kill(static_cast<pid_t>(m_program.processId()), SIGKILL);
            QVERIFY(m_program.waitForFinished(10000));
            QVERIFY2(killedAfter < 100, qPrintable(QString::number(killedAfter)));
            QCOMPARE(storedPlaces(), QList<QRect>{left});
        }
        // The last place comes back.
        const QRect last = storedPlaces().value(0);
        QVERIFY(startProgram());
        QTRY_VERIFY_WITH_TIMEOUT(!noteAt(last.topLeft()).isEmpty(), WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(noteAt(last.topLeft())), last, WindowTimeout);
    }
};

TAVLIN_TEST_MAIN(tst_NoteGesturesX11)
#include "tst_notegestures_x11.moc"
