// The real program under KDE's window manager (kwin_wayland, the program on XWayland as it chooses
// by default): while another program is active, every note stays on screen and off the task bar.
// Run by scripts/test inside scripts/with-kwin, or by hand:
//   scripts/with-kwin build/test/tests/tst_kwin
#include "support/desktopsession.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QScopeGuard>
#include <QStandardPaths>

namespace {

using namespace DesktopSession;
using namespace XSession;

// The window's _NET_WM_STATE atoms as xprop names them.
QStringList netWmState(const QString& id)
{
    const ToolRun run = runTool(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    const qsizetype equals = run.output.indexOf(u'=');
    if (!run.ok() || equals < 0) {
        return {};
    }
    QStringList atoms = run.output.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
    for (QString& a : atoms) {
        a = a.trimmed();
    }
    return atoms;
}

QString activeWindow()
{
    const ToolRun run = runTool(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const qsizetype hash = run.output.lastIndexOf(u'#');
    return hash < 0 ? QString() : run.output.mid(hash + 1).trimmed();
}

} // namespace

class tst_KWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (desktop() != QLatin1String("kwin")) {
            QSKIP("needs a KDE window manager; run inside scripts/with-kwin");
        }
        for (const char* tool : {"xdotool", "xprop", "xmessage"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("needs %1").arg(QString::fromLatin1(tool))));
            }
        }
    }

    void everyNoteStaysVisibleWhileAnotherProgramIsActive_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("foreground");
        QTest::newRow("one note") << 1 << false;
        QTest::newRow("three notes") << 3 << false;
        QTest::newRow("three notes in the foreground") << 3 << true;
    }
    void everyNoteStaysVisibleWhileAnotherProgramIsActive()
    {
        QFETCH(int, count);
        QFETCH(bool, foreground);
        DesktopProgram program;
        QList<NoteData> notes;
        for (int i = 0; i < count; ++i) {
            notes.append(DesktopProgram::note(QStringLiteral("Notiz %1").arg(i + 1),
                                              QPoint(120 + 330 * i, 150 + 60 * i), foreground));
        }
        QVERIFY(program.store(notes));
        QVERIFY(program.start());
        QStringList ids;
        QTRY_COMPARE_WITH_TIMEOUT((ids = programWindows().notes, ids.size()), count, WindowTimeout);

        // Another program, made active as a user does by clicking into it.
        QProcess other;
        // Beside the notes, so that none of them is covered.
        other.start(QStringLiteral("xmessage"),
                    {QStringLiteral("-geometry"), QStringLiteral("+1000+600"),
                     QStringLiteral("-name"), QStringLiteral("tavlin-other"),
                     QStringLiteral("Ein anderes Programm")});
        QVERIFY(other.waitForStarted(10000));
        const auto endOther = qScopeGuard([&] {
            other.kill();
            other.waitForFinished(5000);
        });
        QString otherId;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(otherId = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--classname"), QStringLiteral("^tavlin-other$")})
                            .section(u'\n', 0, 0))
                 .isEmpty(),
            WindowTimeout);
        xdo({QStringLiteral("windowactivate"), otherId});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow().toULongLong(nullptr, 16), otherId.toULongLong(),
                                  WindowTimeout);
        // KWin hides the windows of inactive programs as it deactivates them; give it the time.
        QTest::qWait(1500);

        const QStringList visible = visibleProgramWindowIds();
        // What the screen shows, where KWin lets it be seen: each note in its colour.
        QString error;
        const QImage screen = kwinScreenshot(&error);
        if (screen.isNull()) {
            qInfo("no screenshot of KWin: %s", qPrintable(error));
        }
        for (const QString& id : ids) {
            const QStringList state = netWmState(id);
            QVERIFY2(!state.contains(QLatin1String("_NET_WM_STATE_HIDDEN")),
                     qPrintable(QStringLiteral("note window %1 hidden: %2")
                                    .arg(id, state.join(QLatin1Char(' ')))));
            QVERIFY2(visible.contains(id),
                     qPrintable(QStringLiteral("note window %1 unmapped").arg(id)));
            if (!screen.isNull()) {
                const QRect g = windowGeometry(id);
                const double shown =
                    shareOf(screen, g.adjusted(10, 30, -30, -30), painted(NoteColor::Yellow));
                QVERIFY2(shown > 0.8, qPrintable(QStringLiteral("note window %1 at %2,%3 shows "
                                                                "its colour on %4 of its face")
                                                     .arg(id)
                                                     .arg(g.x())
                                                     .arg(g.y())
                                                     .arg(shown)));
            }
            // Off the task bar and the pager, as other sticky-note programs are.
            QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")) &&
                         state.contains(QLatin1String("_NET_WM_STATE_SKIP_PAGER")),
                     qPrintable(QStringLiteral("note window %1 on the task bar: %2")
                                    .arg(id, state.join(QLatin1Char(' ')))));
        }
    }
};

TAVLIN_TEST_MAIN(tst_KWin)
#include "tst_kwin.moc"
