#include "window/MapStateWatcher.h"

#include <juce_events/juce_events.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace
{
// Takes the events and errors waiting on the connection, from its socket too when asked; true
// when one says that the window may show again.
bool takeEvents (xcb_connection_t* xcb, bool fromSocket)
{
    bool maybeShown = false;

    while (auto* event = fromSocket ? xcb_poll_for_event (xcb) : xcb_poll_for_queued_event (xcb))
    {
        const auto type = event->response_type & 0x7f;
        maybeShown = maybeShown || type == XCB_VISIBILITY_NOTIFY;
        std::free (event);
    }

    return maybeShown;
}
} // namespace

struct MapStateWatcher::Connection
{
    explicit Connection (xcb_connection_t* c) : xcb (c), fd (xcb_get_file_descriptor (c)) {}

    ~Connection()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        xcb_disconnect (xcb);
    }

    xcb_connection_t* xcb;
    int fd;
    xcb_window_t watched = 0;
};

MapStateWatcher::MapStateWatcher() = default;
MapStateWatcher::~MapStateWatcher() = default;

bool MapStateWatcher::isViewable (void* nativeWindow)
{
    const auto window = (xcb_window_t) reinterpret_cast<std::uintptr_t> (nativeWindow);

    if (window == 0 || ! connect())
        return true;

    auto* xcb = connection->xcb;

    // Coming back into view is told by a visibility event; going out of it by nothing.
    if (window != connection->watched)
    {
        const std::uint32_t mask = XCB_EVENT_MASK_VISIBILITY_CHANGE;
        xcb_change_window_attributes (xcb, window, XCB_CW_EVENT_MASK, &mask);
        connection->watched = window;
    }

    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_window_attributes_reply (xcb, xcb_get_window_attributes (xcb, window), &error);
    const bool viewable = reply == nullptr || reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free (reply);
    std::free (error);

    // What came with the answer is older than it.
    takeEvents (xcb, false);

    if (xcb_connection_has_error (xcb) != 0)
    {
        connection.reset();
        unavailable = true;
    }

    return viewable;
}

bool MapStateWatcher::connect()
{
    if (connection != nullptr)
        return true;

    if (unavailable)
        return false;

    auto* xcb = xcb_connect (nullptr, nullptr);

    if (xcb_connection_has_error (xcb) != 0)
    {
        xcb_disconnect (xcb);
        unavailable = true;
        return false;
    }

    connection = std::make_unique<Connection> (xcb);
    juce::LinuxEventLoop::registerFdCallback (connection->fd, [this] (int) { readEvents(); });
    return true;
}

void MapStateWatcher::readEvents()
{
    if (connection == nullptr)
        return;

    const auto maybeShown = takeEvents (connection->xcb, true);

    // A connection the display closed would keep its descriptor readable.
    if (xcb_connection_has_error (connection->xcb) != 0)
    {
        connection.reset();
        unavailable = true;
        return;
    }

    if (maybeShown && onMaybeViewable)
        onMaybeViewable();
}
