#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The request box's round button that makes the box bigger or smaller. */
class ExpandButton : public juce::Button
{
public:
    ExpandButton();

    void setExpanded (bool e);

    void paintButton (juce::Graphics& g, bool hovered, bool pressed) override;

private:
    bool expanded = false;
};
