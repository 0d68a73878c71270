/*
 * Sets two properties on a native X window through xcb: its list of states and its type.
 * prepareOffTaskBarWindowMap() needs a native window, an X server and the atoms from atomsOn(),
 * and returns without writing anything when one of them is lacking. The atoms are kept for the
 * connection they came from, so later calls need no round trip.
 */
#include "platform/desktopwindow.h"

#include "platform/xcbserver.h"

#include <QList>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// AtomNames follows the same order, and AtomCount stays last: it sizes the arrays and ends the
// loops.
enum Atom { State, SkipTaskbar, SkipPager, Above, WindowType, TypeNormal, AtomCount };

constexpr std::array<const char*, AtomCount> AtomNames{
    "_NET_WM_STATE",       "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE",        "_NET_WM_WINDOW_TYPE_NORMAL"};

// The atoms on this server, asked for once: every request goes out before the first answer is
// awaited.
const std::array<xcb_atom_t, AtomCount>* atomsOn(const XcbServer& s)
{
    static xcb_connection_t* askedOn = nullptr;
    static std::array<xcb_atom_t, AtomCount> atoms{};
    if (askedOn == s.connection) {
        return &atoms;
    }
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    for (int i = 0; i < AtomCount; ++i) {
        cookies[i] = s.xcb->internAtom(s.connection, 0, std::uint16_t(std::strlen(AtomNames[i])),
                                       AtomNames[i]);
    }
    bool all = true;
    for (int i = 0; i < AtomCount; ++i) {
        xcb_intern_atom_reply_t* reply = s.xcb->internAtomReply(s.connection, cookies[i], nullptr);
        // A missing reply counts as no atom, but the loop goes on so that each cookie's reply is
        // fetched and freed.
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        all = all && reply && reply->atom != XCB_ATOM_NONE;
        std::free(reply);
    }
    if (!all) {
        return nullptr;
    }
    // Noted only once all atoms are known: after a failure the next call asks again.
    askedOn = s.connection;
    return &atoms;
}

} // namespace

void prepareOffTaskBarWindowMap(QWidget* window)
{
    const QWindow* native = window && window->isWindow() ? window->windowHandle() : nullptr;
    if (!native || !native->handle()) {
        return;
    }
    const std::optional<XcbServer> s = xcbServer();
    if (!s) {
        return;
    }
    const std::array<xcb_atom_t, AtomCount>* atoms = atomsOn(*s);
    if (!atoms) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(native->winId());
    QList<xcb_atom_t> states{(*atoms)[SkipTaskbar], (*atoms)[SkipPager]};
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        states.append((*atoms)[Above]);
    }
    s->xcb->changeProperty(s->connection, XCB_PROP_MODE_REPLACE, id, (*atoms)[State], XCB_ATOM_ATOM,
                           32, std::uint32_t(states.size()), states.constData());
    const xcb_atom_t normal = (*atoms)[TypeNormal];
    s->xcb->changeProperty(s->connection, XCB_PROP_MODE_REPLACE, id, (*atoms)[WindowType],
                           XCB_ATOM_ATOM, 32, 1, &normal);
    // xcb merely buffers the two requests; the flush sends them without waiting for an answer.
    s->xcb->flush(s->connection);
}
