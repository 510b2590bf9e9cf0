#include "ScreenCapture.h"
#include "XlibThreads.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

void ignoreXErrors();

// Windows open under Xvfb with an OpenGL context beside the message thread. Each test runs in
// a process of its own, so each has a new processor; the framework's libraries go to a
// temporary folder.
int main (int argc, char** argv)
{
    makeXlibThreadSafe();
    ::testing::InitGoogleTest (&argc, argv);
    ignoreXErrors();

    const auto config = juce::File::createTempFile ("tonquill-window-config");
    config.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    config.deleteRecursively();
    return result;
}
