// The plug-in's window as a Linux host shows it: the controller's view attached to an X11 window
// of the host's own, with the host's run loop (file descriptors and timers) driving it.

#include "HostFrame.h"
#include "SwapCounter.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace Steinberg;
using namespace tonquill::testhost;

namespace
{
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

// A started instance of the bundle and the host's frame for its views.
class EditorView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module.isLoaded());
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.start (48000.0, 512));
    }

    Module module;
    RawPlugin plugin { module };
    HostFrame frame;
};
} // namespace

TEST_F (EditorView, OpensAnimatesRefusesResizesAndClosesTwentyTimes)
{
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

TEST_F (EditorView, DrawsNoFramesWhileTheHostHidesItAndDrawsAgainOnceShown)
{
    auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->setFrame (&frame), kResultOk);

    {
        hostwindow::Window window (1000, 640);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (window.id()), kPlatformTypeX11EmbedWindowID), kResultOk);

        // Frames are counted as the plug-in swaps them, opening and idle alike.
        frame.run (window, 1000);
        const auto shown = swapcounter::swaps();
        frame.run (window, 500);
        EXPECT_GT (swapcounter::swaps(), shown) << "the window animates while shown";

        // Closed by the host as a host closes a plug-in window it keeps: unmapped, not destroyed.
        // One last frame may be under way when the window goes.
        window.setMapped (false);
        frame.run (window, 300);
        const auto hidden = swapcounter::swaps();
        frame.run (window, 1500);
        EXPECT_EQ (swapcounter::swaps(), hidden) << "frames drawn while hidden";

        window.setMapped (true);

        for (int i = 0; i < 500 && swapcounter::swaps() < hidden + 5; ++i)
            frame.run (window, 10);

        EXPECT_GE (swapcounter::swaps(), hidden + 5) << "frames once shown again";

        EXPECT_EQ (view->removed(), kResultOk);
        frame.run (window, 50);
    }

    view->setFrame (nullptr);
    view->release();
}
