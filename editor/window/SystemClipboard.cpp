#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "window/Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <string>

namespace
{
// Larger texts are not taken at all: a reply is a few kilobytes, an effect at most 64.
constexpr unsigned long maxBytes = 4ul * 1024 * 1024;

// How long an owner may take to answer, or to send the next part of a large text.
constexpr double answerSeconds = 1.0;

std::string latin1ToUtf8 (const std::string& latin1)
{
    std::string utf8;
    utf8.reserve (latin1.size());

    for (const auto c : latin1)
    {
        const auto b = (unsigned char) c;

        if (b < 0x80)
        {
            utf8 += (char) b;
        }
        else
        {
            utf8 += (char) (0xC0 | (b >> 6));
            utf8 += (char) (0x80 | (b & 0x3F));
        }
    }

    return utf8;
}

double now()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

/** Reads the CLIPBOARD selection through its own display connection and unmapped window, so a
    read never touches the framework's connection and never waits on the message thread, which
    answers when this process owns the clipboard. Used by one thread at a time. */
class X11Clipboard final : public Clipboard
{
public:
    ~X11Clipboard() override
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    void copy (const juce::String& text) override
    {
        juce::SystemClipboard::copyTextToClipboard (text);

        // The framework takes the clipboard without sending the request; until its connection
        // is next flushed, other programs would still read the previous owner.
        if (auto* framework = juce::XWindowSystem::getInstance()->getDisplay())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XFlush (framework);
        }
    }

    ClipboardText read (const std::function<bool()>& stop) override
    {
        if (! connect())
            return noAnswer();

        if (XGetSelectionOwner (display, clipboard) == None)
            return {};

        for (const auto target : { utf8, (Atom) XA_STRING })
        {
            // A late answer to an earlier request that timed out is not this one's.
            XSync (display, True);
            XDeleteProperty (display, window, property);
            XConvertSelection (display, clipboard, target, property, window, CurrentTime);
            XFlush (display);

            XEvent answer;
            const auto answered = waitFor (stop, answer, [this, target] (const XEvent& e)
            {
                return e.type == SelectionNotify && e.xselection.requestor == window
                       && e.xselection.selection == clipboard && e.xselection.target == target;
            });

            if (! answered)
                return noAnswer();

            if (answer.xselection.property != None)
                return readProperty (stop);
        }

        return {}; // the owner has no text
    }

private:
    static ClipboardText noAnswer()
    {
        return { {}, false, false };
    }

    static ClipboardText tooLarge()
    {
        return { {}, false, true };
    }

    bool connect()
    {
        if (display != nullptr)
            return true;

        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput (display, window, PropertyChangeMask);
        clipboard = XInternAtom (display, "CLIPBOARD", False);
        utf8 = XInternAtom (display, "UTF8_STRING", False);
        incr = XInternAtom (display, "INCR", False);
        property = XInternAtom (display, "TONQUILL_CLIPBOARD", False);
        return true;
    }

    template <typename Match>
    bool waitFor (const std::function<bool()>& stop, XEvent& event, Match&& match)
    {
        const auto deadline = now() + answerSeconds;

        for (;;)
        {
            while (XPending (display) > 0)
            {
                XNextEvent (display, &event);

                if (match (event))
                    return true;
            }

            if (stop() || now() > deadline)
                return false;

            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            poll (&connection, 1, 20);
        }
    }

    enum class Taken
    {
        whole,
        tooLarge,
        failed
    };

    // One read of the whole property, deleted afterwards.
    Taken take (std::string& bytes, Atom& type)
    {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, window, property, 0, (long) (maxBytes / 4 + 1), True, AnyPropertyType, &type,
                                &format, &count, &after, &data)
            != Success)
            return Taken::failed;

        if (data != nullptr)
        {
            if (format == 8)
                bytes.append (reinterpret_cast<const char*> (data), count);

            XFree (data);
        }

        if (after > 0)
            XDeleteProperty (display, window, property);

        return after == 0 ? Taken::whole : Taken::tooLarge;
    }

    ClipboardText readProperty (const std::function<bool()>& stop)
    {
        std::string bytes;
        Atom type = None;

        if (const auto taken = take (bytes, type); taken != Taken::whole)
            return taken == Taken::tooLarge ? tooLarge() : noAnswer();

        // A large text comes in parts: each new value of the property is the next one, until an
        // empty one.
        if (type == incr)
        {
            bytes.clear();

            for (;;)
            {
                XEvent event;
                const auto arrived = waitFor (stop, event, [this] (const XEvent& e)
                {
                    return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property
                           && e.xproperty.state == PropertyNewValue;
                });

                if (! arrived)
                    return noAnswer();

                std::string part;

                if (const auto taken = take (part, type); taken != Taken::whole)
                    return taken == Taken::tooLarge ? tooLarge() : noAnswer();

                if (part.empty())
                    break;

                bytes += part;

                if (bytes.size() > maxBytes)
                    return tooLarge();
            }
        }

        if (type == XA_STRING)
            bytes = latin1ToUtf8 (bytes);

        return { juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), true };
    }

    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None;
    Atom utf8 = None;
    Atom incr = None;
    Atom property = None;
};
} // namespace

std::unique_ptr<Clipboard> makeSystemClipboard()
{
    return std::make_unique<X11Clipboard>();
}
