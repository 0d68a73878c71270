#pragma once

// What the benchmarks that show windows share: a private X server (Xvfb, a notification area,
// openbox if asked for) and a watch of its windows through libxcb, and pauses that keep the
// event loop of the benchmark running.
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>
#include <xcb/xcb.h>

inline void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A pause of a few milliseconds that ends on time: the timer of pause() may end late by a
// twentieth of its interval.
inline void pausePrecisely(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

// Waits, in steps of `stepMs`, until `ready` holds or `timeoutMs` has passed.
template <typename Ready> bool waitUntil(Ready ready, int timeoutMs, int stepMs = 20)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        pause(stepMs);
    }
    return true;
}

// One connection to an X server and the count of note windows on it.
class XWatch {
public:
    // Windows of noteSize count as notes (viewableNotes()).
    XWatch(const QByteArray& display, QSize noteSize) : m_noteSize(noteSize)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            m_c = nullptr;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XWatch()
    {
        if (m_c) {
            xcb_disconnect(m_c);
        }
    }
    bool isConnected() const { return m_c != nullptr; }

    // True when the window manager announces itself on the root window.
    bool windowManagerReady() { return hasProperty(m_root, "_NET_SUPPORTING_WM_CHECK"); }
    // True when a notification area owns the tray selection of screen 0.
    bool trayReady()
    {
        const xcb_atom_t atom = intern("_NET_SYSTEM_TRAY_S0");
        xcb_get_selection_owner_reply_t* r =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom), nullptr);
        const bool owned = r && r->owner != XCB_NONE;
        free(r);
        return owned;
    }

    // The viewable windows of a note's size: top-level ones, or the ones inside a top-level frame.
    int viewableNotes()
    {
        const std::vector<xcb_window_t> top = children(m_root);
        std::vector<Info> infos = describe(top);
        int count = 0;
        std::vector<xcb_window_t> frames;
        for (size_t i = 0; i < top.size(); ++i) {
            if (!infos[i].viewable) {
                continue;
            }
            if (infos[i].noteSized) {
                ++count;
            } else {
                frames.push_back(top[i]);
            }
        }
        // Inside frames: one request per frame sent at once, the replies read after.
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(frames.size());
        for (xcb_window_t f : frames) {
            cookies.push_back(xcb_query_tree(m_c, f));
        }
        std::vector<xcb_window_t> inner;
        for (xcb_query_tree_cookie_t ck : cookies) {
            if (xcb_query_tree_reply_t* r = xcb_query_tree_reply(m_c, ck, nullptr)) {
                const xcb_window_t* w = xcb_query_tree_children(r);
                inner.insert(inner.end(), w, w + xcb_query_tree_children_length(r));
                free(r);
            }
        }
        for (const Info& info : describe(inner)) {
            if (info.viewable && info.noteSized) {
                ++count;
            }
        }
        return count;
    }

    // The viewable windows at the top level (without a window manager: every shown window).
    int viewableTopLevel()
    {
        int count = 0;
        for (const Info& info : describe(children(m_root))) {
            count += info.viewable ? 1 : 0;
        }
        return count;
    }

    // The same count as the X server reports the windows' mapping: after a first count, only its
    // notifications of maps, unmaps and ends are read. A watch that asks the server about every
    // window every few milliseconds would, with thousands of windows, keep the server busy and
    // slow down the very windows it waits for.
    int mappedTopLevel()
    {
        if (!m_tracking) {
            m_tracking = true;
            const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
            // Asked after the notifications were asked for: what they report later comes on top,
            // and a window they report again is counted once.
            const std::vector<xcb_window_t> top = children(m_root);
            const std::vector<Info> infos = describe(top);
            for (size_t i = 0; i < top.size(); ++i) {
                if (infos[i].viewable) {
                    m_mapped.insert(top[i]);
                }
            }
        }
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            switch (e->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (map->event == m_root) {
                    m_mapped.insert(map->window);
                }
                break;
            }
            case XCB_UNMAP_NOTIFY:
                m_mapped.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window);
                break;
            case XCB_DESTROY_NOTIFY:
                m_mapped.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
                break;
            default:
                break;
            }
            free(e);
        }
        return static_cast<int>(m_mapped.size());
    }

