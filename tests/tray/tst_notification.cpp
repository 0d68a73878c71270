/*
 * Checks the tray icon control by calling it and then reading the operations and records that a
 * FakeTray collected in its place. Most tests follow one path: create the fake, create the
 * control, show it, then either compare the recorded Add, Modify and Delete calls or send a mouse
 * code back through tray.report and count the signals. Reports and operations are addressed by an
 * index that starts at 0 and follows the controls of that test. One test leaves the fake out and
 * so runs against the real Qt tray icon.
 */
#include "support/faketray.h"
#include "support/testenv.h"
#include "tray/notification.h"

#include <QPixmap>
#include <QSignalSpy>

using Op = NotifyIconOperation;

namespace {

// A filled pixmap makes the icon non-null, which the checked assignment demands; separate calls
// give icons with different cache keys, so the tests can tell them apart.
QIcon someIcon(QColor c = Qt::red)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

} // namespace

// Qt Test runs each private slot as a test on its own; a slot ending in _data supplies the rows
// for the slot of the same name, which then runs once per row.
class tst_Notification : public QObject {
    Q_OBJECT

private slots:
    void newControlStartsEmptyEnabledAndHidden()
    {
        // The fake is declared before the control, so it is also destroyed after it and still
        // exists while the control's destructor runs.
        FakeTray tray;
        Notification n;
        QVERIFY(n.IconFile().isNull());
        QCOMPARE(n.IconToolTip(), QString());
        QVERIFY(n.Enabled());
        QVERIFY(!n.IsShown());
        QVERIFY(tray.calls.isEmpty());
    }

    void showTwiceAddsOnceThenModifies()
    {
        FakeTray tray;
        Notification n;
        n.ShowIcon();
        n.ShowIcon();
        QCOMPARE(tray.operations(0), (QList<Op>{Op::Add, Op::Modify}));
        QVERIFY(n.IsShown());
        // This refers into the list of calls and may dangle once another operation is recorded, so
        // nothing that touches the icon may come between here and the last comparison.
        const NotifyIconRecord& r = tray.calls.last().record;
        QCOMPARE(r.id, 1u);
        QCOMPARE(r.flags, 7u);
        QCOMPARE(r.callbackMessage, 0x200u);
    }

