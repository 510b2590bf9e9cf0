#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A panel whose painting is its owner's callback. */
class PaintedPanel : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        if (painter)
            painter (g, *this);
    }

    std::function<void (juce::Graphics&, PaintedPanel&)> painter;
};
