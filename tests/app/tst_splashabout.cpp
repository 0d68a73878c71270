/*
 * Checks the start-up splash and the About box as live widgets. The splash tests set
 * TAVLIN_SPLASH_MS before a splash is built and, while showAndWait() blocks, look at it through a
 * zero timer queued beforehand. The About tests mostly go through one shared tray controller,
 * which creates the box on demand and hands out the current one, so cleanup() has to remove both
 * the variable and the box between tests. Layout checks compare widget geometry at two desktop
 * fonts and at the smallest window size.
 */
#include "app/aboutdialog.h"
#include "app/noteboard.h"
#include "app/splashscreen.h"
#include "app/traycontroller.h"
#include "notes/notecollection.h"
#include "notes/notestore.h"
#include "platform/programsettings.h"
#include "platform/windowgeometry.h"
#include "support/testenv.h"
#include "support/textroom.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// Finds the splash that showAndWait() creates by searching the application's top-level widgets,
// hidden ones included. Null means that no splash object exists any more, which is stronger than
// none being visible; the tests rely on that after showAndWait() has returned.
SplashScreen* openSplash()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<SplashScreen*>(w)) {
            return s;
        }
    }
    return nullptr;
}

} // namespace

// One instance serves all test functions, so the members below live for the whole run and a box
// left in m_tray would still be there for the next test.
class tst_SplashAbout : public QObject {
    Q_OBJECT

private:
    FakeScreen m_screen{24, 15, 15};
    TempStoreFile m_file;
    // From here on each member is initialised from the one declared above it. C++ initialises
    // members in declaration order and destroys them in reverse, so this order must stay.
    NoteStore m_store{m_file.path()};
    NoteCollection m_notes{m_store};
    NoteBoard m_board{m_notes};
    TrayController m_tray{m_board};

private Q_SLOTS:
    // Qt Test runs this after every data row, also after a failed one. The environment belongs to
    // the process: without the unset, the "40" row would still be in force for a later test that
    // expects the default.
    void cleanup()
    {
        qunsetenv("TAVLIN_SPLASH_MS");
        // A test that fails half-way leaves its box open; deleting it here lets the next
        // showAbout() start from none.
        if (AboutDialog* box = m_tray.aboutDialog()) {
            delete box;
        }
    }

