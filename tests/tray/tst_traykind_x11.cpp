// Which kind of notification area Qt's tray icon lands in, as the program tells it, against what
// Qt really does: on a private session bus with a StatusNotifierWatcher of our own (with and
// without a host), and without one, on an X server with an XEmbed tray (trayer). Qt makes its
// choice once per process, so every case runs in processes of its own: the watcher and the
// program's tray icon are this executable started again in another role.
#include "support/testenv.h"
#include "tray/trayicon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

namespace {

const char* const RoleVariable = "TAVLIN_TRAYKIND_ROLE";
const auto WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The watcher a StatusNotifierItem host keeps on the session bus; it reports every item that
// registers with it on its standard output.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(bool host) : m_host(host) {}
    bool isHostRegistered() const { return m_host; }
    QStringList items() const { return m_items; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service)
    {
        m_items.append(service);
        std::printf("item %s\n", qPrintable(message().service()));
        std::fflush(stdout);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    bool m_host;
    QStringList m_items;
};

int runWatcher(int argc, char** argv, bool host)
{
    QCoreApplication app(argc, argv);
    Watcher watcher(host);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                QDBusConnection::ExportAllSignals) ||
        !bus.registerService(WatcherService)) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The program's tray icon, shown; prints the kind the control tells, then stays a moment for
// Qt to register the icon wherever it goes.
int runIcon(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TrayIcon icon;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    icon.setIcon(QIcon(picture));
    icon.setToolTip(QStringLiteral("Tavlin"));
    icon.showIcon();
    std::printf("kind %d\n", int(icon.trayKind()));
    std::fflush(stdout);
    QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    return QApplication::exec();
}

} // namespace

class tst_TrayKindX11 : public QObject {
    Q_OBJECT

    QProcess m_bus;
    QString m_busAddress;

    QProcessEnvironment roleEnvironment(const QString& role) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(RoleVariable), role);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        return env;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QSKIP("needs an X server with a notification area; run inside scripts/with-xserver");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            QSKIP("needs dbus-daemon (Debian package dbus-daemon)");
        }
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        QVERIFY(QTest::qWaitFor([this] { return m_bus.canReadLine(); }, 10000));
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_busAddress.isEmpty());
    }
    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    void theKindToldIsWhereQtPutTheIcon_data()
    {
        QTest::addColumn<QString>("watcher");
        QTest::addColumn<TrayKind>("kind");
        QTest::newRow("a watcher with a host") << "host" << TrayKind::StatusNotifier;
        // Qt up to 6.7 wants a host to be registered too, later versions only the watcher.
        QTest::newRow("a watcher without a host")
            << "nohost"
            << (QT_VERSION >= QT_VERSION_CHECK(6, 8, 0) ? TrayKind::StatusNotifier
                                                        : TrayKind::XEmbed);
        QTest::newRow("no watcher") << "" << TrayKind::XEmbed;
    }
    void theKindToldIsWhereQtPutTheIcon()
    {
        QFETCH(QString, watcher);
        QFETCH(TrayKind, kind);
        QProcess watcherProcess;
        if (!watcher.isEmpty()) {
            watcherProcess.setProcessEnvironment(roleEnvironment(watcher));
            watcherProcess.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(QTest::qWaitFor([&] { return watcherProcess.canReadLine(); }, 10000));
            QCOMPARE(watcherProcess.readLine().trimmed(), QByteArray("ready"));
        }
        QProcess icon;
        icon.setProcessEnvironment(roleEnvironment(QStringLiteral("icon")));
        icon.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(icon.waitForFinished(20000));
        const QByteArray told = icon.readAllStandardOutput().trimmed();
        QCOMPARE(told, QByteArray("kind ") + QByteArray::number(int(kind)));
        if (!watcher.isEmpty()) {
            // Qt registered its icon with the watcher exactly where the control says so.
            QTest::qWait(200);
            const QByteArray registrations = watcherProcess.readAllStandardOutput();
            QCOMPARE(registrations.contains("item "), kind == TrayKind::StatusNotifier);
            watcherProcess.terminate();
            QVERIFY(watcherProcess.waitForFinished());
        }
    }
};

int main(int argc, char** argv)
{
    const QByteArray role = qgetenv(RoleVariable);
    if (role == "host" || role == "nohost") {
        return runWatcher(argc, argv, role == "host");
    }
    if (role == "icon") {
        return runIcon(argc, argv);
    }
    TestEnv::isolateUserFolders();
    QCoreApplication app(argc, argv);
    tst_TrayKindX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_traykind_x11.moc"
