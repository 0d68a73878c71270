#pragma once

#include <optional>
#include <xcb/xcb.h>

// The functions of the libxcb that Qt's X11 platform has loaded. The program does not link it
// itself: without an X11 display there is nothing to ask or tell, and the library is not needed.
struct XcbFunctions {
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_setup) setup = nullptr;
    decltype(&xcb_setup_roots_iterator) roots = nullptr;
    decltype(&xcb_translate_coordinates) translate = nullptr;
    decltype(&xcb_translate_coordinates_reply) translateReply = nullptr;
    decltype(&xcb_get_geometry) geometry = nullptr;
    decltype(&xcb_get_geometry_reply) geometryReply = nullptr;
    decltype(&xcb_query_pointer) pointer = nullptr;
    decltype(&xcb_query_pointer_reply) pointerReply = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_change_property) changeProperty = nullptr;
    decltype(&xcb_flush) flush = nullptr;

    bool complete() const;
};

// The X server Qt's X11 platform is connected to: its functions, the connection and the root
// window of its screen.
struct XcbServer {
    const XcbFunctions* xcb = nullptr;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

// The X server of this run, or nothing where there is none (another platform, no connection).
std::optional<XcbServer> xcbServer();
