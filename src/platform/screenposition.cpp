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

    bool complete() const { return hasError && setup && roots && translate && translateReply; }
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
    dlclose(library); // loaded by Qt's platform and kept by it: the functions stay
    return xcb;
}

} // namespace

std::optional<QPoint> windowPositionOnScreen(const QWidget* window)
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window || !window->testAttribute(Qt::WA_WState_Created)) {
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
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    xcb_translate_coordinates_reply_t* reply =
        xcb.translateReply(connection, xcb.translate(connection, id, screen->root, 0, 0), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    const std::optional<QPoint> position =
        reply->same_screen ? std::optional<QPoint>(QPoint(reply->dst_x, reply->dst_y))
                           : std::nullopt;
    std::free(reply);
    return position;
}
