#include "tray/trayicon.h"

#include "notes/notedata.h"

namespace {

// The notification area of the desktop through Qt. The tray icon object is made on first use;
// where no notification area exists, Qt keeps it invisible (and hands it to a tray host that
// appears later), so the control goes on as if it were shown.
class QtNotifyIconBackend final : public NotifyIconBackend {
public:
    void notifyIcon(NotifyIconOperation operation, const NotifyIconRecord& record) override
    {
        if (operation == NotifyIconOperation::Delete) {
            if (m_tray) {
                m_tray->hide();
            }
            return;
        }
        if (!m_tray) {
            m_tray = std::make_unique<QSystemTrayIcon>();
            QObject::connect(m_tray.get(), &QSystemTrayIcon::activated,
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 const int code = TrayIcon::reportForActivation(reason);
                                 if (code != 0 && report) {
                                     report(code);
                                 }
                             });
        }
        m_tray->setContextMenu(m_menu);
        m_tray->setIcon(record.icon);
        m_tray->setToolTip(record.toolTip);
        // Qt shows no icon without a picture (and warns); the icon appears once it gets one.
        m_tray->setVisible(!record.icon.isNull());
    }

    QRect geometry() const override
    {
        return m_tray && m_tray->isVisible() ? m_tray->geometry() : QRect();
    }

    void setContextMenu(QMenu* menu) override
    {
        m_menu = menu;
        if (m_tray) {
            m_tray->setContextMenu(menu);
        }
    }

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QMenu> m_menu;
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
        m_backend = std::make_unique<QtNotifyIconBackend>();
    }
    m_backend->report = [this](int code) { handleReport(code); };
}

TrayIcon::~TrayIcon()
{
    // The owners remove their icons; the backend goes with the control and takes its tray icon
    // object with it, so nothing reports into a control that is gone.
    if (m_backend) {
        m_backend->report = nullptr;
    }
}

void TrayIcon::setBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

NotifyIconBackend& TrayIcon::backend()
{
    return *m_backend;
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
    m_record.id = 1;
    m_record.flags = 7;
    m_record.callbackMessage = m_enabled ? WmMouseMove : 0;
    m_record.icon = m_icon;
    // The field holds 64 characters with the closing zero: a longer tooltip (possible only
    // from a stored design) is cut there.
    m_record.toolTip = leftCharacters(m_toolTip, ToolTipLimit);
    backend().notifyIcon(m_shown ? NotifyIconOperation::Modify : NotifyIconOperation::Add,
                         m_record);
    m_shown = true;
}

void TrayIcon::hideIcon()
{
    backend().notifyIcon(NotifyIconOperation::Delete, m_record);
    m_shown = false;
}

int TrayIcon::reportForActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return WmLButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return WmLButtonDblClk;
    case QSystemTrayIcon::Context:
        return WmContextMenu;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

void TrayIcon::handleReport(int code)
{
    // An icon added without mouse reports (while not enabled) reports nothing.
    if (!m_shown || m_record.callbackMessage == 0) {
        return;
    }
    switch (code) {
    case WmMouseMove:
        emit mouseMoved();
        break;
    case WmLButtonDblClk:
        emit doubleClicked(Qt::LeftButton);
        break;
    case WmRButtonDblClk:
        emit doubleClicked(Qt::RightButton);
        break;
    case WmLButtonDown:
        emit pressed(Qt::LeftButton);
        break;
    case WmRButtonDown:
        emit pressed(Qt::RightButton);
        break;
    case WmLButtonUp:
        emit released(Qt::LeftButton);
        break;
    case WmRButtonUp:
        emit released(Qt::RightButton);
        break;
    case WmContextMenu:
        emit contextMenuRequested();
        break;
    default:
        break;
    }
}
