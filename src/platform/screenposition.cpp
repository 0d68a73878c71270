#include "platform/screenposition.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <dlfcn.h>
#include <type_traits>
#include <xcb/xcb.h>

namespace {

// The functions of the libxcb that Qt's X11 platform has loaded. The program does not link it
// itself: without an X11 display there is nothing to ask, and the library is not needed.
struct Xcb {
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_setup) setup = nullptr;
    decltype(&xcb_setup_roots_iterator) roots = nullptr;
    decltype(&xcb_translate_coordinates) translate = nullptr;
    decltype(&xcb_translate_coordinates_reply) translateReply = nullptr;
    decltype(&xcb_get_geometry) geometry = nullptr;
    decltype(&xcb_get_geometry_reply) geometryReply = nullptr;
    decltype(&xcb_query_pointer) pointer = nullptr;
    decltype(&xcb_query_pointer_reply) pointerReply = nullptr;

    bool complete() const
    {
        return hasError && setup && roots && translate && translateReply && geometry &&
               geometryReply && pointer && pointerReply;
    }
};

Xcb loadedXcb()
{
    Xcb xcb;
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) {
        return xcb;
    }
    auto resolve = [library](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    };
    resolve(xcb.hasError, "xcb_connection_has_error");
    resolve(xcb.setup, "xcb_get_setup");
    resolve(xcb.roots, "xcb_setup_roots_iterator");
    resolve(xcb.translate, "xcb_translate_coordinates");
    resolve(xcb.translateReply, "xcb_translate_coordinates_reply");
    resolve(xcb.geometry, "xcb_get_geometry");
    resolve(xcb.geometryReply, "xcb_get_geometry_reply");
    resolve(xcb.pointer, "xcb_query_pointer");
    resolve(xcb.pointerReply, "xcb_query_pointer_reply");
    dlclose(library); // loaded by Qt's platform and kept by it: the functions stay
    return xcb;
}

// The connection to the X server with its functions and root window, where there is one.
struct Server {
    const Xcb* xcb = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

std::optional<Server> server()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) {
        return std::nullopt;
    }
    // Qt's offscreen platform offers the interface too, without a connection.
    xcb_connection_t* connection = x11->connection();
    // Looked up once: a move the window manager runs reports many moves in a row.
    static const Xcb xcb = loadedXcb();
    if (!connection || !xcb.complete() || xcb.hasError(connection)) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb.roots(xcb.setup(connection)).data;
    if (!screen) {
        return std::nullopt;
    }
    return Server{&xcb, connection, screen->root};
}

std::optional<Server> serverFor(const QWidget* window)
{
    if (!window || !window->testAttribute(Qt::WA_WState_Created)) {
        return std::nullopt;
    }
    return server();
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
    if (!position) {
        return std::nullopt;
    }
    return QRect(*position, extent);
}

std::optional<Qt::MouseButtons> pointerButtons()
{
    const std::optional<Server> s = server();
    if (!s) {
        return std::nullopt;
    }
    xcb_query_pointer_reply_t* reply =
        s->xcb->pointerReply(s->connection, s->xcb->pointer(s->connection, s->root), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, reply->mask & XCB_KEY_BUT_MASK_BUTTON_1);
    buttons.setFlag(Qt::MiddleButton, reply->mask & XCB_KEY_BUT_MASK_BUTTON_2);
    buttons.setFlag(Qt::RightButton, reply->mask & XCB_KEY_BUT_MASK_BUTTON_3);
    std::free(reply);
    return buttons;
}
