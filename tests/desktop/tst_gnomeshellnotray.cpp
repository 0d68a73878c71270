// The real program in a headless GNOME session without a notification area (Debian's default
// GNOME): a minimized note has no icon anywhere, and comes back through the window of commands
// that a second start of the program opens. Clicked with the compositor's own pointer, at the
// places the program's controls report over the accessibility bus. Run by scripts/test inside
// scripts/with-gnome-shell, or by hand:
//   scripts/with-gnome-shell build/test/tests/tst_gnomeshellnotray
#include "support/desktopsession.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QStandardPaths>

#include <algorithm>

namespace {

using namespace DesktopSession;
using namespace XSession;

} // namespace

class tst_GnomeShellNoTray : public QObject {
    Q_OBJECT

private:
    RemoteDesktop m_pointer;

    // Clicks the program's control whose text begins so (each within the control of the one
    // before), once it is on screen.
    void clickControl(const DesktopProgram& program, const QStringList& texts)
    {
        QRect r;
        QString error;
        QTRY_VERIFY2_WITH_TIMEOUT(!(r = accessibleExtents(program.pid(), texts, &error)).isEmpty(),
                                  qPrintable(error), WindowTimeout);
        QVERIFY2(m_pointer.click(r.center()), qPrintable(m_pointer.lastError()));
    }

private slots:
    void initTestCase()
    {
        if (desktop() != QLatin1String("gnome-shell")) {
            QSKIP("needs a GNOME session without a notification area; run inside "
                  "scripts/with-gnome-shell");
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

    void aMinimizedNoteComesBackThroughTheWindowOfASecondStart()
    {
        DesktopProgram program;
        const QString text = QStringLiteral("Ohne Symbol");
        QVERIFY(program.store({DesktopProgram::note(text, {300, 250})}));
        const QMap<QString, QString> accessible{
            {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}};
        QVERIFY(program.start(accessible));
        Windows w;
        QTRY_COMPARE_WITH_TIMEOUT((w = programWindows(), w.notes.size()), 1, WindowTimeout);

        // The minimize button in the note's top-right corner.
        const QRect g = windowGeometry(w.notes.constFirst());
        QVERIFY2(m_pointer.clickUntil(QPoint(g.x() + g.width() - 8, g.y() + 8),
                                      [] { return programWindows().notes.isEmpty(); }),
                 qPrintable(m_pointer.lastError()));

        // Without a tray, a second start is the way to the program's commands.
        QVERIFY(program.startSecond(accessible));
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("Tavlin")).isEmpty(), WindowTimeout);
        // The minimized notes are listed by their texts under "Minimierte Notizen".
        clickControl(program, {QStringLiteral("Minimierte Notizen"), text});
        // Back where it was (the window of commands, also captioned "Tavlin", may still be open).
        const auto shownAsBefore = [&] {
            const QStringList ids = visibleProgramWindowIds();
            return std::any_of(ids.cbegin(), ids.cend(),
                               [&](const QString& id) { return windowGeometry(id) == g; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownAsBefore(), WindowTimeout);
    }
};

TAVLIN_TEST_MAIN(tst_GnomeShellNoTray)
#include "tst_gnomeshellnotray.moc"
