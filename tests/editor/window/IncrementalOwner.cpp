/*
 * Two clipboard owners that differ in what happens to a request. The first starts a thread that
 * waits for selection requests and answers UTF-8 ones with the INCR protocol: it writes a size
 * marker to the reader's property, then a new part each time the reader deletes that property, and
 * an empty part to end. The second takes the selection and leaves its events unread. Without a
 * display neither owns anything, and the part count stays at zero.
 */
#include "IncrementalOwner.h"

// Kept apart: Xlib's macros clash with the framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <string>

// The display connection is used by one thread at a time: the constructor until startThread, then
// run, then the destructor once the thread has stopped.
struct IncrementalOwner::Impl : juce::Thread
{
    Impl (const juce::String& t, int part) : juce::Thread ("incremental clipboard owner"), text (t.toStdString()), partBytes (part)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom (display, "CLIPBOARD", False);
        utf8 = XInternAtom (display, "UTF8_STRING", False);
        incr = XInternAtom (display, "INCR", False);
        XSetSelectionOwner (display, clipboard, window, CurrentTime);
        XSync (display, False);
        startThread();
    }

    ~Impl() override
    {
        // Comes before the connection is closed, since the thread still uses it; next() looks for
        // the exit signal about every 20 ms.
        stopThread (2000);

        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    // Waits for the next event; false once the thread is to stop. XPending comes before poll
    // because events may already sit in Xlib's queue, where the socket no longer shows them.
    bool next (XEvent& event)
    {
        while (! threadShouldExit())
        {
            if (XPending (display) > 0)
            {
                XNextEvent (display, &event);
                return true;
            }

            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            poll (&connection, 1, 20);
        }

        return false;
    }

    void run() override
    {
        XEvent event;

        while (next (event))
        {
            if (event.type != SelectionRequest)
                continue;

            auto request = event.xselectionrequest;
            XSelectionEvent reply {};
            reply.type = SelectionNotify;
            reply.display = display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            // None tells the reader that the conversion was refused; it stays so for targets other
            // than UTF8_STRING.
            reply.property = None;

            if (request.target != utf8)
            {
                XSendEvent (display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
                XFlush (display);
                continue;
            }

            // Announce the parts, then send one each time the reader deletes the last.
            XSelectInput (display, request.requestor, PropertyChangeMask);
            // Xlib takes format 32 data as an array of longs, even where a long has 64 bits.
            const long size = (long) text.size();
            XChangeProperty (display, request.requestor, request.property, incr, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&size), 1);
            reply.property = request.property;
            XSendEvent (display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
            XFlush (display);

            for (size_t offset = 0;;)
            {
                if (! next (event))
                    return;

                // The writes below raise PropertyNotify too, with state PropertyNewValue; only a
                // deletion asks for more. The first one removes the size marker.
                if (event.type != PropertyNotify || event.xproperty.window != request.requestor
                    || event.xproperty.atom != request.property || event.xproperty.state != PropertyDelete)
                    continue;

                // For example, 600009 bytes in parts of 65536 give nine full parts, one of 10185
                // and then an empty one, so parts ends at 11.
                const auto length = std::min ((size_t) partBytes, text.size() - offset);
                XChangeProperty (display, request.requestor, request.property, utf8, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (text.data() + offset), (int) length);
                XFlush (display);
                offset += length;
                ++parts;

                if (length == 0)
                    break;
            }

            XSelectInput (display, request.requestor, NoEventMask);
        }
    }

    std::string text;
    int partBytes;
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None;
    Atom utf8 = None;
    Atom incr = None;
    std::atomic<int> parts { 0 };
};

IncrementalOwner::IncrementalOwner (const juce::String& text, int partBytes)
    : impl (std::make_unique<Impl> (text, partBytes))
{
}

IncrementalOwner::~IncrementalOwner() = default;

int IncrementalOwner::partsSent() const
{
    return impl->parts.load();
}

SilentOwner::SilentOwner()
{
    auto* connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return;

    display = connection;
    window = XCreateSimpleWindow (connection, DefaultRootWindow (connection), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner (connection, XInternAtom (connection, "CLIPBOARD", False), window, CurrentTime);
    // The round trip makes sure the server has handled the claim before the constructor returns.
    XSync (connection, False);
}

SilentOwner::~SilentOwner()
{
    if (auto* connection = static_cast<Display*> (display))
    {
        XDestroyWindow (connection, window);
        XCloseDisplay (connection);
    }
}
