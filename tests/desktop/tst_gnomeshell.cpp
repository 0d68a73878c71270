// The real program in a headless GNOME session (gnome-shell on Wayland, the program on XWayland
// as it chooses by default), driven with the compositor's own pointer: a note dragged and the
// program killed comes back where it was left; a start on Qt's Wayland platform leaves every
// stored place as it was. Run by scripts/test inside scripts/with-gnome-shell, or by hand:
//   scripts/with-gnome-shell build/test/tests/tst_gnomeshell
#include "support/desktopsession.h"
#include "support/testenv.h"
#include "support/xsession.h"

#include <QStandardPaths>

namespace {

using namespace DesktopSession;
using namespace XSession;

QList<QPoint> placesOf(const QList<NoteData>& notes)
{
    QList<QPoint> out;
    for (const NoteData& n : notes) {
        out.append(placeOf(n));
    }
    return out;
}

} // namespace

class tst_GnomeShell : public QObject {
    Q_OBJECT

private:
    RemoteDesktop m_pointer;
    QString m_pointerMissing;

private slots:
    void initTestCase()
    {
        if (!desktop().startsWith(QLatin1String("gnome-shell"))) {
            QSKIP("needs a GNOME session; run inside scripts/with-gnome-shell");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("needs xdotool");
        }
        if (m_pointer.start(&m_pointerMissing)) {
            // The shell starts in the overview, which takes every click: a user leaves it first.
            QVERIFY2(m_pointer.key(0xff1b /* Escape */), qPrintable(m_pointer.lastError()));
            QTest::qWait(500);
        }
    }

    void aDraggedNoteComesBackWhereItWasLeftAfterAKill()
    {
        if (!m_pointer.isStarted()) {
            QSKIP(qPrintable(QStringLiteral("no pointer of the compositor: ") + m_pointerMissing));
        }
        DesktopProgram program;
        QVERIFY(program.store({DesktopProgram::note(QStringLiteral("Zum Ziehen"), {200, 200})}));
        QVERIFY(program.start());
        Windows w;
        QTRY_COMPARE_WITH_TIMEOUT((w = programWindows(), w.notes.size()), 1, WindowTimeout);
        const QString id = w.notes.constFirst();
        const QRect before = windowGeometry(id);

        const QPoint target(520, 380);
        bool moved = false;
        for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
            const QRect g = windowGeometry(id);
            QVERIFY2(m_pointer.drag(g.topLeft() + QPoint(60, g.height() / 2), target - g.topLeft()),
                     qPrintable(m_pointer.lastError()));
            moved =
                QTest::qWaitFor([&] { return near(windowGeometry(id).topLeft(), target); }, 3000);
        }
        QVERIFY2(moved, qPrintable(QStringLiteral("the note stayed at %1,%2 (it started at %3,%4)")
                                       .arg(windowGeometry(id).x())
                                       .arg(windowGeometry(id).y())
                                       .arg(before.x())
                                       .arg(before.y())));
        const QPoint left = windowGeometry(id).topLeft();
        // The place is saved on the way, not at the end of the program.
        QList<NoteData> stored;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (stored = program.stored(), stored.size() == 1 && placeOf(stored.at(0)) == left),
            qPrintable(QStringLiteral("the note was left at %1,%2, stored at %3,%4")
                           .arg(left.x())
                           .arg(left.y())
                           .arg(stored.isEmpty() ? -1 : placeOf(stored.at(0)).x())
                           .arg(stored.isEmpty() ? -1 : placeOf(stored.at(0)).y())),
            WindowTimeout);
        program.kill();
        stored = program.stored();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(placeOf(stored.at(0)), left);

        QVERIFY(program.start());
        QTRY_COMPARE_WITH_TIMEOUT((w = programWindows(), w.notes.size()), 1, WindowTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(programWindows().notes.value(0)).topLeft(), left,
                                  WindowTimeout);
    }

    void aStartOnQtsWaylandPlatformLeavesEveryPlace_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("nativeWayland");
        QTest::newRow("wayland, native asked for") << QStringLiteral("wayland") << true;
        QTest::newRow("wayland") << QStringLiteral("wayland") << false;
        QTest::newRow("wayland;xcb") << QStringLiteral("wayland;xcb") << false;
    }
    void aStartOnQtsWaylandPlatformLeavesEveryPlace()
    {
        QFETCH(QString, platform);
        QFETCH(bool, nativeWayland);
        DesktopProgram program;
        const QList<NoteData> notes{DesktopProgram::note(QStringLiteral("Oben links"), {150, 120}),
                                    DesktopProgram::note(QStringLiteral("Mitte"), {560, 330}),
                                    DesktopProgram::note(QStringLiteral("Vorn"), {900, 500}, true)};
        QVERIFY(program.store(notes));
        QVERIFY(program.start({{QStringLiteral("QT_QPA_PLATFORM"), platform},
                               {QStringLiteral("TAVLIN_NATIVE_WAYLAND"),
                                nativeWayland ? QStringLiteral("1") : QString()}}));
        if (nativeWayland) {
            // Up once it holds the instance lock; its windows are Wayland's, none on XWayland.
            QTRY_VERIFY_WITH_TIMEOUT(QFile(program.home.lockPath()).size() > 0, WindowTimeout);
            QTest::qWait(4000);
            QVERIFY(program.runs());
            QCOMPARE(programWindows().notes.size(), 0);
        } else {
            // DISPLAY is set: the program runs on XWayland, whatever the platform variable says.
            QTRY_COMPARE_WITH_TIMEOUT(programWindows().notes.size(), notes.size(), WindowTimeout);
            QTest::qWait(4000);
        }
        QCOMPARE(placesOf(program.stored()), placesOf(notes));
        program.kill();
        QCOMPARE(placesOf(program.stored()), placesOf(notes));
    }
};

TAVLIN_TEST_MAIN(tst_GnomeShell)
#include "tst_gnomeshell.moc"
