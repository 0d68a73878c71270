#include "tray/notification.h"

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
                                 const int code = Notification::reportForActivation(reason);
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

Notification::BackendFactory& backendFactory()
{
    static Notification::BackendFactory factory;
    return factory;
}

} // namespace

Notification::Notification(QObject* parent) : QObject(parent)
{
    if (backendFactory()) {
        m_backend = backendFactory()();
    }
    if (!m_backend) {
        m_backend = std::make_unique<QtNotifyIconBackend>();
    }
    m_backend->report = [this](int code) { HandleReport(code); };
}

Notification::~Notification()
{
    // The owners remove their icons; the backend goes with the control and takes its tray icon
    // object with it, so nothing reports into a control that is gone.
    if (m_backend) {
        m_backend->report = nullptr;
    }
}

void Notification::setBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

NotifyIconBackend& Notification::backend()
{
    return *m_backend;
}

void Notification::SetIconFile(const QIcon& New_IconFile)
{
    m_icon = New_IconFile;
    updateIfShown();
}

bool Notification::SetIconFileChecked(const QIcon& New_IconFile)
{
    if (New_IconFile.isNull() || New_IconFile.availableSizes().isEmpty()) {
        return false;
    }
    SetIconFile(New_IconFile);
    return true;
}

void Notification::SetIconToolTip(const QString& New_IconToolTip)
{
    m_toolTip = New_IconToolTip.left(ToolTipLimit);
    updateIfShown();
}

void Notification::SetEnabled(bool New_Enabled)
{
    m_enabled = New_Enabled;
    if (m_enabled) {
        ShowIcon();
    } else {
        HideIcon();
    }
}

void Notification::updateIfShown()
{
    if (m_shown) {
        ShowIcon();
    }
}

void Notification::ShowIcon()
{
    m_record.id = 1;
    m_record.flags = 7;
    m_record.callbackMessage = m_enabled ? WmMouseMove : 0;
    m_record.icon = m_icon;
    // The field holds 64 characters with the closing zero: a longer tooltip (possible only
    // from a stored design) is cut there.
    m_record.toolTip = m_toolTip.left(ToolTipLimit);
    backend().notifyIcon(m_shown ? NotifyIconOperation::Modify : NotifyIconOperation::Add,
                         m_record);
    m_shown = true;
}

void Notification::HideIcon()
{
    backend().notifyIcon(NotifyIconOperation::Delete, m_record);
    m_shown = false;
}

int Notification::reportForActivation(QSystemTrayIcon::ActivationReason reason)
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

void Notification::HandleReport(int code)
{
    // An icon added without mouse reports (while not enabled) reports nothing.
    if (!m_shown || m_record.callbackMessage == 0) {
        return;
    }
    switch (code) {
    case WmMouseMove:
        emit MouseMove();
        break;
    case WmLButtonDblClk:
        emit DblClick(1);
        break;
    case WmRButtonDblClk:
        emit DblClick(2);
        break;
    case WmLButtonDown:
        emit MouseDown(1);
        break;
    case WmRButtonDown:
        emit MouseDown(2);
        break;
    case WmLButtonUp:
        emit MouseUp(1);
        break;
    case WmRButtonUp:
        emit MouseUp(2);
        break;
    case WmContextMenu:
        emit Popup();
        break;
    default:
        break;
    }
}