    void splashDuration_data()
    {
        QTest::addColumn<QByteArray>("env");
        // Tells an unset variable from one set to the empty string, which the byte array alone
        // cannot show. Both must give 2500.
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("ms");
        QTest::newRow("unset") << QByteArray() << false << 2500;
        QTest::newRow("set by a test") << QByteArray("40") << true << 40;
        // Zero is a valid duration and is kept, while a negative or unreadable value falls back to
        // 2500.
        QTest::newRow("zero") << QByteArray("0") << true << 0;
        QTest::newRow("empty") << QByteArray("") << true << 2500;
        QTest::newRow("negative") << QByteArray("-5") << true << 2500;
        QTest::newRow("not a number") << QByteArray("bald") << true << 2500;
    }
    void splashDuration()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, set);
        QFETCH(int, ms);
        if (set) {
            qputenv("TAVLIN_SPLASH_MS", env);
        }
        QCOMPARE(SplashScreen::displayMilliseconds(), ms);
        // Never shown: the interval and the running timer must come from construction alone.
        SplashScreen splash;
        QCOMPARE(child<QTimer>(splash, QStringLiteral("tmrHide"))->interval(), ms);
        // No event loop runs between construction and this check, so even the timer of the "zero"
        // row is still pending.
        QVERIFY(child<QTimer>(splash, QStringLiteral("tmrHide"))
                    ->isActive()); // running from the moment it is loaded
        QVERIFY(child<QTimer>(splash, QStringLiteral("tmrHide"))->isSingleShot());
    }

    void splashLooksAsDesigned_data() { desktopFontRows(); }
    void splashLooksAsDesigned()
    {
        QFETCH(bool, large);
        // Must stand before the splash is built, so that its layout is made with the font of this
        // row.
        const DesktopFont desktop(large);
        SplashScreen splash;
        QCOMPARE(splash.windowTitle(), QStringLiteral("Bitte warten..."));
        auto* message = child<QLabel>(splash, QStringLiteral("lblMessage"));
        auto* icon = child<QLabel>(splash, QStringLiteral("imgIcon"));
        QCOMPARE(message->text(), QStringLiteral("Tavlin wird gestartet..."));
        QVERIFY(!icon->pixmap().isNull());
        QCOMPARE(icon->size(), twipsToPixels(480, 480)); // the picture keeps its size
        // Qt::Tool shares bits with other window types, and windowFlags() also carries hints.
        // Masking first and then comparing for equality rules out both a mere overlap and a
        // failure over a hint.
        QCOMPARE(splash.windowFlags() & Qt::WindowType_Mask, Qt::Tool); // no task-bar button
        const QRect screen = splash.screen()->geometry();
        // Checked before show(), so it is the splash's own placing that counts and not that of a
        // window manager.
        QCOMPARE(splash.pos(), centredTopLeft(screen, splash.size()));
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // The message stands right of the icon, level with it.
        QVERIFY(icon->geometry().right() < message->x());
        QVERIFY(message->geometry().top() <= icon->geometry().center().y() &&
                icon->geometry().center().y() <= message->geometry().bottom());
        QCOMPARE(cutTexts(&splash), QStringList());
        splash.resize(splash.minimumSize());
        // Lets the layout settle at the smaller size before the texts are measured again.
        QCoreApplication::processEvents();
        QCOMPARE(cutTexts(&splash), QStringList());
        // Ends the dialog through done(), since the splash ignores Escape and close(), as
        // splashIgnoresEscapeAndClose() checks.
        splash.done(QDialog::Accepted);
    }

    void splashHoldsUntilItsTimerFires()
    {
        qputenv("TAVLIN_SPLASH_MS", "30");
        bool shownModal = false;
        bool timerRunning = false;
        QPointer<SplashScreen> seen;
        // Queued before the blocking call, this runs inside the event loop of showAndWait(), well
        // before the 30 ms are over. It only records what it sees: a QVERIFY in the lambda would
        // return from the lambda and not from the test.
        QTimer::singleShot(0, [&] {
            seen = openSplash();
            shownModal = seen && seen->isVisible() && seen->isModal();
            timerRunning = seen && child<QTimer>(seen, QStringLiteral("tmrHide"))->isActive();
        });
        SplashScreen::showAndWait();
        QVERIFY(shownModal);
        QVERIFY(timerRunning);
        QVERIFY(seen.isNull()); // unloaded once it closed
        QCOMPARE(openSplash(), nullptr);
    }

    void aSplashOfNoTimeIsNotShown()
    {
        qputenv("TAVLIN_SPLASH_MS", "0");
        bool shown = false;
        // If showAndWait() ran an event loop, this probe would fire there and find the splash.
        QTimer::singleShot(0, [&] { shown = openSplash() != nullptr; });
        SplashScreen::showAndWait();
        // With no loop run so far the probe is still queued. It has to fire now, while the local
        // variable it writes to exists.
        QCoreApplication::processEvents();
        QVERIFY(!shown);
        QCOMPARE(openSplash(), nullptr);
    }

    void splashIgnoresEscapeAndClose()
    {
        // Long enough for the probe to act before the timer ends the splash by itself.
        qputenv("TAVLIN_SPLASH_MS", "100");
        bool stillThere = false;
        QTimer::singleShot(0, [&] {
            SplashScreen* s = openSplash();
            QTest::keyClick(s, Qt::Key_Escape);
            s->close();
            // Neither attempt may hide the splash or stop its timer. That showAndWait() returns
            // afterwards shows that the timer still closes it.
            stillThere = s->isVisible() && child<QTimer>(s, QStringLiteral("tmrHide"))->isActive();
        });
        SplashScreen::showAndWait();
        QVERIFY(stillThere);
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("topLeft");
        // Half of what the window leaves free: (1024 - 224) / 2 = 400 and (768 - 68) / 2 = 350.
        QTest::newRow("even") << QRect(0, 0, 1024, 768) << QSize(224, 68) << QPoint(400, 350);
        // 1025 - 218 = 807, whose half, 403.5, becomes 403; 769 - 63 = 706 gives 353 exactly.
        QTest::newRow("odd rest rounds down")
            << QRect(0, 0, 1025, 769) << QSize(218, 63) << QPoint(403, 353);
        // The screen's own origin is added: (1280 - 445) / 2 = 417 to the right of 1920.
        // Vertically (1024 - 409) / 2 = 307.5 becomes 307.
        QTest::newRow("second screen")
            << QRect(1920, 0, 1280, 1024) << QSize(445, 409) << QPoint(1920 + 417, 307);
        // The result is not clamped to the screen: (640 - 800) / 2 = -80 and (480 - 600) / 2 =
        // -60, so the window sticks out equally on both sides.
        QTest::newRow("larger than the screen")
            << QRect(0, 0, 640, 480) << QSize(800, 600) << QPoint(-80, -60);
    }
    void centring()
    {
        QFETCH(QRect, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, topLeft);
        QCOMPARE(centredTopLeft(screen, window), topLeft);
    }

    void aboutTexts()
    {
        m_tray.showAbout();
        AboutDialog* box = m_tray.aboutDialog();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(box->windowTitle(), QStringLiteral("Tavlin 1.6 - Info"));
        QCOMPARE(child<QLabel>(box, QStringLiteral("titleLabel"))->text(), QStringLiteral("Tavlin"));
        QCOMPARE(child<QLabel>(box, QStringLiteral("titleLabel"))->font().pointSize(), 18);
        QCOMPARE(child<QLabel>(box, QStringLiteral("versionLabel"))->text(),
                 QStringLiteral("Version 1.6.1"));
        QCOMPARE(child<QLabel>(box, QStringLiteral("versionLabel"))->font().pointSize(), 12);
        // The version a little indented below the title, every other text at the title's left
        // edge, right of the icon.
        const int left = child<QLabel>(box, QStringLiteral("titleLabel"))->x();
        QVERIFY(left > child<QLabel>(box, QStringLiteral("picIcon"))->geometry().right());
        QVERIFY(child<QLabel>(box, QStringLiteral("versionLabel"))->x() > left);
        QVERIFY(child<QLabel>(box, QStringLiteral("versionLabel"))->y() >
                child<QLabel>(box, QStringLiteral("titleLabel"))->y());
        // Listed in their order on the box, because the loop below also checks that each label
        // lies lower than the one before. The literals are UTF-8 with umlauts, hence fromUtf8() in
        // the comparison.
        const std::pair<QLabel*, const char*> texts[] = {
            {child<QLabel>(box, QStringLiteral("descriptionLabel")),
             "... hilft Ihnen, das Notizzettel-Chaos auf Ihrem Schreibtisch zu vermeiden."},
            {child<QLabel>(box, QStringLiteral("Label4")),
             "Heften Sie einfach eine Tavlin-Notiz auf Ihren Bildschirm."},
            {child<QLabel>(box, QStringLiteral("Label5")), "Sie können die Notizen"},
            {child<QLabel>(box, QStringLiteral("Label6")), "- frei auf Ihrem Desktop anordnen,"},
            {child<QLabel>(box, QStringLiteral("Label7")), "- Ihren Wünschen gemäß formatieren,"},
            {child<QLabel>(box, QStringLiteral("Label8")),
             "- in eine Datei exportieren und wieder daraus importieren,"},
            {child<QLabel>(box, QStringLiteral("Label9")), "- ausdrucken,"},
            {child<QLabel>(box, QStringLiteral("Label11")), "- per E-Mail verschicken und"},
            {child<QLabel>(box, QStringLiteral("Label12")),
             "- innerhalb eines Netzwerkes versenden."},
        };
        int lastTop = child<QLabel>(box, QStringLiteral("versionLabel"))->y();
        for (const auto& [label, text] : texts) {
            QCOMPARE(label->text(), QString::fromUtf8(text));
            QCOMPARE(label->x(), left);
            QVERIFY(label->y() > lastTop); // top to bottom in this order
            lastTop = label->y();
        }
        // The notices and addresses are settings.
        QCOMPARE(child<QLabel>(box, QStringLiteral("Label10"))->text(),
                 ProgramSettings::distributionNotice());
        QVERIFY(child<QLabel>(box, QStringLiteral("Label10"))->wordWrap());
        QCOMPARE(child<QLabel>(box, QStringLiteral("Label2"))->text(),
                 ProgramSettings::rightsNotice());
        QCOMPARE(child<QLabel>(box, QStringLiteral("Label1"))->text(),
                 QStringLiteral("E-Mail: ") + ProgramSettings::contactAddress());
        QCOMPARE(child<QLabel>(box, QStringLiteral("Label3"))->text(),
                 QStringLiteral("Homepage: ") + ProgramSettings::homepageAddress());
        // The comparisons above take their expected values from the settings and would also pass
        // with an empty address, so the content is checked separately.
        QVERIFY(!ProgramSettings::contactAddress().isEmpty());
        QVERIFY(ProgramSettings::homepageAddress().startsWith(QStringLiteral("https://")));
        // The first line separates the description from the notices, the second the notices from
        // the button.
        QVERIFY(child<QFrame>(box, QStringLiteral("Line1"))->y() >
                    child<QLabel>(box, QStringLiteral("Label12"))->y() &&
                child<QFrame>(box, QStringLiteral("Line1"))->y() <
                    child<QLabel>(box, QStringLiteral("Label10"))->y());
        QVERIFY(child<QFrame>(box, QStringLiteral("Line2"))->y() >
                    child<QLabel>(box, QStringLiteral("Label3"))->y() &&
                child<QFrame>(box, QStringLiteral("Line2"))->y() <
                    child<QPushButton>(box, QStringLiteral("cmdOK"))->y());
        QCOMPARE(child<QFrame>(box, QStringLiteral("Line1"))->frameShadow(), QFrame::Sunken);
        QCOMPARE(child<QPushButton>(box, QStringLiteral("cmdOK"))->text(), QStringLiteral("&OK"));
        // The notices and addresses below the first line, in this order, at the same left edge;
        // OK at the bottom right, its right edge where the lines end.
        lastTop = child<QFrame>(box, QStringLiteral("Line1"))->y();
        for (const char* name : {"Label10", "Label2", "Label1", "Label3"}) {
            auto* label = child<QLabel>(box, QString::fromLatin1(name));
            QCOMPARE(label->x(), left);
            QVERIFY(label->y() > lastTop);
            lastTop = label->y();
        }
        QCOMPARE(child<QPushButton>(box, QStringLiteral("cmdOK"))->geometry().right(),
                 child<QFrame>(box, QStringLiteral("Line2"))->geometry().right());
        QVERIFY(child<QPushButton>(box, QStringLiteral("cmdOK"))->x() >
                child<QFrame>(box, QStringLiteral("Line2"))->geometry().center().x());
        QVERIFY(child<QPushButton>(box, QStringLiteral("cmdOK"))->isDefault());
        QVERIFY(!child<QLabel>(box, QStringLiteral("picIcon"))->pixmap().isNull());
        QCOMPARE(box->pos(), centredTopLeft(box->screen()->geometry(), box->size()));
    }

    // Every text whole at the desktop's font and at a large one, also at the box's least size.
    void aboutFitsItsTexts_data() { desktopFontRows(); }
    void aboutFitsItsTexts()
    {
        QFETCH(bool, large);
        const DesktopFont desktop(large);
        // A box of its own on the stack, apart from the one m_tray keeps, built after the font is
        // set.
        AboutDialog box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(cutTexts(&box), QStringList());
        QCOMPARE(box.pos(), centredTopLeft(box.screen()->geometry(), box.size()));
        box.resize(box.minimumSize());
        QCoreApplication::processEvents();
        QCOMPARE(cutTexts(&box), QStringList());
        // Wider, the wrapped notice takes fewer lines and the box may grow.
        box.resize(box.minimumSize() + QSize(200, 100));
        QCoreApplication::processEvents();
        QCOMPARE(cutTexts(&box), QStringList());
        // The minimum is read afresh after the layout has run, so this also expects it to be the
        // same at the greater width.
        QCOMPARE(box.size(), box.minimumSize() + QSize(200, 100));
        // OK stays at the bottom right of the taller box.
        const QRect ok = child<QPushButton>(&box, QStringLiteral("cmdOK"))->geometry();
        // The gaps below and to the right of OK must each be smaller than the button is high.
        QVERIFY(box.height() - ok.bottom() < ok.height());
        QVERIFY(box.width() - ok.right() < ok.height());
        // The hint combines the minimise and maximise bits, so a zero result means that the box
        // has neither button.
        QVERIFY(!(box.windowFlags() & Qt::WindowMinMaxButtonsHint));
    }

    void aboutIsOneWindow()
    {
        m_tray.showAbout();
        QPointer<AboutDialog> first = m_tray.aboutDialog();
        m_tray.showAbout();
        // The second call must bring back the same object. Had the first box been deleted, the
        // QPointer would be null and the comparison would fail.
        QCOMPARE(m_tray.aboutDialog(), first.data());
        QVERIFY(first->isVisible());
    }

    void aboutCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void aboutCloses()
    {
        QFETCH(QString, how);
        m_tray.showAbout();
        QPointer<AboutDialog> box = m_tray.aboutDialog();
        if (how == "ok") {
            QTest::mouseClick(child<QPushButton>(box, QStringLiteral("cmdOK")), Qt::LeftButton);
        } else if (how == "enter") {
            // Sent to the box and not to the button: Return has to reach OK as the default button.
            QTest::keyClick(box, Qt::Key_Return);
        } else if (how == "escape") {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            // Unlike the splash, the box must accept being closed, which close() reports by
            // returning true.
            QVERIFY(box->close());
        }
        // Closing only schedules the deletion, and no event loop runs here to carry it out.
        // Without this call the box would still exist at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box.isNull()); // unloaded
        QCOMPARE(m_tray.aboutDialog(), nullptr);
        m_tray.showAbout(); // and loaded again on the next use
        QVERIFY(m_tray.aboutDialog());
    }
};

TAVLIN_TEST_MAIN(tst_SplashAbout)
#include "tst_splashabout.moc"