private:
    struct Info {
        bool viewable = false;
        bool noteSized = false;
    };

    xcb_atom_t intern(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : XCB_NONE;
        free(r);
        return atom;
    }

    bool hasProperty(xcb_window_t w, const char* name)
    {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, intern(name), XCB_ATOM_ANY, 0, 1), nullptr);
        const bool has = r && r->type != XCB_NONE;
        free(r);
        return has;
    }

    std::vector<xcb_window_t> children(xcb_window_t w)
    {
        std::vector<xcb_window_t> out;
        if (xcb_query_tree_reply_t* r =
                xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr)) {
            const xcb_window_t* c = xcb_query_tree_children(r);
            out.assign(c, c + xcb_query_tree_children_length(r));
            free(r);
        }
        return out;
    }

    std::vector<Info> describe(const std::vector<xcb_window_t>& windows)
    {
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        attributes.reserve(windows.size());
        geometries.reserve(windows.size());
        for (xcb_window_t w : windows) {
            attributes.push_back(xcb_get_window_attributes(m_c, w));
            geometries.push_back(xcb_get_geometry(m_c, w));
        }
        std::vector<Info> out(windows.size());
        for (size_t i = 0; i < windows.size(); ++i) {
            if (xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(m_c, attributes[i], nullptr)) {
                out[i].viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
                free(a);
            }
            if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, geometries[i], nullptr)) {
                out[i].noteSized =
                    g->width == m_noteSize.width() && g->height == m_noteSize.height();
                free(g);
            }
        }
        return out;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    QSize m_noteSize;
    bool m_tracking = false;
    std::unordered_set<xcb_window_t> m_mapped;
};

// A private X server: Xvfb on a free display of the given size, a notification area (trayer)
// and, if asked for, the window manager openbox with an empty configuration of its own.
class XServer {
public:
    XServer(bool windowManager, const QString& workDir, QSize screen, QSize noteSize)
        : m_workDir(workDir)
    {
        for (int number = 140; number < 240 && !m_watch; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                continue;
            }
            m_display = QStringLiteral(":%1").arg(number).toLatin1();
            start(m_xvfb, QStringLiteral("Xvfb"),
                  {QString::fromLatin1(m_display), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            auto watch = std::make_unique<XWatch>(m_display, noteSize);
            waitUntil(
                [&] {
                    if (m_xvfb.state() == QProcess::NotRunning) {
                        return true;
                    }
                    watch = std::make_unique<XWatch>(m_display, noteSize);
                    return watch->isConnected();
                },
                10000);
            if (watch->isConnected()) {
                m_watch = std::move(watch);
            } else {
                m_xvfb.kill();
                m_xvfb.waitForFinished();
            }
        }
        if (!m_watch) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return;
        }
        if (windowManager) {
            const QString config = m_workDir + QStringLiteral("/openbox.xml");
            QFile f(config);
            f.open(QIODevice::WriteOnly);
            f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"/>\n");
            f.close();
            start(m_openbox, QStringLiteral("openbox"),
                  {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config});
            m_ready = waitUntil([&] { return m_watch->windowManagerReady(); }, 20000);
            if (!m_ready) {
                std::fprintf(stderr, "openbox did not start on %s\n", m_display.constData());
            }
        } else {
            m_ready = true;
        }
        start(m_trayer, QStringLiteral("trayer"),
              {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
               QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
               QStringLiteral("true"), QStringLiteral("--expand"), QStringLiteral("true"),
               QStringLiteral("--transparent"), QStringLiteral("false")});
        if (m_ready && !waitUntil([&] { return m_watch->trayReady(); }, 20000)) {
            std::fprintf(stderr, "trayer did not start on %s\n", m_display.constData());
            m_ready = false;
        }
    }
    ~XServer()
    {
        for (QProcess* p : {&m_trayer, &m_openbox, &m_xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }
    bool isReady() const { return m_watch && m_ready; }
    QByteArray display() const { return m_display; }
    XWatch& watch() { return *m_watch; }

private:
    void start(QProcess& p, const QString& program, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        env.remove(QStringLiteral("XAUTHORITY"));
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForStarted();
    }

    QString m_workDir;
    QByteArray m_display;
    QProcess m_xvfb;
    QProcess m_openbox;
    QProcess m_trayer;
    std::unique_ptr<XWatch> m_watch;
    bool m_ready = false;
};