    void toolTipKeepsSixtyThreeCharacters_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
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
        Notification n;
        QString text;
        for (int i = 0; i < length; ++i) {
            // The letters repeat with period 26, so the text shows which end was cut: of 70
            // characters the first 63 run from 'a' to 'k', while the last 63 would start with 'h'.
            text.append(QChar(u'a' + i % 26));
        }
        n.SetIconToolTip(text);
        QCOMPARE(n.IconToolTip(), text.left(kept));
        // The record is compared as well as the getter, which proves that the shortened text is
        // what reaches the tray.
        n.ShowIcon();
        QCOMPARE(tray.calls.last().record.toolTip, text.left(kept));
    }

    void changesWhileShownUpdateAtOnceAndWhileHiddenOnlyStore()
    {
        FakeTray tray;
        Notification n;
        n.SetIconToolTip(QStringLiteral("vorher"));
        n.SetIconFile(someIcon());
        QVERIFY(tray.calls.isEmpty()); // not shown: stored only

        n.ShowIcon();
        QCOMPARE(tray.calls.last().record.toolTip, QStringLiteral("vorher"));
        n.SetIconToolTip(QStringLiteral("nachher"));
        QCOMPARE(tray.operations(0), (QList<Op>{Op::Add, Op::Modify}));
        QCOMPARE(tray.calls.last().record.toolTip, QStringLiteral("nachher"));
        const QIcon blue = someIcon(Qt::blue);
        n.SetIconFile(blue);
        QCOMPARE(tray.calls.size(), 3);
        QCOMPARE(tray.calls.last().operation, Op::Modify);
        // QIcon has no equality operator; equal cache keys show that the record carries this very
        // icon and not the earlier red one.
        QCOMPARE(tray.calls.last().record.icon.cacheKey(), blue.cacheKey());

        n.HideIcon();
        n.SetIconToolTip(QStringLiteral("versteckt"));
        QCOMPARE(tray.calls.size(), 4); // the Delete, nothing for the tooltip
        n.ShowIcon();
        QCOMPARE(tray.calls.last().operation, Op::Add);
        // The text stored while hidden travels with the next Add, so no separate Modify is needed
        // after showing again.
        QCOMPARE(tray.calls.last().record.toolTip, QStringLiteral("versteckt"));
    }

    void enabledFalseRemovesAndTrueAddsEvenIfNeverShown()
    {
        FakeTray tray;
        Notification never;
        // A new control is already enabled, so this sets the value it has. It must add the icon
        // all the same; a setter that returned early on an unchanged value would fail here.
        never.SetEnabled(true);
        QVERIFY(never.IsShown());
        QCOMPARE(tray.operations(0), (QList<Op>{Op::Add}));

        Notification shown;
        shown.ShowIcon();
        shown.SetEnabled(false);
        QVERIFY(!shown.Enabled());
        QVERIFY(!shown.IsShown());
        // Index 1 is the second control of this test: both share one fake, and the first keeps its
        // own list with the single Add.
        QCOMPARE(tray.operations(1), (QList<Op>{Op::Add, Op::Delete}));
    }

    void showWhileDisabledAddsWithoutMouseReports()
    {
        FakeTray tray;
        Notification n;
        n.SetEnabled(false);
        n.ShowIcon();
        QVERIFY(n.IsShown());
        QCOMPARE(tray.calls.last().operation, Op::Add);
        // An enabled control registers 0x200 here; 0 goes with a control whose mouse reports raise
        // nothing, as the three reports below confirm.
        QCOMPARE(tray.calls.last().record.callbackMessage, 0u);
        QSignalSpy dbl(&n, &Notification::DblClick);
        QSignalSpy up(&n, &Notification::MouseUp);
        QSignalSpy popup(&n, &Notification::Popup);
        tray.report(0, Notification::WmLButtonDblClk);
        tray.report(0, Notification::WmLButtonUp);
        tray.report(0, Notification::WmContextMenu);
        // Sizes cannot be negative, so a sum of 0 means that none of the three signals was raised.
        QCOMPARE(dbl.size() + up.size() + popup.size(), 0);
    }

    void hideOfAnIconNotShownIsHarmless()
    {
        FakeTray tray;
        Notification n;
        n.HideIcon();
        n.HideIcon();
        QVERIFY(!n.IsShown());
        n.ShowIcon();
        // The two needless hides must leave no trace: the next show has to be an Add, not a Modify
        // of an icon that does not exist.
        QCOMPARE(tray.calls.last().operation, Op::Add);
    }

    void reportsRaiseTheirEvents_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("button");
        QTest::newRow("move") << 0x200 << "MouseMove" << 0;
        QTest::newRow("left down") << 0x201 << "MouseDown" << 1;
        QTest::newRow("left up") << 0x202 << "MouseUp" << 1;
        QTest::newRow("left double") << 0x203 << "DblClick" << 1;
        QTest::newRow("right down") << 0x204 << "MouseDown" << 2;
        QTest::newRow("right up") << 0x205 << "MouseUp" << 2;
        QTest::newRow("right double") << 0x206 << "DblClick" << 2;
        QTest::newRow("context") << 0x7B << "Popup" << 0;
        // An empty event name matches none of the spies, so these rows demand that the code raises
        // no signal at all.
        QTest::newRow("middle down") << 0x207 << "" << 0;
        QTest::newRow("middle up") << 0x208 << "" << 0;
        QTest::newRow("zero") << 0 << "" << 0;
    }
    void reportsRaiseTheirEvents()
    {
        QFETCH(int, code);
        QFETCH(QString, event);
        QFETCH(int, button);
        FakeTray tray;
        Notification n;
        n.ShowIcon();
        QSignalSpy move(&n, &Notification::MouseMove);
        QSignalSpy dbl(&n, &Notification::DblClick);
        QSignalSpy down(&n, &Notification::MouseDown);
        QSignalSpy up(&n, &Notification::MouseUp);
        QSignalSpy popup(&n, &Notification::Popup);
        tray.report(0, code);
        const QList<std::pair<QString, QSignalSpy*>> spies = {{"MouseMove", &move},
                                                              {"DblClick", &dbl},
                                                              {"MouseDown", &down},
                                                              {"MouseUp", &up},
                                                              {"Popup", &popup}};
        for (const auto& [name, spy] : spies) {
            // All five spies are checked in each row, so a code that raised its own signal and a
            // second one would fail. For 0x204, MouseDown must count 1 and the other four 0.
            QCOMPARE(spy->size(), name == event ? 1 : 0);
            // Button 0 marks rows without a button to compare; the size check above runs first, so
            // reading the first entry is valid.
            if (name == event && button != 0) {
                QCOMPARE(spy->at(0).at(0).toInt(), button);
            }
        }
    }

    void nothingIsReportedOnceHidden()
    {
        FakeTray tray;
        Notification n;
        n.ShowIcon();
        n.HideIcon();
        // The spy is connected after hiding, so it counts just what the late report causes.
        QSignalSpy dbl(&n, &Notification::DblClick);
        tray.report(0, Notification::WmLButtonDblClk);
        QCOMPARE(dbl.size(), 0);
    }

    void qtActivationsMapToTheOwnersEvents_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("code");
        // The codes are those of the table above: a click becomes 0x202 and thus MouseUp with
        // button 1. Reasons without a counterpart give 0, which raises nothing.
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
        QCOMPARE(Notification::reportForActivation(QSystemTrayIcon::ActivationReason(reason)),
                 code);
    }

    void checkedIconAssignmentIgnoresWhatIsNoIcon()
    {
        FakeTray tray;
        Notification n;
        const QIcon good = someIcon();
        QVERIFY(n.SetIconFileChecked(good));
        QCOMPARE(n.IconFile().cacheKey(), good.cacheKey());
        QVERIFY(!n.SetIconFileChecked(QIcon()));
        QVERIFY(!n.SetIconFileChecked(QIcon(QStringLiteral("/nonexistent/picture.png"))));
        // Both refused assignments must leave the earlier icon in place, not an empty one.
        QCOMPARE(n.IconFile().cacheKey(), good.cacheKey());
        n.SetIconFile(QIcon()); // the plain form stores anything
        QVERIFY(n.IconFile().isNull());
        n.ShowIcon(); // added with no picture
        QVERIFY(tray.calls.last().record.icon.isNull());
        QVERIFY(n.IsShown());
    }

    void withoutANotificationAreaTheControlKeepsItsState()
    {
        // The real Qt tray icon: headless there is no notification area at all.
        Notification n;
        n.SetIconFile(someIcon());
        n.SetIconToolTip(QStringLiteral("Tavlin 1.6"));
        n.ShowIcon();
        // Shown means that showing was requested and not taken back; it does not depend on a
        // picture being visible anywhere.
        QVERIFY(n.IsShown());
        n.ShowIcon();
        n.SetIconToolTip(QStringLiteral("Tavlin"));
        QCOMPARE(n.IconToolTip(), QStringLiteral("Tavlin"));
        n.SetEnabled(false);
        QVERIFY(!n.IsShown());
        n.SetEnabled(true);
        QVERIFY(n.IsShown());
        n.HideIcon();
        QVERIFY(!n.IsShown());
    }
};

// The class is declared in this source file, so its moc output has to be included here for
// Q_OBJECT to link.
TAVLIN_TEST_MAIN(tst_Notification)
#include "tst_notification.moc"
