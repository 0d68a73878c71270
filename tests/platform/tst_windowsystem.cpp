#include "platform/windowsystem.h"
#include "support/coretestenv.h"

// The window system asked for before Qt starts: X11 wherever there is an X display, unless the
// user asks this program for native Wayland; without one, Qt's own choice.
class tst_WindowSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chosenPlatform_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<QByteArray>("chosen"); // "-": QT_QPA_PLATFORM stays as it is
        const QByteArray x = ":0";
        const QByteArray stays = "-";
        struct Row {
            const char* name;
            QByteArray display;
            QByteArray platform;
            QByteArray native;
            QByteArray chosen;
        };
        const QList<Row> rows{
            // An X display: X11, whatever Qt programs in general are told.
            {"display, nothing named", x, "", "", "xcb"},
            {"display, wayland", x, "wayland", "", "xcb"},
            {"display, wayland;xcb", x, "wayland;xcb", "", "xcb"},
            {"display, wayland-egl", x, "wayland-egl", "", "xcb"},
            {"display, xcb", x, "xcb", "", stays},
            {"display, xcb;wayland", x, "xcb;wayland", "", stays},
            // A platform of no desktop, chosen on purpose (the test suites' headless one).
            {"display, offscreen", x, "offscreen", "", stays},
            {"display, minimal", x, "minimal", "", stays},
            // Native Wayland asked for: what is named stays; nothing named tries Wayland first.
            {"display, wayland, native", x, "wayland", "1", stays},
            {"display, wayland;xcb, native", x, "wayland;xcb", "1", stays},
            {"display, xcb, native", x, "xcb", "1", stays},
            {"display, nothing named, native", x, "", "1", "wayland;xcb"},
            // Only "1" asks for it.
            {"display, wayland, native 0", x, "wayland", "0", "xcb"},
            {"display, wayland, native yes", x, "wayland", "yes", "xcb"},
            // No X display: Qt's own choice, always.
            {"no display, nothing named", "", "", "", stays},
            {"no display, wayland", "", "wayland", "", stays},
            {"no display, wayland;xcb", "", "wayland;xcb", "", stays},
            {"no display, offscreen", "", "offscreen", "", stays},
            {"no display, nothing named, native", "", "", "1", stays},
            {"no display, wayland, native", "", "wayland", "1", stays},
        };
        for (const Row& r : rows) {
            QTest::newRow(r.name) << r.display << r.platform << r.native << r.chosen;
        }
    }
    void chosenPlatform()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, native);
        QFETCH(QByteArray, chosen);
        const std::optional<QByteArray> result =
            WindowSystem::chosenPlatform({display, platform, native});
        QCOMPARE(result.value_or("-"), chosen);
    }

    // The process's own variables are what the choice reads, and what it sets is what Qt reads.
    void theProcessEnvironmentIsReadAndSet()
    {
        const QByteArray saved[3] = {qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM"),
                                     qgetenv("TAVLIN_NATIVE_WAYLAND")};
        qputenv("DISPLAY", ":7");
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        qunsetenv("TAVLIN_NATIVE_WAYLAND");
        const WindowSystem::Environment seen = WindowSystem::currentEnvironment();
        QCOMPARE(seen.display, QByteArray(":7"));
        QCOMPARE(seen.qpaPlatform, QByteArray("wayland;xcb"));
        QCOMPARE(seen.nativeWayland, QByteArray());
        WindowSystem::choose();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
        qputenv("TAVLIN_NATIVE_WAYLAND", "1");
        qputenv("QT_QPA_PLATFORM", "wayland");
        WindowSystem::choose();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
        const char* names[3] = {"DISPLAY", "QT_QPA_PLATFORM", "TAVLIN_NATIVE_WAYLAND"};
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isNull()) {
                qunsetenv(names[i]);
            } else {
                qputenv(names[i], saved[i]);
            }
        }
    }
};

TAVLIN_CORE_TEST_MAIN(tst_WindowSystem)
#include "tst_windowsystem.moc"
