/*
 * Gives a plug-in's view a frame and a run loop that live in the test itself. The view reaches the
 * run loop by querying the frame, then registers descriptors and timers, which land in two lists.
 * Each pass of the loop waits briefly on the descriptors, calls the handlers that are ready, then
 * the timers that are due, and last drains the host window's events. Callbacks may change both
 * lists while a pass is under way, so the loop walks copies and checks the live list before each
 * call.
 */
#include "HostFrame.h"

#include <poll.h>

#include <algorithm>
#include <vector>

using namespace Steinberg;

namespace tonquill::testhost
{
tresult PLUGIN_API HostFrame::queryInterface (const TUID iid, void** obj)
{
    // Both bases derive from FUnknown, so one of them has to answer for it; the IPlugFrame side
    // does.
    if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    // Counted before the arguments are checked, so a refused request counts too. The host's window
    // keeps its size; only the view is told.
    ++resizeRequests;
    return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
}

tresult PLUGIN_API HostFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    handlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API HostFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Drops every entry of the handler, whatever its descriptor. An unknown handler changes
    // nothing and still gets kResultTrue.
    handlers.remove_if ([handler] (const Handler& h) { return h.handler == handler; });
    return kResultTrue;
}

tresult PLUGIN_API HostFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // The first call comes one full interval after registration.
    timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() + std::chrono::milliseconds (milliseconds) });
    return kResultTrue;
}

tresult PLUGIN_API HostFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.remove_if ([handler] (const Timer& t) { return t.handler == handler; });
    return kResultTrue;
}

void HostFrame::run (hostwindow::Window& window, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

    while (Clock::now() < end)
    {
        std::vector<pollfd> fds;

        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });

        // Wakes early when a descriptor is ready. The 5 ms limit keeps timers and window events
        // moving while the descriptors are quiet, and with none registered this is a plain sleep.
        poll (fds.data(), (nfds_t) fds.size(), 5);

        for (const auto& ready : fds)
        {
            if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            // A handler may unregister others while it runs.
            const auto snapshot = handlers;

            // The copy keeps the iteration valid; the live check keeps a handler that was just
            // unregistered, and perhaps deleted, from being called.
            for (const auto& h : snapshot)
                if (h.fd == ready.fd && isRegistered (h.handler))
                    h.handler->onFDIsSet (h.fd);
        }

        const auto now = Clock::now();
        const auto due = timers;

        for (const auto& t : due)
        {
            if (t.next <= now && isTimer (t.handler))
            {
                t.handler->onTimer();

                // Looked up again because onTimer may have unregistered the timer. Counting from
                // now drops missed periods: a 10 ms timer due at 100 but served at 134 fires next
                // at 144, not three times in a row.
                for (auto& live : timers)
                    if (live.handler == t.handler)
                        live.next = now + live.interval;
            }
        }

        window.pump();
    }
}

bool HostFrame::isRegistered (Linux::IEventHandler* handler) const
{
    return std::any_of (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; });
}

bool HostFrame::isTimer (Linux::ITimerHandler* handler) const
{
    return std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
}
} // namespace tonquill::testhost
