/*
 * Tests the note window frmNote: geometry, shape, colours, text, minimizing to the tray, the
 * foreground layer and the conversion to and from NoteData. Sizes are set in twips and compared
 * with pixels at 15 twips per pixel. FakeScreen supplies the colour depth and FakeTray records the
 * calls meant for the system tray. Tests of a single window keep the note on the stack, while
 * tests of saving, stacking and unloading put heap notes into the shared collection through
 * AddNewNote. That collection and the store outlive a test, so init and cleanup reset them around
 * each one.
 */
#include "notes/basnotes.h"
#include "notes/basstore.h"
#include "notes/registry.h"
#include "notewindow/frmnote.h"
#include "support/faketray.h"
#include "support/testenv.h"

#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// The low byte is red, then come green and blue: 0x94FEFE gives red 254, green 254 and blue 148, a
// pale yellow. Passing the value straight to QColor would swap red and blue.
QColor rgb(qint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The painted colour is read from the palette because Color() returns the value that was set,
// which can differ from it.
QColor background(const frmNote& n)
{
    return n.palette().color(QPalette::Window);
}

// Runs through the alphabet instead of repeating one letter, so a text cut at the wrong place is
// noticed: repeated(55) ends in "abc" and repeated(56) adds a "d".
QString repeated(int length)
{
    QString s;
    for (int i = 0; i < length; ++i) {
        s.append(QChar(u'a' + i % 26));
    }
    return s;
}

// A note in the collection, as the note commands make it.
frmNote* addNote(const QString& text, bool foreground = false)
{
    auto* note = new frmNote;
    note->SetText(text);
    note->SetColor(NoteColor::Yellow);
    // SetForeground would save and restack here; the hidden setter takes the flag alone, so the
    // new note stays invisible and unsaved.
    note->SetHiddenForeground(foreground);
    AddNewNote(note);
    return note;
}

// Reads from the store and not from the window, which lets a test tell whether a save has
// happened. The position is the note's place in the collection, counted from 0.
QString storedText(int position)
{
    const Registry reg;
    return reg
        .value(QString::fromLatin1(ProgramKey) + QStringLiteral("Note%1\\Text").arg(position),
                  Registry::REG_SZ)
        .toString();
}

// deleteLater posts an event that waits for an event loop, which these tests don't run. Sending
// the DeferredDelete events with a null receiver destroys the waiting objects now, so their
// destructors have run when the test goes on.
void deletePending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Where a test uses fakes with a note on the stack, the fakes are declared first. Locals are
// destroyed in reverse order, so the window goes while the fake screen and tray are still in
// place.
class tst_frmNote : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row as well, so rows don't see each other's notes.
    void init()
    {
        TestEnv::freshStore();
        deletePending();
    }
    void cleanup()
    {
        // The reset comes before the deletion, so that any windows it leaves to deleteLater are
        // destroyed here and not during the next test.
        ResetNoteState();
        deletePending();
    }

    // A fresh note reports colour 0, yet it has the look that explicit yellow gets at 24 bits: the
    // pastel and corner image 112. Its 249 by 161 pixels are 3735 by 2415 twips.
    void newWindowIsABorderlessToolWindowInPastelYellow()
    {
        FakeScreen screen(24);
        frmNote n;
        QVERIFY(n.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Qt's window types share bits (a splash screen contains those of a tool window), so the
        // masked type is compared as a whole.
        QCOMPARE(n.windowFlags() & Qt::WindowType_Mask, Qt::Tool); // no task-bar button
        QCOMPARE(n.size(), QSize(249, 161));
        QCOMPARE(n.Color(), 0);
        QCOMPARE(background(n), rgb(0x94FEFE));
        QCOMPARE(n.CornerImage(), 112);
        QVERIFY(!n.Foreground());
        QVERIFY(!n.Minimized());
        QCOMPARE(n.CreationTime(), QStringLiteral("Zeit"));
        QCOMPARE(n.cmdMinimize->text(), QStringLiteral("v"));
        QCOMPARE(n.cmdMinimize->toolTip(), QStringLiteral("Minimieren"));
        QVERIFY(n.chkForeground->isCheckable());
        QCOMPARE(n.chkForeground->toolTip(), QStringLiteral("Im Vordergrund ein/aus"));
        QCOMPARE(n.picEcke->cursor().shape(), Qt::SizeFDiagCursor);
    }

    // A close event marked spontaneous comes from outside the program and must leave the note
    // visible and in the collection. close() makes an event without that mark, which is accepted.
    void windowManagerCloseIsRefusedOwnCloseIsNot()
    {
        auto* note = new frmNote;
        AddNewNote(note);
        note->show();
        QCloseEvent fromWindowManager; // Alt+F4 or a window list's "close"
        QSpontaneKeyEvent::setSpontaneous(&fromWindowManager);
        // sendEvent would clear the spontaneous mark, so the event goes through notify.
        QCoreApplication::instance()->notify(
            note, &fromWindowManager); // as the window system delivers it
        QVERIFY(!fromWindowManager.isAccepted());
        QVERIFY(note->isVisible());
        QCOMPARE(CountNotes(), 1);
        // The program's own close (the end of the program) still goes through.
        QVERIFY(note->close());
    }

    // The rectangles fit together at 249 by 161: the text has 16 pixels on both sides (16 + 217 +
    // 16 = 249), the corner image ends at 217 + 32 = 249 and 129 + 32 = 161, the time label stops
    // at x = 217 where that image begins, and the toggle stops at 232 where the minimize button
    // begins.
    void controlsAtTheDefaultSize()
    {
        FakeScreen screen(24);
        frmNote n;
        QCOMPARE(n.lblMessage->geometry(), QRect(16, 16, 217, 113));
        QCOMPARE(n.picEcke->geometry(), QRect(217, 129, 32, 32));
        QCOMPARE(n.lblZeit->geometry(), QRect(16, 144, 201, 17));
        QCOMPARE(n.chkForeground->geometry(), QRect(214, 0, 18, 17));
        QCOMPARE(n.cmdMinimize->geometry(), QRect(232, 0, 17, 17));
    }

    // The cut keeps fixed distances from the right and bottom edges: it starts 30 pixels above the
    // bottom, passes a point 16 pixels in and 2 up, and meets the bottom edge 19 pixels in.
    void shapeIsInstalledAsTheMask()
    {
        FakeScreen screen(24);
        frmNote n;
        const QPolygon expected({{249, 131}, {233, 159}, {230, 161}, {0, 161}, {0, 0}, {249, 0}});
        QCOMPARE(n.mask(), QRegion(expected, Qt::OddEvenFill));
        QVERIFY(n.mask().contains(QPoint(0, 0)));
        QVERIFY(n.mask().contains(QPoint(248, 0)));
        // On row 140 the slanted edge from (249, 131) to (233, 159) lies at x = 249 - 16 * 9 / 28,
        // about 243.9, so 240 is inside and 246 is outside.
        QVERIFY(n.mask().contains(QPoint(240, 140)));
        QVERIFY(!n.mask().contains(QPoint(246, 140))); // beyond the cut
        QVERIFY(!n.mask().contains(QPoint(248, 160))); // the folded-away corner
        QVERIFY(n.mask().contains(QPoint(0, 160)));
    }

    // 750 twips are 50 pixels, the smallest side a note takes. The text label gets 50 - 32 = 18
    // pixels (270 twips) by 50 - 48 = 2 pixels (30 twips). The cut keeps its distances, so it
    // starts at 50 - 30 = 20.
    void minimumSizeLayoutAndShape()
    {
        FakeScreen screen(24);
        frmNote n;
        n.Move(0, 0, 750, 750);
        QCOMPARE(n.size(), QSize(50, 50));
        QCOMPARE(n.lblMessage->width() * 15, 270);
        QCOMPARE(n.lblMessage->height() * 15, 30);
        QCOMPARE(n.lblZeit->width() * 15, 30);
        QCOMPARE(n.mask(),
                 QRegion(QPolygon({{50, 20}, {34, 48}, {31, 50}, {0, 50}, {0, 0}, {50, 0}}),
                         Qt::OddEvenFill));
    }

    // Lower case is the size asked for, upper case the size expected, in twips. Each side is
    // raised to 750 by itself: a height of 749 becomes 750 while the width of 3735 stays. Zero and
    // negative values are raised in the same way.
    void belowFiftyPixelsSnapsBack_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("W");
        QTest::addColumn<double>("H");
        QTest::newRow("narrow") << 300.0 << 2415.0 << 750.0 << 2415.0;
        QTest::newRow("low") << 3735.0 << 749.0 << 3735.0 << 750.0;
        QTest::newRow("both") << 15.0 << 0.0 << 750.0 << 750.0;
        QTest::newRow("negative") << -500.0 << 2415.0 << 750.0 << 2415.0;
    }
    void belowFiftyPixelsSnapsBack()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, W);
        QFETCH(double, H);
        FakeScreen screen(24);
        frmNote n;
        n.SetWidth(w);
        n.SetHeight(h);
        QCOMPARE(n.Width(), W);
        QCOMPARE(n.Height(), H);
        QCOMPARE(n.size(), QSize(int(W / 15), int(H / 15)));
        // The layout after the snap ran for the corrected size.
        QCOMPARE(n.picEcke->geometry().bottomRight(), QPoint(int(W / 15) - 1, int(H / 15) - 1));
        QCOMPARE(n.mask().boundingRect(), QRect(0, 0, int(W / 15), int(H / 15)));
    }

    void aResizeFromOutsideIsLaidOutAndSnaps()
    {
        // The user or the window manager resizes the shown window in pixels.
        FakeScreen screen(24);
        frmNote n;
        // Qt holds back the resize event of a hidden widget until it is shown, so the note must be
        // visible for resize() to run the layout at once.
        n.show();
        // The width of 30 is raised to 50 while the height of 120 stays, which makes 1800 twips.
        // The corner image moves to 50 - 32 = 18 and 120 - 32 = 88.
        n.resize(30, 120);
        QCOMPARE(n.size(), QSize(50, 120));
        QCOMPARE(n.Width(), 750.0);
        QCOMPARE(n.Height(), 1800.0);
        QCOMPARE(n.picEcke->geometry(), QRect(18, 88, 32, 32));
        QCOMPARE(n.mask().boundingRect(), QRect(0, 0, 50, 120));
        n.resize(300, 200);
        QCOMPARE(n.Width(), 4500.0);
        QCOMPARE(n.cmdMinimize->geometry(), QRect(283, 0, 17, 17));
        QCOMPARE(n.mask(),
                 QRegion(QPolygon({{300, 170}, {284, 198}, {281, 200}, {0, 200}, {0, 0}, {300, 0}}),
                         Qt::OddEvenFill));
    }

    // In the rows with 16 bits or more, palette colours are painted as pastels with corner images
    // 110 to 113; with 8 bits or fewer they are painted as they are, with images 100 to 103. A
    // colour outside the palette takes yellow's image, but is painted black at 24 bits and as
    // itself at 8.
    void colourAndCornerImageByDepth_data()
    {
        QTest::addColumn<qint32>("color");
        QTest::addColumn<int>("depth");
        QTest::addColumn<qint32>("painted");
        QTest::addColumn<int>("corner");
        QTest::newRow("yellow deep") << NoteColor::Yellow << 24 << 0x94FEFE << 112;
        QTest::newRow("green deep") << NoteColor::Green << 24 << 0x7DFF7D << 113;
        QTest::newRow("red deep") << NoteColor::Red << 32 << 0x8080FF << 110;
        QTest::newRow("blue deep") << NoteColor::Blue << 16 << 0xFFBD25 << 111;
        QTest::newRow("yellow 256") << NoteColor::Yellow << 8 << NoteColor::Yellow << 102;
        QTest::newRow("green 256") << NoteColor::Green << 8 << NoteColor::Green << 103;
        QTest::newRow("red 16") << NoteColor::Red << 4 << NoteColor::Red << 100;
        QTest::newRow("blue 256") << NoteColor::Blue << 8 << NoteColor::Blue << 101;
        QTest::newRow("outside deep") << qint32(0x123456) << 24 << 0 << 112;
        QTest::newRow("outside 256") << qint32(0x123456) << 8 << 0x123456 << 102;
    }
    void colourAndCornerImageByDepth()
    {
        QFETCH(qint32, color);
        QFETCH(int, depth);
        QFETCH(qint32, painted);
        QFETCH(int, corner);
        FakeScreen screen(depth);
        frmNote n;
        n.SetColor(color);
        QCOMPARE(n.Color(), color);
        QCOMPARE(background(n), rgb(painted));
        QCOMPARE(n.CornerImage(), corner);
        const QPixmap shown = n.picEcke->pixmap();
        QCOMPARE(shown.size(), QSize(32, 32));
        // QImage treats images of different formats as unequal, so both sides are brought to one
        // format first.
        QCOMPARE(shown.toImage().convertToFormat(QImage::Format_RGB32),
                 QImage(NoteLayout::cornerImagePath(corner)).convertToFormat(QImage::Format_RGB32));
    }

    // The text colour follows the painted colour, not the one that was set: 0x123456 is painted
    // black at 24 bits, so its text turns white. Returning to a palette colour must bring the
    // black text back.
    void textStaysReadableOnAColourOutsideThePalette()
    {
        FakeScreen screen(24);
        frmNote n;
        n.SetColor(NoteColor::Green);
        QCOMPARE(n.palette().color(QPalette::WindowText), QColor(Qt::black));
        n.SetColor(0x123456); // painted black
        QCOMPARE(n.palette().color(QPalette::WindowText), QColor(Qt::white));
        n.SetColor(NoteColor::Red);
        QCOMPARE(n.palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void lookStaysUntilTheColourIsSetAgainAfterADepthChange()
    {
        FakeScreen screen(24);
        frmNote n;
        n.SetColor(NoteColor::Blue);
        screen.depth = 8;
        QCOMPARE(background(n), rgb(0xFFBD25));
        QCOMPARE(n.CornerImage(), 111);
        // The value is the same as before, yet SetColor has to work out the look again; an early
        // return for an unchanged colour would keep the pastel.
        n.SetColor(NoteColor::Blue);
        QCOMPARE(background(n), rgb(NoteColor::Blue));
        QCOMPARE(n.CornerImage(), 101);
    }

    // The tip takes 55 characters of the text; a longer text is cut there and gets " ...", so 56
    // letters give a tip of 59. A CR LF pair, a lone LF and a tab become one space each, which
    // turns "\r\n\n\r\n" into three spaces. A note without a colour uses yellow's icon, 122.
    void minimizeUsesTheColoursTrayIconAndTheCutToolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("color");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("icon");
        const QString t55 = repeated(55);
        const QString t56 = repeated(56);
        QTest::newRow("55 characters") << t55 << NoteColor::Green << t55 << 123;
        QTest::newRow("56 characters")
            << t56 << NoteColor::Red << t55 + QStringLiteral(" ...") << 120;
        QTest::newRow("lines on one line")
            << QStringLiteral("Milch\r\nBrot\tKäse") << NoteColor::Blue
            << QStringLiteral("Milch Brot Käse") << 121;
        QTest::newRow("only line breaks")
            << QStringLiteral("\r\n\n\r\n") << NoteColor::Yellow << QStringLiteral("   ") << 122;
        QTest::newRow("colour never set")
            << QStringLiteral("x") << qint32(0) << QStringLiteral("x") << 122;
    }
    void minimizeUsesTheColoursTrayIconAndTheCutToolTip()
    {
        QFETCH(QString, text);
        QFETCH(qint32, color);
        QFETCH(QString, tip);
        QFETCH(int, icon);
        FakeScreen screen(24);
        FakeTray tray;
        frmNote n;
        n.SetText(text);
        // 0 marks the row where the colour is never set, so SetColor must not be called for it.
        if (color != 0) {
            n.SetColor(color);
        }
        // Shown first, so that the window being invisible afterwards is the work of SetMinimized.
        n.show();
        n.SetMinimized(true);
        QVERIFY(n.Minimized());
        QVERIFY(!n.isVisible());
        QVERIFY(n.notNotizIcon->IsShown());
        QCOMPARE(n.notNotizIcon->IconToolTip(), tip);
        QCOMPARE(n.TrayIcon(), icon);
        // The Add is the last call, so the tip must already be in the record that adds the icon.
        QCOMPARE(tray.calls.last().operation, NotifyIconOperation::Add);
        QCOMPARE(tray.calls.last().record.toolTip, tip);
        const QImage expected(NoteLayout::trayIconPath(icon));
        QVERIFY(!expected.isNull());
        QCOMPARE(n.notNotizIcon->IconFile().pixmap(16, 16).toImage().convertToFormat(
                     QImage::Format_ARGB32),
                 expected.convertToFormat(QImage::Format_ARGB32));

        n.SetMinimized(false);
        QVERIFY(!n.Minimized());
        QVERIFY(n.isVisible());
        QVERIFY(!n.notNotizIcon->IsShown());
        QCOMPARE(tray.calls.last().operation, NotifyIconOperation::Delete);
    }

    void minimizeButtonMinimizes()
    {
        FakeScreen screen(24);
        FakeTray tray;
        frmNote n;
        n.show();
        n.cmdMinimize->click();
        QVERIFY(n.Minimized());
        QVERIFY(!n.isVisible());
        QVERIFY(n.notNotizIcon->IsShown());
    }

    // A note minimized on its own is not in the minimizedByAll collection. Restoring it must leave
    // the other entries alone, while a note that is in the collection is taken out when it is
    // restored.
    void restoringASinglyMinimizedNoteLeavesMinimizedByAll()
    {
        FakeScreen screen(24);
        FakeTray tray;
        frmNote* alone = addNote(QStringLiteral("allein"));
        frmNote* byAll = addNote(QStringLiteral("mit allen"));
        // "Alle Notizen minimieren" ran while the first note was minimized on its own.
        alone->SetMinimized(true);
        noteState().minimizedByAll = std::make_unique<NoteCollection>();
        MinimizedByAll()->Add(byAll, byAll->tag());
        byAll->SetMinimized(true);

        alone->SetMinimized(false);
        QCOMPARE(CountMinimizedByAll(), 1);
        QVERIFY(MinimizedByAll()->Contains(byAll->tag()));

        byAll->SetMinimized(false);
        QCOMPARE(CountMinimizedByAll(), 0);
    }

    // MinimizedByAll() is null here. Restoring must cope with that and must not create the
    // collection as a side effect.
    void restoringWithoutMinimizedByAllIsHarmless()
    {
        FakeScreen screen(24);
        FakeTray tray;
        frmNote* n = addNote(QStringLiteral("a"));
        QVERIFY(!MinimizedByAll());
        n->SetMinimized(true);
        n->SetMinimized(false);
        QVERIFY(!MinimizedByAll());
        QVERIFY(n->isVisible());
    }

    // A minimized note can end in two ways: RemoveNote takes out one, UnloadAllNotes takes them
    // all. Either way the tray has to get a Delete, or an icon would stay behind without its
    // window. Index 0 reads the calls for the first note's icon, index 1 those for the second's.
    void unloadingANoteRemovesItsTrayIcon()
    {
        FakeScreen screen(24);
        FakeTray tray;
        frmNote* n = addNote(QStringLiteral("weg damit"));
        n->SetMinimized(true);
        QCOMPARE(tray.operations(0).last(), NotifyIconOperation::Add);
        RemoveNote(n);
        deletePending();
        QCOMPARE(tray.operations(0).last(), NotifyIconOperation::Delete);

        frmNote* m = addNote(QStringLiteral("beim Beenden"));
        m->SetMinimized(true);
        UnloadAllNotes();
        deletePending();
        QCOMPARE(tray.operations(1).last(), NotifyIconOperation::Delete);
    }

    // The text is changed after the save as a probe: if SetHiddenForeground saved, the store would
    // hold the changed text instead of "geladen".
    void hiddenForegroundStoresTheFlagOnly()
    {
        FakeScreen screen(24);
        frmNote* n = addNote(QStringLiteral("geladen"));
        QVERIFY(SaveNotes());
        n->SetText(QStringLiteral("geändert, nicht gespeichert"));
        n->SetHiddenForeground(true);
        QVERIFY(n->Foreground());
        QVERIFY(!n->chkForeground->isChecked());
        QVERIFY(!n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!n->isVisible());
        QCOMPARE(storedText(0), QStringLiteral("geladen"));
    }

    // The rows with equal values matter because SetForeground must not return early on an
    // unchanged flag: the save and the stacking are expected there too.
    void foregroundSavesAndStacksEvenWhenUnchanged_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        QTest::newRow("false to false") << false << false;
        QTest::newRow("true to true") << true << true;
        QTest::newRow("false to true") << false << true;
        QTest::newRow("true to false") << true << false;
    }
    void foregroundSavesAndStacksEvenWhenUnchanged()
    {
        QFETCH(bool, before);
        QFETCH(bool, after);
        FakeScreen screen(24);
        frmNote* n = addNote(QStringLiteral("alt"), before);
        frmNote* other = addNote(QStringLiteral("andere"));
        QVERIFY(SaveNotes());
        // The store holds "alt" at this point, so finding "neu" there later proves that
        // SetForeground saved.
        n->SetText(QStringLiteral("neu"));
        n->SetForeground(after);
        QCOMPARE(n->Foreground(), after);
        QCOMPARE(n->chkForeground->isChecked(), after);
        QCOMPARE(storedText(0), QStringLiteral("neu"));
        // The stacking of all notes was applied: every note is shown, in its layer.
        QVERIFY(n->isVisible());
        // Nothing was called on this note itself, so its being visible shows that the stacking
        // covers the other notes too.
        QVERIFY(other->isVisible());
        QCOMPARE(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint), after);
        QVERIFY(!other->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void toggleButtonSetsForeground()
    {
        FakeScreen screen(24);
        frmNote* n = addNote(QStringLiteral("oben"));
        n->chkForeground->click();
        QVERIFY(n->Foreground());
        QVERIFY(n->chkForeground->isChecked());
        QVERIFY(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        const Registry reg;
        QCOMPARE(reg.value(QString::fromLatin1(ProgramKey) + QStringLiteral("Note0\\Foreground"),
                              Registry::REG_DWORD)
                     .toInt(),
                 1);
        n->chkForeground->click();
        QVERIFY(!n->Foreground());
        QVERIFY(!n->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // Background notes come first and foreground notes last, each group in collection order. With
    // a and c in the foreground, the plan is b, d, a, c.
    void foregroundOrderPlansBothPassesInCollectionOrder()
    {
        FakeScreen screen(24);
        frmNote* a = addNote(QStringLiteral("a"), true);
        frmNote* b = addNote(QStringLiteral("b"));
        frmNote* c = addNote(QStringLiteral("c"), true);
        frmNote* d = addNote(QStringLiteral("d"));
        QCOMPARE(PlanForegroundOrder(GetNotes().Items()),
                 (QList<StackingStep>{{b, false}, {d, false}, {a, true}, {c, true}}));
        QVERIFY(PlanForegroundOrder({}).isEmpty());
    }

    // Qt hides a window when its flags change, so the stacking has to show each note again, and
    // position, size and mask must come through the change.
    void foregroundOrderShowsEveryNoteInItsLayer()
    {
        FakeScreen screen(24);
        FakeTray tray;
        frmNote* a = addNote(QStringLiteral("a"), true);
        frmNote* b = addNote(QStringLiteral("b"));
        frmNote* minimized = addNote(QStringLiteral("minimiert"));
        b->chkForeground->setChecked(true); // out of step; the stacking sets it right
        minimized->SetMinimized(true);
        const QPoint where = a->pos();

        ApplyForegroundOrder();
        for (frmNote* n : {a, b, minimized}) {
            QVERIFY(n->isVisible());
            QCOMPARE(n->chkForeground->isChecked(), n->Foreground());
            QCOMPARE(n->windowFlags().testFlag(Qt::WindowStaysOnTopHint), n->Foreground());
        }
        // The window is visible again, but the note still counts as minimized; the stacking leaves
        // that state alone.
        QVERIFY(minimized->Minimized());
        QVERIFY(minimized->notNotizIcon->IsShown()); // its tray icon stays
        QCOMPARE(a->pos(), where);
        QCOMPARE(a->size(), QSize(249, 161));
        // The shape survives the change of layer.
        QCOMPARE(a->mask().boundingRect(), QRect(0, 0, 249, 161));
    }

    void autoSizeFitsTheHeightToTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fontSize");
        QTest::newRow("one line") << QStringLiteral("Kurz") << 12;
        QTest::newRow("three lines") << QStringLiteral("eins\r\nzwei\r\ndrei") << 12;
        QTest::newRow("wrapped")
            << QStringLiteral("Ein langer Text, der in der Breite der Notiz mehrmals umbrechen "
                              "muss, damit die Höhe wächst und wächst.")
            << 20;
    }
    // The height is 240 twips above the text, the text itself, 240 below it and 255 for the time
    // label. A text 18 pixels high gives 270 + 480 + 255 = 1005 twips, or 67 pixels.
    void autoSizeFitsTheHeightToTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, fontSize);
        FakeScreen screen(24);
        frmNote n;
        n.SetText(text);
        n.SetFontNoteSize(fontSize);
        const int widthPx = n.lblMessage->width();
        // Measures the text separately with the label's own font and width; the 100000 pixels give
        // the wrapped lines all the height they need.
        const int textHeight =
            QFontMetrics(n.lblMessage->font())
                .boundingRect(QRect(0, 0, widthPx, 100000), Qt::TextWordWrap | Qt::AlignLeft, text)
                .height();
        n.AutoSize();
        QCOMPARE(n.Width(), 3735.0);
        QCOMPARE(n.lblMessage->width(), widthPx);
        QCOMPARE(n.lblMessage->height(), textHeight);
        QCOMPARE(n.lblMessage->pos(), QPoint(16, 16));
        QCOMPARE(n.Height(), textHeight * 15.0 + 480 + 255);
        // 240 twips between the text and the time label, which sits on the bottom edge.
        QCOMPARE(n.lblZeit->y() - n.lblMessage->geometry().bottom() - 1, 16);
        // QRect's bottom() is y + height - 1, hence the + 1 here and the - 1 in the gap above.
        QCOMPARE(n.lblZeit->geometry().bottom() + 1, n.height());
        QCOMPARE(n.mask().boundingRect().height(), n.height());
    }

    // By the sum in the previous test, a single pixel of text already gives 15 + 480 + 255 = 750
    // twips, exactly the minimum.
    void aTinyTextStillKeepsTheMinimumHeight()
    {
        FakeScreen screen(24);
        frmNote n;
        n.SetText(QStringLiteral("x"));
        n.SetFontNoteSize(8);
        n.AutoSize();
        QVERIFY(n.Height() >= 750.0);
        QVERIFY(n.height() >= 50);
    }

    // A larger or bolder font leaves the default 3735 by 2415 twips as they are; fitting the
    // height is left to AutoSize.
    void fontChangesKeepTheSize()
    {
        FakeScreen screen(24);
        frmNote n;
        n.SetFontNoteSize(25);
        n.SetFontNoteBold(true);
        QCOMPARE(n.Height(), 2415.0);
        QCOMPARE(n.Width(), 3735.0);
    }

    void fontNoteSizeReadsTheWholeNumberSet_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("8") << 8;
        QTest::newRow("13") << 13;
        QTest::newRow("25") << 25;
    }
    // The getter must return the number that was set, with no loss from a conversion, at both ends
    // of the editor's range of 8 to 25 and in between.
    void fontNoteSizeReadsTheWholeNumberSet()
    {
        QFETCH(int, size);
        frmNote n;
        n.SetFontNoteSize(size);
        QCOMPARE(n.FontNoteSize(), size);
    }

    // The text has a lone &, a doubled one and one before a letter, the forms that accelerator
    // handling would swallow or merge.
    void ampersandIsShownLiterally()
    {
        frmNote n;
        const QString text = QStringLiteral("Tom & Jerry &&C &x");
        n.SetText(text);
        QCOMPARE(n.Text(), text);
        QCOMPARE(n.lblMessage->textFormat(), Qt::PlainText);
        // A label that took '&' as an accelerator would draw the text narrower.
        QCOMPARE(n.lblMessage->sizeHint().width(),
                 QFontMetrics(n.lblMessage->font()).horizontalAdvance(text));
        QCOMPARE(n.TextCleaned(), text);
    }

    // Positions and sizes are multiples of 15 twips, so they pass through pixels without rounding:
    // 1500 twips are 100 pixels, 4500 are 300. Both sides are above the minimum of 750, which
    // would otherwise change them.
    void valueRoundTripKeepsEveryField()
    {
        FakeScreen screen(24);
        NoteData d;
        d.text = QStringLiteral("Zeile 1\r\nZeile 2 & mehr");
        d.creationTime = QStringLiteral("01.02.2024, 10:11:12");
        d.color = NoteColor::Blue;
        d.fontSize = 13;
        d.bold = true;
        d.underlined = true;
        d.alignment = NoteAlignment::Centre;
        d.foreground = true;
        d.left = 1500;
        d.top = 3000;
        d.width = 4500;
        d.height = 3000;
        frmNote n;
        n.fromData(d);
        QCOMPARE(n.toData(), d);
        QCOMPARE(n.CornerImage(), 111);
        QVERIFY(!n.chkForeground->isChecked()); // loading takes the flag only
    }
};

// The class has Q_OBJECT inside a .cpp, so moc's output is included after it; without that the
// class's meta-object would be missing at link time.
TAVLIN_TEST_MAIN(tst_frmNote)
#include "tst_frmnote.moc"
