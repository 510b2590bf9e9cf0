#pragma once

// A host's own X11 window for a plug-in view, kept apart from the framework's headers (Xlib's
// macros clash with them).

#include <cstdint>
#include <vector>

namespace hostwindow
{
/** Xlib locking and an error handler that logs nothing and carries on (a bare host would end on
    the first error). Call before the first display connection. */
void prepareXlib();

/** A mapped top-level window of the given size on a display connection of its own. */
struct Window
{
    Window (int width, int height);
    ~Window();

    /** The X window id a view attaches to. */
    std::uintptr_t id() const;

    /** Handles the display's pending events for this connection. */
    void pump();

    /** Unmaps or maps the window, as a host does when it closes or opens a plug-in's window
        without destroying it. */
    void setMapped (bool mapped);

    /** The window's pixels as the screen shows them (children included), 0xRRGGBB each. */
    std::vector<std::uint32_t> pixels();

    /** The size of the first child window (the plug-in's), or 0 × 0 without one. */
    void childSize (int& width, int& height);

    int numChildren();

    void* display = nullptr;
    unsigned long window = 0;
    int width = 0;
    int height = 0;
};
} // namespace hostwindow
