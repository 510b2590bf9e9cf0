// The plug-in's window as a Linux host shows it: the controller's view attached to an X11 window
// of the host's own, with the host's run loop (file descriptors and timers) driving it.

#include "HostWindow.h"
#include "TestHost.h"

#include <pluginterfaces/gui/iplugview.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <list>

using namespace Steinberg;
using namespace tonquill::testhost;

namespace
{
using Clock = std::chrono::steady_clock;

/** The host's frame around a view and its run loop. Lives on the test's stack; the plug-in's
    references to it are not counted. */
class HostFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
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

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        ++resizeRequests;
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.remove_if ([handler] (const Handler& h) { return h.handler == handler; });
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (milliseconds), Clock::now() + std::chrono::milliseconds (milliseconds) });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.remove_if ([handler] (const Timer& t) { return t.handler == handler; });
        return kResultTrue;
    }

    /** Runs the loop for a while: ready descriptors, due timers and the host window's events. */
    void run (hostwindow::Window& window, int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

        while (Clock::now() < end)
        {
            std::vector<pollfd> fds;

            for (const auto& h : handlers)
                fds.push_back ({ h.fd, POLLIN, 0 });

            poll (fds.data(), (nfds_t) fds.size(), 5);

            for (const auto& ready : fds)
            {
                if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;

                // A handler may unregister others while it runs.
                const auto snapshot = handlers;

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

                    for (auto& live : timers)
                        if (live.handler == t.handler)
                            live.next = now + live.interval;
                }
            }

            window.pump();
        }
    }

    int numHandlers() const { return (int) handlers.size(); }

    int resizeRequests = 0;

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point next;
    };

    bool isRegistered (Linux::IEventHandler* handler) const
    {
        return std::any_of (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; });
    }

    bool isTimer (Linux::ITimerHandler* handler) const
    {
        return std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; });
    }

    std::list<Handler> handlers;
    std::list<Timer> timers;
};

int countEntries (const char* folder)
{
    return juce::File (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

// Mesa loads its driver with the first OpenGL context and unloads it with the display; kept to
// the end, its one-time allocations can be named (and told apart) in leak reports.
void keepOpenGLDriversLoaded()
{
    juce::StringArray maps;
    maps.addLines (juce::File ("/proc/self/maps").loadFileAsString());

    for (const auto& line : maps)
    {
        const auto path = line.fromFirstOccurrenceOf ("/", true, false).trim();

        if (path.endsWith ("_dri.so"))
            dlopen (path.toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

struct Resources
{
    int threads = countEntries ("/proc/self/task");
    int files = countEntries ("/proc/self/fd");
};
} // namespace

TEST (EditorView, OpensAnimatesRefusesResizesAndClosesTwentyTimes)
{
    Module module;
    ASSERT_TRUE (module.isLoaded());
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.start (48000.0, 512));

    HostFrame frame;
    Resources afterFirst;

    for (int opening = 1; opening <= 20; ++opening)
    {
        SCOPED_TRACE (opening);

        auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ (view->setFrame (&frame), kResultOk);

        ViewRect size;
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), 1000);
        EXPECT_EQ (size.getHeight(), 640);

        {
            hostwindow::Window window (size.getWidth(), size.getHeight());
            ASSERT_EQ (view->attached (reinterpret_cast<void*> (window.id()), kPlatformTypeX11EmbedWindowID), kResultOk);
            EXPECT_GT (frame.numHandlers(), 0) << "the plug-in runs on the host's loop";

            frame.run (window, opening == 1 ? 1500 : 400);

            if (opening == 1)
                keepOpenGLDriversLoaded();

            int w = 0;
            int h = 0;
            window.childSize (w, h);
            EXPECT_EQ (w, 1000);
            EXPECT_EQ (h, 640);

            // The background and the opening move from one moment to the next.
            if (opening == 1 || opening == 20)
            {
                const auto before = window.pixels();
                frame.run (window, 400);
                EXPECT_NE (before, window.pixels());
            }

            // The window has one size; asking for another changes nothing.
            EXPECT_EQ (view->canResize(), kResultFalse);
            ViewRect asked { 0, 0, 800, 500 };
            view->checkSizeConstraint (&asked);
            EXPECT_EQ (asked.getWidth(), 1000);
            EXPECT_EQ (asked.getHeight(), 640);

            ViewRect smaller { 0, 0, 700, 400 };
            view->onSize (&smaller);
            frame.run (window, 100);
            ASSERT_EQ (view->getSize (&size), kResultOk);
            EXPECT_EQ (size.getWidth(), 1000);
            EXPECT_EQ (size.getHeight(), 640);
            view->onSize (&size);
            frame.run (window, 50);

            EXPECT_EQ (view->removed(), kResultOk);
            frame.run (window, 50);
            EXPECT_EQ (window.numChildren(), 0) << "the plug-in's window went with its view";
        }

        view->setFrame (nullptr);
        view->release();
        EXPECT_EQ (frame.numHandlers(), 0) << "the plug-in left the host's loop";

        // Things made once per process (the first window's) are counted from the second closing on.
        if (opening == 2)
            afterFirst = Resources();
    }

    juce::Thread::sleep (200);
    const Resources afterAll;
    EXPECT_EQ (afterAll.threads, afterFirst.threads);
    EXPECT_EQ (afterAll.files, afterFirst.files);
}

