#include "tray/trayicon.h"

#include "notes/notedata.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <optional>

namespace {

// Whether Qt puts its tray icons on the session bus as StatusNotifierItems (its D-Bus tray)
// rather than into an XEmbed tray. This repeats the test of Qt's Unix platform themes, which
// make the choice once a tray icon is first needed or asked for: Qt 6.4 to 6.7 look for a
// StatusNotifierWatcher that reports a registered host, and keep that answer for the whole run;
// later versions take the D-Bus tray wherever the platform is not X11 and, on X11, wherever a
// watcher is registered. The offscreen and other platforms have no tray at all.
bool qtUsesDBusTray()
{
    const QString platform = QGuiApplication::platformName();
    const bool x11 = platform == QLatin1String("xcb");
    if (!x11 && !platform.startsWith(QLatin1String("wayland"))) {
        return false;
    }
    const auto watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (!x11) {
        return true;
    }
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(watcherService).value();
#else
    static const bool hostRegistered = [&] {
        if (!bus.isConnected()) {
            return false;
        }
        QDBusInterface watcher(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                               watcherService, bus);
        return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
    }();
    return hostRegistered;
#endif
}

// The kind of notification area there is now. Asking costs a round trip to the X server or a
// connection to the session bus, and the menu asks with every change of the notes: the answer
// holds for a second, for the whole desktop.
TrayKind currentTrayKind()
{
    static std::optional<TrayKind> kind;
    static QElapsedTimer age;
    if (!kind || !age.isValid() || age.hasExpired(1000)) {
        // Where Qt took its D-Bus tray, that tray is available exactly while a watcher is on
        // the bus; otherwise Qt looks for an XEmbed tray on the X server.
        const bool dbus = qtUsesDBusTray();
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            kind = TrayKind::None;
        } else {
            kind = dbus ? TrayKind::StatusNotifier : TrayKind::XEmbed;
        }
        age.start();
    }
    return *kind;
}

// The notification area of the desktop through Qt. The tray icon object is made on first use;
// where no notification area exists, Qt keeps it invisible (and hands it to a tray host that
// appears later), so the control goes on as if it were shown.
class QtTrayIconBackend final : public TrayIconBackend {
public:
    void setIcon(const QIcon& icon) override
    {
        m_icon = icon;
        tray().setIcon(icon);
        applyVisibility();
    }

    void setToolTip(const QString& toolTip) override { tray().setToolTip(toolTip); }

    void setVisible(bool visible) override
    {
        m_wanted = visible;
        if (m_tray || visible) {
            applyVisibility();
        }
    }

    void setContextMenu(QMenu* menu) override
    {
        m_menu = menu;
        if (m_tray) {
            m_tray->setContextMenu(menu);
        }
    }

    QRect geometry() const override
    {
        return m_tray && m_tray->isVisible() ? m_tray->geometry() : QRect();
    }

    TrayKind trayKind() const override { return currentTrayKind(); }

private:
    QSystemTrayIcon& tray()
    {
        if (!m_tray) {
            // Qt chooses its kind of tray with the first icon: the same question is asked now,
            // so that the answer above is the one Qt went by.
            qtUsesDBusTray();
            m_tray = std::make_unique<QSystemTrayIcon>();
            m_tray->setContextMenu(m_menu);
            QObject::connect(m_tray.get(), &QSystemTrayIcon::activated,
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 if (activated) {
                                     activated(reason);
                                 }
                             });
        }
        return *m_tray;
    }

    // Qt shows no icon without a picture (and warns); the icon appears once it gets one.
    void applyVisibility() { tray().setVisible(m_wanted && !m_icon.isNull()); }

    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_menu;
    QIcon m_icon;
    bool m_wanted = false;
};

TrayIcon::BackendFactory& backendFactory()
{
    static TrayIcon::BackendFactory factory;
    return factory;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    if (backendFactory()) {
        m_backend = backendFactory()();
    }
    if (!m_backend) {
        m_backend = std::make_unique<QtTrayIconBackend>();
    }
    m_backend->activated = [this](QSystemTrayIcon::ActivationReason reason) {
        onActivated(reason);
    };
}

TrayIcon::~TrayIcon()
{
    // The owners remove their icons; the backend goes with the control and takes its tray icon
    // object with it, so nothing reports into a control that is gone.
    if (m_backend) {
        m_backend->activated = nullptr;
    }
}

void TrayIcon::setBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

void TrayIcon::setIcon(const QIcon& newIcon)
{
    m_icon = newIcon;
    updateIfShown();
}

bool TrayIcon::setIconChecked(const QIcon& newIcon)
{
    if (newIcon.isNull() || newIcon.availableSizes().isEmpty()) {
        return false;
    }
    setIcon(newIcon);
    return true;
}

void TrayIcon::setToolTip(const QString& newToolTip)
{
    m_toolTip = leftCharacters(newToolTip, ToolTipLimit);
    updateIfShown();
}

void TrayIcon::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_enabled) {
        showIcon();
    } else {
        hideIcon();
    }
}

void TrayIcon::updateIfShown()
{
    if (m_shown) {
        showIcon();
    }
}

void TrayIcon::showIcon()
{
    m_backend->setIcon(m_icon);
    m_backend->setToolTip(m_toolTip);
    m_backend->setVisible(true);
    m_shown = true;
    m_reporting = m_enabled;
}

void TrayIcon::hideIcon()
{
    m_backend->setVisible(false);
    m_shown = false;
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // An icon shown while not enabled, or no longer shown, raises nothing.
    if (!m_shown || !m_reporting) {
        return;
    }
    switch (reason) {
    case QSystemTrayIcon::Trigger: {
        // Asked before the signal: a handler may take the icon away.
        const bool chooses = m_backend->trayKind() == TrayKind::StatusNotifier;
        QPointer<TrayIcon> self(this);
        emit activated();
        if (chooses && self) {
            emit chosen();
        }
        break;
    }
    case QSystemTrayIcon::DoubleClick: {
        QPointer<TrayIcon> self(this);
        emit doubleClicked();
        if (self) {
            emit chosen();
        }
        break;
    }
    case QSystemTrayIcon::Context:
        emit contextMenuRequested();
        break;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}
