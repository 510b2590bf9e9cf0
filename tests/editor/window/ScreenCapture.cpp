/*
 * Each function opens its own connection to the display, does one job on it and closes it, so no
 * connection is shared with the framework. The two that change something call XSync before
 * closing, so the server has processed their requests when they return.
 */
#include "ScreenCapture.h"

// Kept apart: Xlib's macros clash with the framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

juce::Image captureScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    auto* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                              (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    juce::Image picture;

    if (pixels != nullptr)
    {
        picture = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
        juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // Takes the low 24 bits as red, green and blue: 0x336699 becomes 0x33, 0x66 and
                // 0x99.
                const auto p = XGetPixel (pixels, x, y);
                data.setPixelColour (x, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }

        XDestroyImage (pixels);
    }

    XCloseDisplay (display);
    return picture;
}

void focusWindow (void* nativeWindow, bool afresh)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    // Both requests go over one connection, so the server handles them in order: the focus leaves
    // the window before it comes back.
    if (afresh)
        XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);

    XSetInputFocus (display, (Window) reinterpret_cast<juce::pointer_sized_uint> (nativeWindow), RevertToParent, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
}

void movePointer (juce::Point<int> screen)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    // With the root window as destination, the coordinates count from the screen's top left
    // corner.
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screen.x, screen.y);
    XSync (display, False);
    XCloseDisplay (display);
}
