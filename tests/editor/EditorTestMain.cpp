#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

void ignoreXErrors();

// Components need the framework's message manager and a display; windows open under Xvfb.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
