/*
 * Plays the host's side of X11 for the view tests: it opens a window on its own display
 * connection, waits until it is mapped, and lets a test hide it, read its pixels and inspect the
 * plug-in's child window. When no display can be opened the pointer stays null, and the methods
 * then do nothing or return empty results. Failed X requests do not end the process, so they show
 * up as missing images or zero sizes.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hostwindow
{
namespace
{
int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}

::Display* dpy (void* display)
{
    return static_cast<::Display*> (display);
}
} // namespace

void prepareXlib()
{
    // Has to come before any other Xlib call in the process to take effect. The error handler
    // below is process-wide as well, not tied to one connection.
    XInitThreads();
    XSetErrorHandler (ignoreError);
}

Window::Window (int w, int h) : width (w), height (h)
{
    auto* d = XOpenDisplay (nullptr);
    display = d;

    if (d == nullptr)
        return;

    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) w, (unsigned) h, 0, 0, 0);
    // Selected before mapping: without StructureNotifyMask the server would send no MapNotify, and
    // the wait below would block for good.
    XSelectInput (d, window, StructureNotifyMask | ExposureMask);
    XMapWindow (d, window);
    XSync (d, False);

    // Viewable before a view attaches to it.
    for (XEvent event;;)
    {
        XNextEvent (d, &event);

        if (event.type == MapNotify && event.xmap.window == window)
            break;
    }
}

Window::~Window()
{
    if (display == nullptr)
        return;

    // The server destroys any remaining child windows along with this one, so a view should be
    // removed first.
    XDestroyWindow (dpy (display), window);
    XCloseDisplay (dpy (display));
}

std::uintptr_t Window::id() const
{
    return window;
}

void Window::pump()
{
    if (display == nullptr)
        return;

    // XPending also flushes queued requests, and its count keeps XNextEvent from blocking. The
    // events are simply discarded.
    while (XPending (dpy (display)) > 0)
    {
        XEvent event;
        XNextEvent (dpy (display), &event);
    }
}

void Window::setMapped (bool mapped)
{
    if (display == nullptr)
        return;

    if (mapped)
        XMapWindow (dpy (display), window);
    else
        XUnmapWindow (dpy (display), window);

    XSync (dpy (display), False);
}

std::vector<std::uint32_t> Window::pixels()
{
    std::vector<std::uint32_t> result;

    if (display == nullptr)
        return result;

    auto* d = dpy (display);
    ::Window child = 0;
    int x = 0;
    int y = 0;
    // Reads from the root window at this window's position, which is what brings in the children's
    // drawing. If part of the window lies off screen, XGetImage fails and the result is empty.
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return result;

    result.reserve ((size_t) (width * height));

    // Row by row, so in a window 1000 wide the pixel at column 5, row 2 has index 2005. The mask
    // drops whatever lies above the 24 colour bits.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            result.push_back ((std::uint32_t) (XGetPixel (image, column, row) & 0xFFFFFF));

    XDestroyImage (image);
    return result;
}

int Window::numChildren()
{
    if (display == nullptr)
        return 0;

    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree (dpy (display), window, &root, &parent, &children, &count);

    if (children != nullptr)
        XFree (children);

    return (int) count;
}

void Window::childSize (int& w, int& h)
{
    w = h = 0;

    if (display == nullptr)
        return;

    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree (dpy (display), window, &root, &parent, &children, &count);

    if (count > 0)
    {
        XWindowAttributes attributes;

        // Children come in stacking order, lowest first. If the child has gone since the query,
        // this fails and the size stays 0 × 0.
        if (XGetWindowAttributes (dpy (display), children[0], &attributes))
        {
            w = attributes.width;
            h = attributes.height;
        }
    }

    if (children != nullptr)
        XFree (children);
}
} // namespace hostwindow
