/*
 * Asks the X server directly where a window stands, how large it is and which mouse buttons are
 * down. Each query gets the connection and root window from xcbServer(), sends its request through
 * the function table there and waits for the reply. A missing connection or a failed reply becomes
 * nullopt, so callers must be ready for no answer.
 */
#include "platform/screenposition.h"

#include "platform/xcbserver.h"

#include <QByteArray>
#include <QWidget>
#include <QtGlobal>
#include <cstdlib>

namespace {

using Server = XcbServer;

std::optional<Server> serverFor(const QWidget* window)
{
    // Tested before any winId() call, which would itself create the native window of a widget that
    // has none yet.
    if (!window || !window->testAttribute(Qt::WA_WState_Created)) {
        return std::nullopt;
    }
    return xcbServer();
}

std::optional<QPoint> positionOf(const Server& s, xcb_window_t id)
{
    xcb_translate_coordinates_reply_t* reply = s.xcb->translateReply(
        s.connection, s.xcb->translate(s.connection, id, s.root, 0, 0), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    const std::optional<QPoint> position =
        reply->same_screen ? std::optional<QPoint>(QPoint(reply->dst_x, reply->dst_y))
                           : std::nullopt;
    // libxcb allocates replies with malloc and leaves them to the caller, so the coordinates are
    // copied out first.
    std::free(reply);
    return position;
}

} // namespace

std::optional<QPoint> windowPositionOnScreen(const QWidget* window)
{
    const std::optional<Server> s = serverFor(window);
    if (!s) {
        return std::nullopt;
    }
    return positionOf(*s, static_cast<xcb_window_t>(window->winId()));
}

std::optional<QRect> windowGeometryOnScreen(const QWidget* window)
{
    const std::optional<Server> s = serverFor(window);
    if (!s) {
        return std::nullopt;
    }
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    // Both requests go out before the first answer is awaited: one round trip.
    const xcb_get_geometry_cookie_t sizeAsked = s->xcb->geometry(s->connection, id);
    const std::optional<QPoint> position = positionOf(*s, id);
    xcb_get_geometry_reply_t* size = s->xcb->geometryReply(s->connection, sizeAsked, nullptr);
    if (!size) {
        return std::nullopt;
    }
    const QSize extent(size->width, size->height);
    std::free(size);
    // Tested only now, because returning before the size reply was fetched would leave it
    // unclaimed in the connection.
    if (!position) {
        return std::nullopt;
    }
    return QRect(*position, extent);
}

bool xServerTracksThePointer()
{
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qgetenv("XDG_SESSION_TYPE") != QByteArrayLiteral("wayland");
}

std::optional<Qt::MouseButtons> pointerButtons()
{
    if (!xServerTracksThePointer()) {
        return std::nullopt;
    }
    const std::optional<Server> s = xcbServer();
    if (!s) {
        return std::nullopt;
    }
    xcb_query_pointer_reply_t* reply =
        s->xcb->pointerReply(s->connection, s->xcb->pointer(s->connection, s->root), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    // A result without flags means that no button is held, unlike nullopt. A mask of 1280 (256 +
    // 1024) gives left and right.
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, reply->mask & XCB_KEY_BUT_MASK_BUTTON_1);
    buttons.setFlag(Qt::MiddleButton, reply->mask & XCB_KEY_BUT_MASK_BUTTON_2);
    buttons.setFlag(Qt::RightButton, reply->mask & XCB_KEY_BUT_MASK_BUTTON_3);
    std::free(reply);
    return buttons;
}
