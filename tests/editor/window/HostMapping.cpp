/*
 * Sends one map or unmap request over a short-lived connection, with a round trip before closing;
 * without a display it does nothing.
 */
#include "HostMapping.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace window
{
void setMappedByHost (void* nativeWindow, bool mapped)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const auto id = (Window) reinterpret_cast<std::uintptr_t> (nativeWindow);

    if (mapped)
        XMapWindow (display, id);
    else
        XUnmapWindow (display, id);

    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace window
