#pragma once

// The frame and run loop a Linux host gives a plug-in's view: file descriptors and timers that
// the plug-in registers, driven by run() together with the host window's own events.

#include "HostWindow.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <list>

namespace tonquill::testhost
{
/** Lives on the caller's stack; the plug-in's references to it are not counted. */
class HostFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    /** Runs the loop for a while: ready descriptors, due timers and the host window's events. */
    void run (hostwindow::Window& window, int milliseconds);

    int numHandlers() const { return (int) handlers.size(); }

    int resizeRequests = 0;

private:
    using Clock = std::chrono::steady_clock;

    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point next;
    };

    bool isRegistered (Steinberg::Linux::IEventHandler* handler) const;
    bool isTimer (Steinberg::Linux::ITimerHandler* handler) const;

    std::list<Handler> handlers;
    std::list<Timer> timers;
};
} // namespace tonquill::testhost
