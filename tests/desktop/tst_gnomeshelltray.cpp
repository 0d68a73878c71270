// The real program in a headless GNOME session with the AppIndicator extension, whose
// notification area is the StatusNotifierItem kind: a minimized note comes back through its
// icon, and the menu the shell shows has the program's commands with their state. The shell's
// part is done as it does it, over D-Bus: Activate for a click on an icon, the menu read over
// com.canonical.dbusmenu. Run by scripts/test inside scripts/with-gnome-shell --appindicator, or
// by hand:
//   scripts/with-gnome-shell --appindicator build/test/tests/tst_gnomeshelltray
#include "notes/notestore.h"
#include "support/desktopsession.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QStandardPaths>

namespace {

using namespace DesktopSession;
using namespace XSession;

const MenuItem* itemLabelled(const MenuItem& menu, const QString& label)
{
    for (const MenuItem& child : menu.children) {
        if (child.label() == label) {
            return &child;
        }
        if (const MenuItem* found = itemLabelled(child, label)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

class tst_GnomeShellTray : public QObject {
    Q_OBJECT

private:
    RemoteDesktop m_pointer;

private slots:
    void initTestCase()
    {
        if (desktop() != QLatin1String("gnome-shell-appindicator")) {
            QSKIP("needs a GNOME session with the AppIndicator extension; run inside "
                  "scripts/with-gnome-shell --appindicator");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("needs xdotool");
        }
        QString error;
        if (!m_pointer.start(&error)) {
            QSKIP(qPrintable(QStringLiteral("no pointer of the compositor: ") + error));
        }
        // The shell starts in the overview, which takes every click: a user leaves it first.
        QVERIFY2(m_pointer.key(0xff1b /* Escape */), qPrintable(m_pointer.lastError()));
        QTest::qWait(500);
    }

    void aMinimizedNoteComesBackThroughItsIcon()
    {
        DesktopProgram program;
        QVERIFY(
            program.store({DesktopProgram::note(QStringLiteral("Bald minimiert"), {300, 250})}));
        QVERIFY(program.start());
        Windows w;
        QTRY_COMPARE_WITH_TIMEOUT((w = programWindows(), w.notes.size()), 1, WindowTimeout);
        QList<StatusItem> before;
        QTRY_COMPARE_WITH_TIMEOUT((before = statusItemsOf(program.pid()), before.size()), 1,
                                  WindowTimeout);

        // The minimize button in the note's top-right corner, clicked with the pointer.
        const QRect g = windowGeometry(w.notes.constFirst());
        QVERIFY2(m_pointer.clickUntil(QPoint(g.x() + g.width() - 8, g.y() + 8),
                                      [] { return programWindows().notes.isEmpty(); }),
                 qPrintable(m_pointer.lastError()));
        QList<StatusItem> after;
        QTRY_COMPARE_WITH_TIMEOUT((after = statusItemsOf(program.pid()), after.size()), 2,
                                  WindowTimeout);
        StatusItem noteIcon;
        for (const StatusItem& item : after) {
            if (!before.contains(item)) {
                noteIcon = item;
            }
        }
        QVERIFY(!noteIcon.service.isEmpty());

        // One click on the note's icon, as the shell reports it.
        QString error;
        QVERIFY2(activate(noteIcon, &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT((w = programWindows(), w.notes.size()), 1, WindowTimeout);
        QCOMPARE(windowGeometry(w.notes.constFirst()).topLeft(), g.topLeft());
        QTRY_COMPARE_WITH_TIMEOUT(statusItemsOf(program.pid()), before, WindowTimeout);
    }

    void theMenuShowsItsCommandsAndTheirState_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::newRow("started at log-on") << true;
        QTest::newRow("not started at log-on") << false;
    }
    void theMenuShowsItsCommandsAndTheirState()
    {
        QFETCH(bool, autostart);
        DesktopProgram program;
        {
            NoteStore store(program.home.storePath());
            store.load();
            store.setAutostart(autostart);
            QVERIFY(store.save({DesktopProgram::note(QStringLiteral("Vorn"), {300, 250}, true)}));
        }
        QVERIFY(program.start());
        QList<StatusItem> items;
        QTRY_COMPARE_WITH_TIMEOUT((items = statusItemsOf(program.pid()), items.size()), 1,
                                  WindowTimeout);
        MenuItem menu;
        QString error;
        QVERIFY2(exportedMenu(items.constFirst(), &menu, &error), qPrintable(error));

        QList<const MenuItem*> shown;
        for (const MenuItem& child : menu.children) {
            if (child.isVisible()) {
                shown.append(&child);
            }
        }
        QVERIFY(!shown.isEmpty());
        // What the shell draws first is a command with its text, not an empty line.
        QVERIFY2(!shown.constFirst()->isSeparator() && !shown.constFirst()->label().isEmpty(),
                 qPrintable(QStringLiteral("first item: %1").arg(shown.constFirst()->describe())));
        QCOMPARE(shown.constFirst()->label(), QStringLiteral("Neue Notiz..."));

        const MenuItem* atLogOn = itemLabelled(menu, QStringLiteral("Beim Anmelden starten"));
        const MenuItem* topmost = itemLabelled(menu, QStringLiteral("Immer im Vordergrund"));
        QVERIFY(atLogOn);
        QVERIFY(topmost);
        for (const MenuItem* item : {atLogOn, topmost}) {
            QCOMPARE(item->properties.value(QStringLiteral("toggle-type")).toString(),
                     QStringLiteral("checkmark"));
            QVERIFY2(item->properties.contains(QStringLiteral("toggle-state")),
                     qPrintable(item->label()));
        }
        QCOMPARE(atLogOn->properties.value(QStringLiteral("toggle-state")).toInt(),
                 autostart ? 1 : 0);
    }
};

TAVLIN_TEST_MAIN(tst_GnomeShellTray)
#include "tst_gnomeshelltray.moc"
