#include "BackgroundWindow.h"
#include "XlibThreads.h"

#include <gtest/gtest.h>

#include <iostream>

void ignoreXErrors();

namespace
{
// Run as a child on a display without GLX: opens the background window, which does not attach
// its context there, reports whether the renderer became ready, and paints the CPU picture.
int probeContext()
{
    const juce::ScopedJuceInitialiser_GUI framework;
    bool attached = false;
    bool ready = false;
    bool painted = false;
    {
        BackgroundWindow window (320, 200);
        attached = window.context.isAttached();
        ready = attached && window.waitUntilReady (2500.0);

        if (! ready)
        {
            window.context.detach();
            window.repaint();
            pumpMessagesUntil ([&] { return window.painted; }, 2000.0);
        }

        painted = window.painted;
    }
    pumpMessagesFor (100.0);
    std::cout << "attached=" << attached << " ready=" << ready << " painted=" << painted << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    makeXlibThreadSafe();
    ignoreXErrors();

    if (argc > 1 && juce::String (argv[1]) == "--probe-context")
        return probeContext();

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
