#pragma once

#include "tray/trayicon.h"

#include <QList>
#include <memory>

// A notification area for tests: every TrayIcon made while it lives records what it hands
// to the notification area here, and a test can send mouse reports back to any of them.
class FakeTray {
public:
    struct Call {
        int icon; // which control, in the order they were made (0 = the first)
        NotifyIconOperation operation;
        NotifyIconRecord record;
    };

    FakeTray()
    {
        TrayIcon::setBackendFactory([this] {
            auto b = std::make_unique<Backend>(this, m_made++);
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

    // Sends a mouse message code as the notification area would, to the icon made n-th.
    void report(int icon, int code)
    {
        // A report may make or remove icons (a double-click creates a note): walk a copy.
        const QList<Backend*> backends = m_backends;
        for (Backend* b : backends) {
            if (m_backends.contains(b) && b->index == icon && b->report) {
                b->report(code);
            }
        }
    }
    QList<NotifyIconOperation> operations(int icon) const
    {
        QList<NotifyIconOperation> ops;
        for (const Call& c : calls) {
            if (c.icon == icon) {
                ops.append(c.operation);
            }
        }
        return ops;
    }
    int made() const { return m_made; }
    // The menu the icon made n-th has handed to the notification area, if any.
    QMenu* contextMenu(int icon) const
    {
        for (const Backend* b : m_backends) {
            if (b->index == icon) {
                return b->menu;
            }
        }
        return nullptr;
    }

    QList<Call> calls;

private:
    struct Backend final : NotifyIconBackend {
        Backend(FakeTray* o, int i) : owner(o), index(i) {}
        ~Backend() override
        {
            if (owner) {
                owner->m_backends.removeAll(this);
            }
        }
        void notifyIcon(NotifyIconOperation operation, const NotifyIconRecord& record) override
        {
            if (owner) {
                owner->calls.append({index, operation, record});
            }
        }
        void setContextMenu(QMenu* m) override { menu = m; }
        FakeTray* owner;
        int index;
        QMenu* menu = nullptr;
    };
    QList<Backend*> m_backends;
    int m_made = 0;
};
