/*
 * Tests two things: that the program icon draws the same pixels as a plain QIcon built from the
 * same resources, and that the tray control passes its state on correctly. The control tests put a
 * FakeTray in place of the notification area, change the control, and read back the recorded
 * operations with the icon, tooltip and callback value of each record. In the other direction,
 * tray.report feeds in a mouse code and signal spies count what the control emits. The last test
 * has no fake and exercises the Qt tray icon itself.
 */
#include "platform/desktopentry.h"
#include "support/faketray.h"
#include "support/testenv.h"
#include "tray/programicon.h"
#include "tray/trayicon.h"

#include <QImage>
#include <QPixmap>
#include <QSignalSpy>

using Op = NotifyIconOperation;

namespace {

// The default red and the blue used later give two icons with different cache keys, so a record
// can be matched to the icon that was set.
QIcon someIcon(QColor c = Qt::red)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

} // namespace

// Each private slot is run separately by Qt Test with its own fake and controls, so no test
// depends on what another one left behind.
class tst_TrayIcon : public QObject {
    Q_OBJECT

private slots:
    // The program icon reads its pictures only when drawn; what it draws must be what an icon
    // made from the same files draws, for every size asked for and in every mode.
    void programIconDrawsWhatAnIconOfItsFilesDraws_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode");
        // The list mixes small, large and non-square requests, because QIcon chooses and scales a
        // source differently depending on the size asked for.
        const QList<QSize> sizes = {{16, 16}, {22, 22}, {256, 256}, {8, 8},   {20, 20},
                                    {23, 23}, {40, 40}, {300, 300}, {30, 20}, {20, 64}};
        for (const QSize& size : sizes) {
            // addRow formats the row name like printf, so a failure names its size, for example
            // "30x20".
            QTest::addRow("%dx%d", size.width(), size.height()) << size << int(QIcon::Normal);
        }
        // These two rows cover the modes in which Qt derives an altered picture from the normal
        // one.
        QTest::addRow("disabled 22x22") << QSize(22, 22) << int(QIcon::Disabled);
        QTest::addRow("selected 40x40") << QSize(40, 40) << int(QIcon::Selected);
    }

    void programIconDrawsWhatAnIconOfItsFilesDraws()
    {
        QFETCH(QSize, size);
        QFETCH(int, mode);
        // The reference adds the files in the order of IconSizes. The comparison of availableSizes
        // below is a list comparison, so the program icon must report the same sizes in the same
        // order.
        QIcon reference;
        for (int side : DesktopEntry::IconSizes) {
            reference.addFile(DesktopEntry::iconResource(side), QSize(side, side));
        }
        const QIcon icon = programIcon();
        QCOMPARE(icon.availableSizes(), reference.availableSizes());
        // The mode travels through the data table as an int and becomes the enum again here.
        const auto m = static_cast<QIcon::Mode>(mode);
        QCOMPARE(icon.actualSize(size, m), reference.actualSize(size, m));
        const QImage drawn = icon.pixmap(size, m).toImage();
        // Two null images compare equal, so without this check the test would pass if neither icon
        // drew anything.
        QVERIFY(!drawn.isNull());
        QCOMPARE(drawn, reference.pixmap(size, m).toImage());
    }

    void newControlStartsEmptyEnabledAndHidden()
    {
        // As a local declared first, the fake outlives the control and can still take calls made
        // while the control is destroyed.
        FakeTray tray;
        TrayIcon n;
        QVERIFY(n.icon().isNull());
        QCOMPARE(n.toolTip(), QString());
        QVERIFY(n.isEnabled());
        QVERIFY(!n.isShown());
        QVERIFY(tray.calls.isEmpty());
    }

    void showTwiceAddsOnceThenModifies()
    {
        FakeTray tray;
        TrayIcon n;
        n.showIcon();
        n.showIcon();
        // The second show must not add the icon again; it goes out as a Modify of the icon already
        // there.
        QCOMPARE(tray.operations(0), (QList<Op>{Op::Add, Op::Modify}));
        QVERIFY(n.isShown());
        // The reference points into the recorded calls, so it has to be used up before a further
        // operation can make that list grow.
        const NotifyIconRecord& r = tray.calls.last().record;
        QCOMPARE(r.id, 1u);
        QCOMPARE(r.flags, 7u);
        QCOMPARE(r.callbackMessage, 0x200u);
    }

    void toolTipKeepsSixtyThreeCharacters_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        // The rows sit around the limit: 70 is well above it, 64 is one too many, 63 just fits,
        // and an empty text must stay empty.
        QTest::newRow("70") << 70 << 63;
        QTest::newRow("64") << 64 << 63;
        QTest::newRow("63") << 63 << 63;
        QTest::newRow("empty") << 0 << 0;
    }
    void toolTipKeepsSixtyThreeCharacters()
    {
        QFETCH(int, length);
        QFETCH(int, kept);
        FakeTray tray;
        TrayIcon n;
        QString text;
        for (int i = 0; i < length; ++i) {
            // Neighbouring letters differ, so a cut at the wrong place or end changes the text:
            // position 62, the last one kept of 70, holds 'k' because 62 % 26 is 10.
            text.append(QChar(u'a' + i % 26));
        }
        n.setToolTip(text);
        QCOMPARE(n.toolTip(), text.left(kept));
        n.showIcon();
        QCOMPARE(tray.calls.last().record.toolTip, text.left(kept));
    }

    // An emoji on the limit is kept whole or left out whole, never cut in half.
    void toolTipCutsAtWholeCharacters()
    {
        FakeTray tray;
        TrayIcon n;
        // This single character takes two UTF-16 units, so its QString size is 2.
        const QString emoji = QStringLiteral("\U0001F600");
        // 62 letters and the emoji are 63 characters but 64 units. The emoji must stay and "bc"
        // must go, which shows that the limit counts characters; cutting at 63 units would keep
        // half of the pair.
        n.setToolTip(QString(62, u'a') + emoji + QStringLiteral("bc"));
        QCOMPARE(n.toolTip(), QString(62, u'a') + emoji);
        // Here the letters fill the limit alone, so the emoji is the 64th character and drops out
        // entirely, leaving 63 units.
        n.setToolTip(QString(63, u'a') + emoji);
        QCOMPARE(n.toolTip(), QString(63, u'a'));
        n.showIcon();
        QCOMPARE(tray.calls.last().record.toolTip, QString(63, u'a'));
    }

    void changesWhileShownUpdateAtOnceAndWhileHiddenOnlyStore()
    {
        FakeTray tray;
        TrayIcon n;
        n.setToolTip(QStringLiteral("vorher"));
        n.setIcon(someIcon());
        QVERIFY(tray.calls.isEmpty()); // not shown: stored only

        n.showIcon();
        QCOMPARE(tray.calls.last().record.toolTip, QStringLiteral("vorher"));
        n.setToolTip(QStringLiteral("nachher"));
        QCOMPARE(tray.operations(0), (QList<Op>{Op::Add, Op::Modify}));
        QCOMPARE(tray.calls.last().record.toolTip, QStringLiteral("nachher"));
        const QIcon blue = someIcon(Qt::blue);
        n.setIcon(blue);
        // The three calls are the Add and one Modify each for the tooltip and the icon; a setter
        // that sent two updates would be noticed here.
        QCOMPARE(tray.calls.size(), 3);
        QCOMPARE(tray.calls.last().operation, Op::Modify);
        QCOMPARE(tray.calls.last().record.icon.cacheKey(), blue.cacheKey());

        n.hideIcon();
        n.setToolTip(QStringLiteral("versteckt"));
        QCOMPARE(tray.calls.size(), 4); // the Delete, nothing for the tooltip
        // Hiding removed the icon, so showing must start again with an Add, which also carries the
        // tooltip set in between.
        n.showIcon();
        QCOMPARE(tray.calls.last().operation, Op::Add);
        QCOMPARE(tray.calls.last().record.toolTip, QStringLiteral("versteckt"));
    }

    void enabledFalseRemovesAndTrueAddsEvenIfNeverShown()
    {
        FakeTray tray;
        TrayIcon never;
        // Enabling is more than a flag: although the control is enabled from the start, the call
        // has to put the icon in the tray.
        never.setEnabled(true);
        QVERIFY(never.isShown());
        QCOMPARE(tray.operations(0), (QList<Op>{Op::Add}));

        TrayIcon shown;
        shown.showIcon();
        // Disabling a shown icon takes it away, so isShown turns false without a call of hideIcon.
        shown.setEnabled(false);
        QVERIFY(!shown.isEnabled());
        QVERIFY(!shown.isShown());
        // The fake numbers the controls of this test from 0, so index 1 selects the operations of
        // shown and leaves out the Add of never.
        QCOMPARE(tray.operations(1), (QList<Op>{Op::Add, Op::Delete}));
    }

    void showWhileDisabledAddsWithoutMouseReports()
    {
        FakeTray tray;
        TrayIcon n;
        n.setEnabled(false);
        // Showing works in spite of the disabled state, and isEnabled is not needed for isShown;
        // what is missing is the callback value, so the reports below stay without effect.
        n.showIcon();
        QVERIFY(n.isShown());
        QCOMPARE(tray.calls.last().operation, Op::Add);
        QCOMPARE(tray.calls.last().record.callbackMessage, 0u);
        QSignalSpy dbl(&n, &TrayIcon::doubleClicked);
        QSignalSpy up(&n, &TrayIcon::released);
        QSignalSpy popup(&n, &TrayIcon::contextMenuRequested);
        tray.report(0, TrayIcon::WmLButtonDblClk);
        tray.report(0, TrayIcon::WmLButtonUp);
        tray.report(0, TrayIcon::WmContextMenu);
        QCOMPARE(dbl.size() + up.size() + popup.size(), 0);
    }

    void hideOfAnIconNotShownIsHarmless()
    {
        FakeTray tray;
        TrayIcon n;
        n.hideIcon();
        n.hideIcon();
        QVERIFY(!n.isShown());
        // Had a needless hide upset the shown state, this call would not be recorded as an Add.
        n.showIcon();
        QCOMPARE(tray.calls.last().operation, Op::Add);
    }

    void reportsRaiseTheirEvents_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("event");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("move") << 0x200 << "mouseMoved" << Qt::NoButton;
        QTest::newRow("left down") << 0x201 << "pressed" << Qt::LeftButton;
        QTest::newRow("left up") << 0x202 << "released" << Qt::LeftButton;
        QTest::newRow("left double") << 0x203 << "doubleClicked" << Qt::LeftButton;
        QTest::newRow("right down") << 0x204 << "pressed" << Qt::RightButton;
        QTest::newRow("right up") << 0x205 << "released" << Qt::RightButton;
        QTest::newRow("right double") << 0x206 << "doubleClicked" << Qt::RightButton;
        QTest::newRow("context") << 0x7B << "contextMenuRequested" << Qt::NoButton;
        // For codes that the control does not handle the name is empty, which equals no spy's
        // name, so each spy is expected to stay at 0.
        QTest::newRow("middle down") << 0x207 << "" << Qt::NoButton;
        QTest::newRow("middle up") << 0x208 << "" << Qt::NoButton;
        QTest::newRow("zero") << 0 << "" << Qt::NoButton;
    }
    void reportsRaiseTheirEvents()
    {
        QFETCH(int, code);
        QFETCH(QString, event);
        QFETCH(Qt::MouseButton, button);
        FakeTray tray;
        TrayIcon n;
        n.showIcon();
        // The spies are connected before the report, as a QSignalSpy does not see signals emitted
        // earlier.
        QSignalSpy move(&n, &TrayIcon::mouseMoved);
        QSignalSpy dbl(&n, &TrayIcon::doubleClicked);
        QSignalSpy down(&n, &TrayIcon::pressed);
        QSignalSpy up(&n, &TrayIcon::released);
        QSignalSpy popup(&n, &TrayIcon::contextMenuRequested);
        tray.report(0, code);
        const QList<std::pair<QString, QSignalSpy*>> spies = {{"mouseMoved", &move},
                                                              {"doubleClicked", &dbl},
                                                              {"pressed", &down},
                                                              {"released", &up},
                                                              {"contextMenuRequested", &popup}};
        for (const auto& [name, spy] : spies) {
            // The row's own signal must come exactly once and the other four not at all: 0x203 has
            // to raise doubleClicked without a pressed or released beside it.
            QCOMPARE(spy->size(), name == event ? 1 : 0);
            if (name == event && button != Qt::NoButton) {
                // The first signal argument is the button as a Qt::MouseButton. Rows with
                // Qt::NoButton skip this, so the test says nothing about the arguments of
                // mouseMoved and contextMenuRequested.
                QCOMPARE(spy->at(0).at(0).value<Qt::MouseButton>(), button);
            }
        }
    }

    void nothingIsReportedOnceHidden()
    {
        FakeTray tray;
        TrayIcon n;
        n.showIcon();
        n.hideIcon();
        QSignalSpy dbl(&n, &TrayIcon::doubleClicked);
        // The fake still delivers the code for index 0 after the icon is gone; the control has to
        // ignore it.
        tray.report(0, TrayIcon::WmLButtonDblClk);
        QCOMPARE(dbl.size(), 0);
    }

    void qtActivationsMapToTheOwnersEvents_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("code");
        // Qt reports a plain click as Trigger, which is turned into the code for the left button's
        // release and so ends in released, not pressed.
        QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << 0x202;
        QTest::newRow("double-click") << int(QSystemTrayIcon::DoubleClick) << 0x203;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << 0x7B;
        QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick) << 0;
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << 0;
    }
    void qtActivationsMapToTheOwnersEvents()
    {
        QFETCH(int, reason);
        QFETCH(int, code);
        // The mapping is a static function, so neither a control nor a fake is needed.
        QCOMPARE(TrayIcon::reportForActivation(QSystemTrayIcon::ActivationReason(reason)), code);
    }

    void checkedIconAssignmentIgnoresWhatIsNoIcon()
    {
        FakeTray tray;
        TrayIcon n;
        const QIcon good = someIcon();
        QVERIFY(n.setIconChecked(good));
        QCOMPARE(n.icon().cacheKey(), good.cacheKey());
        QVERIFY(!n.setIconChecked(QIcon()));
        QVERIFY(!n.setIconChecked(QIcon(QStringLiteral("/nonexistent/picture.png"))));
        // The return value alone would not prove a refusal; the unchanged key shows that the good
        // icon was kept through both attempts.
        QCOMPARE(n.icon().cacheKey(), good.cacheKey());
        n.setIcon(QIcon()); // the plain form stores anything
        QVERIFY(n.icon().isNull());
        n.showIcon(); // added with no picture
        QVERIFY(tray.calls.last().record.icon.isNull());
        QVERIFY(n.isShown());
    }

    void withoutANotificationAreaTheControlKeepsItsState()
    {
        // The real Qt tray icon: headless there is no notification area at all.
        TrayIcon n;
        n.setIcon(someIcon());
        n.setToolTip(QStringLiteral("Tavlin 1.6"));
        // No FakeTray exists in this test, so the checks rest on the control's own getters instead
        // of recorded calls.
        n.showIcon();
        QVERIFY(n.isShown());
        n.showIcon();
        n.setToolTip(QStringLiteral("Tavlin"));
        QCOMPARE(n.toolTip(), QStringLiteral("Tavlin"));
        // Disabling and enabling again brings the icon back without another showIcon, the same
        // rule as in the test with the fake.
        n.setEnabled(false);
        QVERIFY(!n.isShown());
        n.setEnabled(true);
        QVERIFY(n.isShown());
        n.hideIcon();
        QVERIFY(!n.isShown());
    }
};

// The moc output is included in this source file because the Q_OBJECT class is declared here and
// not in a header.
TAVLIN_TEST_MAIN(tst_TrayIcon)
#include "tst_trayicon.moc"
