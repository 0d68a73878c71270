#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QtGlobal>
#include <functional>
#include <memory>

// What the control hands to the notification area: one icon with its tooltip, and whether mouse
// reports come back (callback message 0x200, the mouse-move message) or not (0).
struct NotifyIconRecord {
    quint32 id = 1;
    quint32 flags = 7; // callback message, icon and tooltip are valid
    quint32 callbackMessage = 0;
    QIcon icon;
    QString toolTip; // what fits the 64-character field: at most 63 characters
};

enum class NotifyIconOperation { Add = 0, Modify = 1, Delete = 2 };

// The notification area as the control sees it. The Qt one puts a QSystemTrayIcon there; tests
// put in a fake that records the calls and sends reports.
class NotifyIconBackend {
public:
    virtual ~NotifyIconBackend() = default;
    // The result is ignored by the control, as the platform's is.
    virtual void notifyIcon(NotifyIconOperation operation, const NotifyIconRecord& record) = 0;
    // Where the icon sits on the screen, if the notification area tells (else an empty rect).
    virtual QRect geometry() const { return {}; }
    // The menu the notification area opens itself on a right click (desktops that draw tray
    // menus themselves never report that click); null for none.
    virtual void setContextMenu(QMenu* menu) { Q_UNUSED(menu); }
    // The control receives the mouse reports (window-system mouse message codes) through this.
    std::function<void(int code)> report;
};

// One icon in the notification area, with a tooltip, reporting mouse actions as signals.
// Where the desktop has no notification area the control keeps its state and raises nothing.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // The mouse message codes the notification area reports.
    enum Report : int {
        WmMouseMove = 0x200,
        WmLButtonDown = 0x201,
        WmLButtonUp = 0x202,
        WmLButtonDblClk = 0x203,
        WmRButtonDown = 0x204,
        WmRButtonUp = 0x205,
        WmRButtonDblClk = 0x206,
        WmContextMenu = 0x7B,
    };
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
    // Adds the icon to the notification area, or updates it if it is already there.
    void showIcon();
    // Removes the icon; harmless when it is not shown.
    void hideIcon();
    // Whether the icon is in the notification area.
    bool isShown() const { return m_shown; }
    // Where the icon sits on the screen; empty where the notification area does not say.
    QRect iconGeometry() const { return m_backend->geometry(); }
    // The menu the notification area opens on its own on a right click; null for none.
    void setContextMenu(QMenu* menu) { m_backend->setContextMenu(menu); }
    // The record last handed to the notification area.
    const NotifyIconRecord& record() const { return m_record; }

    // Where the notification area reports a mouse action (a mouse message code); raises the
    // matching signal. Any other code raises nothing, and nothing is raised while the icon was
    // shown without mouse reports.
    void handleReport(int code);
    // The mouse message code that stands for an activation of a Qt tray icon: a click is a
    // left-button release, a double-click a left double-click, the context request a context
    // menu; anything else is no report the control knows (0).
    static int reportForActivation(QSystemTrayIcon::ActivationReason reason);

    // Which notification area new controls use; null restores the Qt one.
    using BackendFactory = std::function<std::unique_ptr<NotifyIconBackend>()>;
    static void setBackendFactory(BackendFactory factory);

Q_SIGNALS:
    // The pointer moved over the icon.
    void mouseMoved();
    void doubleClicked(Qt::MouseButton button);
    void pressed(Qt::MouseButton button);
    // A button went up over the icon: a click.
    void released(Qt::MouseButton button);
    // The notification area asks for the icon's menu.
    void contextMenuRequested();

private:
    NotifyIconBackend& backend();
    void updateIfShown();

    QIcon m_icon;
    QString m_toolTip;
    bool m_enabled = true;
    bool m_shown = false;
    NotifyIconRecord m_record;
    std::unique_ptr<NotifyIconBackend> m_backend;
};
