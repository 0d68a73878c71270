#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QtGlobal>
#include <functional>
#include <memory>

// The kinds of notification area Qt's tray icons can land in. They differ in what they report
// and in who draws the icon's menu.
enum class TrayKind {
    // No notification area shows the icons (GNOME without an extension for them, a bare window
    // manager): they are kept, invisible, for a notification area that may come later.
    None,
    // The XEmbed system tray of X11: Qt draws the icon in a window of its own and reports every
    // click, the double-click included; it opens the icon's menu itself.
    XEmbed,
    // A StatusNotifierItem host on the session bus (KDE, GNOME with the AppIndicator extension,
    // most other desktops): the desktop draws the icon and its menu, which Qt hands over through
    // D-Bus. A single click arrives as the activation; a double-click never arrives.
    StatusNotifier,
};

// The notification area as the control sees it: one icon with its tooltip and menu, shown or
// not, reporting activations. The Qt one is a QSystemTrayIcon; tests put in a fake that records
// what is shown and sends activations.
class TrayIconBackend {
public:
    virtual ~TrayIconBackend() = default;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    // Puts the icon into the notification area (true) or takes it out (false).
    virtual void setVisible(bool visible) = 0;
    // The menu the notification area opens itself on a right click (desktops that draw tray
    // menus themselves never report that click); null for none.
    virtual void setContextMenu(QMenu* menu) = 0;
    // Where the icon sits on the screen, if the notification area tells (else an empty rect).
    virtual QRect geometry() const = 0;
    // The kind of notification area the icon lands in now.
    virtual TrayKind trayKind() const = 0;
    // The control receives the notification area's activations through this.
    std::function<void(QSystemTrayIcon::ActivationReason reason)> activated;
};

// One icon in the notification area, with a tooltip, reporting activations as signals.
// Where the desktop has no notification area the control keeps its state and raises nothing.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // A longer tooltip (possible only from a stored design) is cut here: the notification areas
    // of older desktops hold no more.
    static constexpr qsizetype ToolTipLimit = 63;

    QIcon icon() const { return m_icon; }
    // Stores any picture (an empty one included).
    void setIcon(const QIcon& newIcon);
    // Stores the picture only if it is an icon, i.e. has something to show; otherwise it is
    // ignored without a message. Returns whether it was taken.
    bool setIconChecked(const QIcon& newIcon);
    QString toolTip() const { return m_toolTip; }
    // Keeps the first 63 characters.
    void setToolTip(const QString& newToolTip);
    bool isEnabled() const { return m_enabled; }
    // True shows the icon, false removes it.
    void setEnabled(bool enabled);
    // Adds the icon to the notification area, or updates it if it is already there. Shown
    // while not enabled, the icon raises no signals.
    void showIcon();
    // Removes the icon; harmless when it is not shown.
    void hideIcon();
    // Whether the icon is in the notification area.
    bool isShown() const { return m_shown; }
    // Where the icon sits on the screen; empty where the notification area does not say.
    QRect iconGeometry() const { return m_backend->geometry(); }
    // The menu the notification area opens on its own on a right click; null for none.
    void setContextMenu(QMenu* menu) { m_backend->setContextMenu(menu); }
    // The kind of notification area the icon lands in now.
    TrayKind trayKind() const { return m_backend->trayKind(); }

    // Which notification area new controls use; null restores the Qt one.
    using BackendFactory = std::function<std::unique_ptr<TrayIconBackend>()>;
    static void setBackendFactory(BackendFactory factory);

Q_SIGNALS:
    // A click on the icon.
    void activated();
    void doubleClicked();
    // The user chose the icon in the way its notification area allows: a double-click where
    // double-clicks are reported (XEmbed), the single click (the activation the desktop sends)
    // where they never come (StatusNotifierItem).
    void chosen();
    // The notification area asks for the icon's menu.
    void contextMenuRequested();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void updateIfShown();

    QIcon m_icon;
    QString m_toolTip;
    bool m_enabled = true;
    bool m_shown = false;
    // Whether the icon was last shown while enabled, and so raises signals.
    bool m_reporting = false;
    std::unique_ptr<TrayIconBackend> m_backend;
};
