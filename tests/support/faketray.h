#pragma once

#include "tray/trayicon.h"

#include <QList>
#include <memory>

// A notification area for tests: every TrayIcon made while it lives shows its icon here, and a
// test can send activations back to any of them. Icons are numbered in the order they were made
// (0 = the first); what an icon showed stays readable after its control is gone.
class FakeTray {
public:
    FakeTray()
    {
        TrayIcon::setBackendFactory([this] {
            const int index = int(m_icons.size());
            m_icons.append(Icon{});
            auto b = std::make_unique<Backend>(this, index);
            m_backends.append(b.get());
            return b;
        });
    }
    ~FakeTray()
    {
        TrayIcon::setBackendFactory(nullptr);
        for (Backend* b : m_backends) {
            b->owner = nullptr;
        }
    }
    FakeTray(const FakeTray&) = delete;
    FakeTray& operator=(const FakeTray&) = delete;

    // Sends an activation as the notification area would, to the icon made n-th.
    void activate(int icon, QSystemTrayIcon::ActivationReason reason)
    {
        // An activation may make or remove icons (a double-click creates a note): walk a copy.
        const QList<Backend*> backends = m_backends;
        for (Backend* b : backends) {
            if (m_backends.contains(b) && b->index == icon && b->activated) {
                b->activated(reason);
            }
        }
    }

    // The kind of notification area every icon lands in (at first an XEmbed tray).
    void setKind(TrayKind kind) { m_kind = kind; }
    TrayKind kind() const { return m_kind; }

    int made() const { return int(m_icons.size()); }
    // Whether the icon made n-th is in the notification area.
    bool isShown(int icon) const { return at(icon).shown; }
    // How often it was put there (a shown icon that is only updated counts once).
    int timesShown(int icon) const { return at(icon).timesShown; }
    // The picture and tooltip it shows, or showed last.
    QIcon icon(int icon) const { return at(icon).icon; }
    QString toolTip(int icon) const { return at(icon).toolTip; }
    // The menu it has handed to the notification area, if any.
    QMenu* contextMenu(int icon) const { return at(icon).menu; }

private:
    struct Icon {
        bool shown = false;
        int timesShown = 0;
        QIcon icon;
        QString toolTip;
        QMenu* menu = nullptr;
    };
    Icon at(int icon) const { return icon >= 0 && icon < m_icons.size() ? m_icons[icon] : Icon{}; }

    struct Backend final : TrayIconBackend {
        Backend(FakeTray* o, int i) : owner(o), index(i) {}
        ~Backend() override
        {
            if (owner) {
                owner->m_backends.removeAll(this);
            }
        }
        Icon* state() const { return owner ? &owner->m_icons[index] : nullptr; }
        void setIcon(const QIcon& icon) override
        {
            if (Icon* s = state()) {
                s->icon = icon;
            }
        }
        void setToolTip(const QString& toolTip) override
        {
            if (Icon* s = state()) {
                s->toolTip = toolTip;
            }
        }
        void setVisible(bool visible) override
        {
            if (Icon* s = state()) {
                s->timesShown += visible && !s->shown ? 1 : 0;
                s->shown = visible;
            }
        }
        void setContextMenu(QMenu* menu) override
        {
            if (Icon* s = state()) {
                s->menu = menu;
            }
        }
        // This notification area does not say where its icons are.
        QRect geometry() const override { return {}; }
        TrayKind trayKind() const override { return owner ? owner->m_kind : TrayKind::None; }
        FakeTray* owner;
        int index;
    };
    QList<Icon> m_icons;
    QList<Backend*> m_backends;
    TrayKind m_kind = TrayKind::XEmbed;
};
