#include "HostWindow.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Before any display connection: the plug-in's window talks to the display from its OpenGL
    // thread too, and an X error must not end the host.
    hostwindow::prepareXlib();
    testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
