#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The effect's name in the title font with a chevron; opens the preset menu. */
class NameButton : public juce::Button
{
public:
    NameButton();

    /** Width of the name in the title font, plus room for the margins and the chevron. */
    int idealWidth() const;

    void paintButton (juce::Graphics& g, bool hovered, bool pressed) override;
};
