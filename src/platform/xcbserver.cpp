/*
 * Gives the rest of the program access to Qt's own X connection without linking against libxcb.
 * The functions are looked up by name in the library already in the process, and xcbServer() hands
 * them out together with the connection and a root window. It returns nullopt unless all of these
 * are there.
 */
#include "platform/xcbserver.h"

#include <QGuiApplication>
#include <dlfcn.h>
#include <type_traits>

namespace {

XcbFunctions loadedXcb()
{
    XcbFunctions xcb;
    // RTLD_NOLOAD only finds a library that is already loaded; otherwise the table stays as
    // constructed.
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) {
        return xcb;
    }
    auto resolve = [library](auto& function, const char* name) {
        // A name dlsym() cannot find leaves a null pointer here, which complete() later detects.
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
    resolve(xcb.internAtom, "xcb_intern_atom");
    resolve(xcb.internAtomReply, "xcb_intern_atom_reply");
    resolve(xcb.changeProperty, "xcb_change_property");
    resolve(xcb.flush, "xcb_flush");
    dlclose(library); // loaded by Qt's platform and kept by it: the functions stay
    return xcb;
}

} // namespace

bool XcbFunctions::complete() const
{
    return hasError && setup && roots && translate && translateReply && geometry && geometryReply &&
           pointer && pointerReply && internAtom && internAtomReply && changeProperty && flush;
}

std::optional<XcbServer> xcbServer()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) {
        return std::nullopt;
    }
    // Qt's offscreen platform offers the interface too, without a connection.
    xcb_connection_t* connection = x11->connection();
    // Looked up once: a move the window manager runs reports many moves in a row.
    static const XcbFunctions xcb = loadedXcb();
    // The order matters: hasError is itself one of the looked-up pointers and may be called only
    // once complete() has confirmed it.
    if (!connection || !xcb.complete() || xcb.hasError(connection)) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb.roots(xcb.setup(connection)).data;
    if (!screen) {
        return std::nullopt;
    }
    // The table is static, so its address stays valid in copies of the result; the connection
    // still belongs to Qt and must not be closed.
    return XcbServer{&xcb, connection, screen->root};
}
