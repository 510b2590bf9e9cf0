#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Components need the framework's message manager and a display.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
