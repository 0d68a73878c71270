/*
 * Checks TrayIcon and programIcon() without a real desktop. A FakeTray takes the place of the
 * notification area, and a TrayIcon made after it is found there by an index counted from 0 in
 * order of creation. Calls on the control go outward, and the test compares what the control says
 * of itself with what arrived in the fake. Clicks come the other way: tray.activate() plays the
 * user, and signal spies count what the control raises. The program icon is compared with a plain
 * QIcon instead, and the last test runs with no fake in place.
 */
#include "platform/desktopentry.h"
#include "support/faketray.h"
#include "support/testenv.h"
#include "tray/programicon.h"
#include "tray/trayicon.h"

#include <QImage>
#include <QPixmap>
#include <QSignalSpy>

namespace {

// Each call builds a new icon with its own cacheKey(), while copies of one icon share that key. A
// test that wants to recognise its icon later must keep it in a variable, not call this twice.
QIcon someIcon(QColor c = Qt::red)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

} // namespace

// Qt Test runs each private slot as a test and feeds a slot the rows of the one with the same name
// plus _data. Where a FakeTray is used it is declared before the control: it must be in place when
// the constructor runs, and as locals are destroyed in reverse order it outlives a control on the
// stack.
class tst_TrayIcon : public QObject {
    Q_OBJECT

private slots:
    // The program icon reads its pictures only when drawn; what it draws must be what an icon
    // made from the same files draws, for every size asked for and in every mode.
    void programIconDrawsWhatAnIconOfItsFilesDraws_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("mode");
        // Squares are mixed with two oblong sizes, 30x20 and 20x64, so that the choice of picture
        // and its scaling must agree there as well.
        const QList<QSize> sizes = {{16, 16}, {22, 22}, {256, 256}, {8, 8},   {20, 20},
                                    {23, 23}, {40, 40}, {300, 300}, {30, 20}, {20, 64}};
        for (const QSize& size : sizes) {
            QTest::addRow("%dx%d", size.width(), size.height()) << size << int(QIcon::Normal);
        }
        QTest::addRow("disabled 22x22") << QSize(22, 22) << int(QIcon::Disabled);
        QTest::addRow("selected 40x40") << QSize(40, 40) << int(QIcon::Selected);
    }

    void programIconDrawsWhatAnIconOfItsFilesDraws()
    {
        QFETCH(QSize, size);
        QFETCH(int, mode);
        QIcon reference;
        // Built from the same list of sizes and the same resources, so a size added to IconSizes
        // is covered here without a change to the test.
        for (int side : DesktopEntry::IconSizes) {
            reference.addFile(DesktopEntry::iconResource(side), QSize(side, side));
        }
        const QIcon icon = programIcon();
        QCOMPARE(icon.availableSizes(), reference.availableSizes());
        const auto m = static_cast<QIcon::Mode>(mode);
        QCOMPARE(icon.actualSize(size, m), reference.actualSize(size, m));
        const QImage drawn = icon.pixmap(size, m).toImage();
        // Two null images compare equal, so without this check the comparison below would pass if
        // neither icon drew anything.
        QVERIFY(!drawn.isNull());
        QCOMPARE(drawn, reference.pixmap(size, m).toImage());
    }

    void newControlStartsEmptyEnabledAndHidden()
    {
        FakeTray tray;
        TrayIcon n;
        QVERIFY(n.icon().isNull());
        QCOMPARE(n.toolTip(), QString());
        QVERIFY(n.isEnabled());
        QVERIFY(!n.isShown());
        // The entry in the tray is made by the constructor, not by the first showIcon(): one is
        // made, yet none has been shown.
        QCOMPARE(tray.made(), 1);
        QVERIFY(!tray.isShown(0));
        QCOMPARE(tray.timesShown(0), 0);
    }

    void showTwiceShowsOnceThenUpdates()
    {
        FakeTray tray;
        TrayIcon n;
        n.setToolTip(QStringLiteral("erst"));
        n.showIcon();
        n.setToolTip(QStringLiteral("dann"));
        // Showing a shown icon must not add it a second time, so the count stays at 1 while the
        // newer text stands in the tray.
        n.showIcon();
        QVERIFY(n.isShown());
        QVERIFY(tray.isShown(0));
        QCOMPARE(tray.timesShown(0), 1);
        QCOMPARE(tray.toolTip(0), QStringLiteral("dann"));
    }

    void toolTipKeepsSixtyThreeCharacters_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        // 64 is the shortest length that loses a character and 63 the longest that loses none.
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
            // The letters run through the alphabet so that keeping the wrong part would show: of
            // 70 characters the first 63 end in 'k' (62 % 26 = 10), while the last 63 would begin
            // with 'h'.
            text.append(QChar(u'a' + i % 26));
        }
        n.setToolTip(text);
        // The text is already cut when stored, before the tray has seen it, so toolTip() and the
        // tray agree.
        QCOMPARE(n.toolTip(), text.left(kept));
        n.showIcon();
        QCOMPARE(tray.toolTip(0), text.left(kept));
    }

    // An emoji on the limit is kept whole or left out whole, never cut in half.
    void toolTipCutsAtWholeCharacters()
    {
        FakeTray tray;
        TrayIcon n;
        const QString emoji = QStringLiteral("\U0001F600");
        // The limit counts whole characters, not QChars. The emoji takes two QChars, so 62 letters
        // and the emoji are 63 characters in 64 QChars: it stays and "bc" goes. After 63 letters
        // it would be the 64th character and is dropped.
        n.setToolTip(QString(62, u'a') + emoji + QStringLiteral("bc"));
        QCOMPARE(n.toolTip(), QString(62, u'a') + emoji);
        n.setToolTip(QString(63, u'a') + emoji);
        QCOMPARE(n.toolTip(), QString(63, u'a'));
        n.showIcon();
        QCOMPARE(tray.toolTip(0), QString(63, u'a'));
    }

    void changesWhileShownUpdateAtOnceAndWhileHiddenOnlyStore()
    {
        FakeTray tray;
        TrayIcon n;
        n.setToolTip(QStringLiteral("vorher"));
        n.setIcon(someIcon());
        // Not shown: stored only, nothing reached the notification area.
        QVERIFY(!tray.isShown(0));
        QCOMPARE(tray.toolTip(0), QString());
        QVERIFY(tray.icon(0).isNull());

        n.showIcon();
        QCOMPARE(tray.toolTip(0), QStringLiteral("vorher"));
        n.setToolTip(QStringLiteral("nachher"));
        QCOMPARE(tray.toolTip(0), QStringLiteral("nachher"));
        const QIcon blue = someIcon(Qt::blue);
        n.setIcon(blue);
        // QIcon has no equality operator; equal cache keys show that the tray holds this very
        // icon.
        QCOMPARE(tray.icon(0).cacheKey(), blue.cacheKey());
        QVERIFY(tray.isShown(0));
        QCOMPARE(tray.timesShown(0), 1); // updated in place

        n.hideIcon();
        n.setToolTip(QStringLiteral("versteckt"));
        QVERIFY(!tray.isShown(0));
        QCOMPARE(tray.toolTip(0), QStringLiteral("nachher")); // nothing for the tooltip
        // Showing again must hand over what was stored while hidden, and it counts as a second
        // showing, unlike the updates in place above.
        n.showIcon();
        QVERIFY(tray.isShown(0));
        QCOMPARE(tray.timesShown(0), 2);
        QCOMPARE(tray.toolTip(0), QStringLiteral("versteckt"));
    }

    void enabledFalseRemovesAndTrueAddsEvenIfNeverShown()
    {
        FakeTray tray;
        TrayIcon never;
        // A new control is enabled already, so this call changes no value and must show the icon
        // all the same. A setter that returns early when the value is unchanged would break this.
        never.setEnabled(true);
        QVERIFY(never.isShown());
        QVERIFY(tray.isShown(0));

        // The first control still exists and holds index 0, so this one is index 1 in the same
        // tray.
        TrayIcon shown;
        shown.showIcon();
        shown.setEnabled(false);
        QVERIFY(!shown.isEnabled());
        QVERIFY(!shown.isShown());
        QCOMPARE(tray.timesShown(1), 1);
        QVERIFY(!tray.isShown(1));
    }

    void showWhileDisabledShowsWithoutSignals()
    {
        FakeTray tray;
        TrayIcon n;
        n.setEnabled(false);
        // Being disabled does not stop showIcon(); it only silences the signals. Hiding happens at
        // the moment of setEnabled(false), not as a lasting ban.
        n.showIcon();
        QVERIFY(n.isShown());
        QVERIFY(tray.isShown(0));
        QSignalSpy click(&n, &TrayIcon::activated);
        QSignalSpy dbl(&n, &TrayIcon::doubleClicked);
        QSignalSpy popup(&n, &TrayIcon::contextMenuRequested);
        tray.activate(0, QSystemTrayIcon::Trigger);
        tray.activate(0, QSystemTrayIcon::DoubleClick);
        tray.activate(0, QSystemTrayIcon::Context);
        QCOMPARE(click.size() + dbl.size() + popup.size(), 0);
        // Enabled again, the icon is shown anew and reports.
        n.setEnabled(true);
        tray.activate(0, QSystemTrayIcon::DoubleClick);
        QCOMPARE(dbl.size(), 1);
    }

    void hideOfAnIconNotShownIsHarmless()
    {
        FakeTray tray;
        TrayIcon n;
        n.hideIcon();
        n.hideIcon();
        QVERIFY(!n.isShown());
        QVERIFY(!tray.isShown(0));
        // The two needless hides must leave nothing behind: this show works and counts as the
        // first.
        n.showIcon();
        QVERIFY(tray.isShown(0));
        QCOMPARE(tray.timesShown(0), 1);
    }

    void activationsRaiseTheirSignals_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("signal");
        QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << "activated";
        QTest::newRow("double-click") << int(QSystemTrayIcon::DoubleClick) << "doubleClicked";
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << "contextMenuRequested";
        // An empty name matches none of the three spies, so these rows expect silence from all of
        // them.
        QTest::newRow("middle") << int(QSystemTrayIcon::MiddleClick) << "";
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << "";
    }
    void activationsRaiseTheirSignals()
    {
        QFETCH(int, reason);
        QFETCH(QString, signal);
        FakeTray tray;
        TrayIcon n;
        n.showIcon();
        QSignalSpy click(&n, &TrayIcon::activated);
        QSignalSpy dbl(&n, &TrayIcon::doubleClicked);
        QSignalSpy popup(&n, &TrayIcon::contextMenuRequested);
        tray.activate(0, QSystemTrayIcon::ActivationReason(reason));
        const QList<std::pair<QString, QSignalSpy*>> spies = {
            {"activated", &click}, {"doubleClicked", &dbl}, {"contextMenuRequested", &popup}};
        // All three spies are checked in each row, so an extra signal fails as surely as a missing
        // one: the double-click row expects 0, 1 and 0.
        for (const auto& [name, spy] : spies) {
            QCOMPARE(spy->size(), name == signal ? 1 : 0);
        }
    }

    // The way to choose an icon depends on what the notification area reports: a double-click in
    // an XEmbed tray, the single click (the activation) on a StatusNotifierItem host, which never
    // reports double-clicks.
    void chosenFollowsTheKindOfNotificationArea_data()
    {
        QTest::addColumn<TrayKind>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("chosen");
        const int click = QSystemTrayIcon::Trigger;
        const int dbl = QSystemTrayIcon::DoubleClick;
        QTest::newRow("XEmbed, double-click") << TrayKind::XEmbed << dbl << true;
        QTest::newRow("XEmbed, click") << TrayKind::XEmbed << click << false;
        QTest::newRow("XEmbed, context")
            << TrayKind::XEmbed << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("StatusNotifier, click") << TrayKind::StatusNotifier << click << true;
        QTest::newRow("StatusNotifier, middle")
            << TrayKind::StatusNotifier << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("StatusNotifier, context")
            << TrayKind::StatusNotifier << int(QSystemTrayIcon::Context) << false;
    }
    void chosenFollowsTheKindOfNotificationArea()
    {
        QFETCH(TrayKind, kind);
        QFETCH(int, reason);
        QFETCH(bool, chosen);
        FakeTray tray;
        tray.setKind(kind);
        TrayIcon n;
        n.showIcon();
        QCOMPARE(n.trayKind(), kind);
        QSignalSpy chose(&n, &TrayIcon::chosen);
        QSignalSpy click(&n, &TrayIcon::activated);
        tray.activate(0, QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(chose.size(), chosen ? 1 : 0);
        // The plain click is reported as ever, whatever else it means.
        QCOMPARE(click.size(), reason == QSystemTrayIcon::Trigger ? 1 : 0);
    }

    // An icon whose owner goes away on the click raises nothing after it.
    void anIconTakenAwayByItsClickRaisesNoMore()
    {
        FakeTray tray;
        // The kind matters: in an XEmbed tray a click raises no chosen() anyway, and a count of 0
        // would prove nothing.
        tray.setKind(TrayKind::StatusNotifier);
        auto* n = new TrayIcon;
        n->showIcon();
        int chosen = 0;
        // The control is deleted inside its own signal, so once activated() returns the emitting
        // code may no longer touch it. The count of 0 also fixes the order: were chosen() raised
        // before activated(), it would be 1.
        QObject::connect(n, &TrayIcon::activated, [n] { delete n; });
        QObject::connect(n, &TrayIcon::chosen, [&chosen] { ++chosen; });
        tray.activate(0, QSystemTrayIcon::Trigger);
        QCOMPARE(chosen, 0);
    }

    void nothingIsReportedOnceHidden()
    {
        FakeTray tray;
        TrayIcon n;
        n.showIcon();
        n.hideIcon();
        QSignalSpy dbl(&n, &TrayIcon::doubleClicked);
        tray.activate(0, QSystemTrayIcon::DoubleClick);
        QCOMPARE(dbl.size(), 0);
    }

    void checkedIconAssignmentIgnoresWhatIsNoIcon()
    {
        FakeTray tray;
        TrayIcon n;
        const QIcon good = someIcon();
        QVERIFY(n.setIconChecked(good));
        QCOMPARE(n.icon().cacheKey(), good.cacheKey());
        QVERIFY(!n.setIconChecked(QIcon()));
        // In Qt an icon that names a missing file may still be non-null, so isNull() alone is not
        // enough to refuse it.
        QVERIFY(!n.setIconChecked(QIcon(QStringLiteral("/nonexistent/picture.png"))));
        QCOMPARE(n.icon().cacheKey(), good.cacheKey());
        n.setIcon(QIcon()); // the plain form stores anything
        QVERIFY(n.icon().isNull());
        n.showIcon(); // shown with no picture
        QVERIFY(tray.isShown(0));
        QVERIFY(tray.icon(0).isNull());
        QVERIFY(n.isShown());
    }

    void withoutANotificationAreaTheControlKeepsItsState()
    {
        // The real Qt tray icon: headless there is no notification area at all.
        TrayIcon n;
        QCOMPARE(n.trayKind(), TrayKind::None);
        n.setIcon(someIcon());
        n.setToolTip(QStringLiteral("Tavlin 1.6"));
        // isShown() tells what was asked of the control, not what can be seen: it turns true with
        // no area to show the icon in, and follows setEnabled() and hideIcon() just the same.
        n.showIcon();
        QVERIFY(n.isShown());
        n.showIcon();
        n.setToolTip(QStringLiteral("Tavlin"));
        QCOMPARE(n.toolTip(), QStringLiteral("Tavlin"));
        n.setEnabled(false);
        QVERIFY(!n.isShown());
        n.setEnabled(true);
        QVERIFY(n.isShown());
        n.hideIcon();
        QVERIFY(!n.isShown());
    }
};

// The include of the .moc file has to come after the class: with Q_OBJECT in a .cpp file, the
// generated code needs the full definition above it.
TAVLIN_TEST_MAIN(tst_TrayIcon)
#include "tst_trayicon.moc"
