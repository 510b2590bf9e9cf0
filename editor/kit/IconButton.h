#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A round, borderless button with a line icon drawn in proportion to its size, and a tooltip. */
class IconButton : public juce::Button
{
public:
    enum class Icon : int
    {
        ChevronLeft = 0,
        ChevronRight = 1,
        CircleArrow = 2,
        Cross = 3,
        Star = 4,
        Magnifier = 5,
        Pencil = 6,
        Gear = 7
    };

    /** The tooltip is also the button's name and accessibility title. */
    IconButton (Icon icon, const juce::String& tooltip);

    /** The icon fitted to box (radii follow its width); empty for an unknown icon. */
    static juce::Path iconPath (Icon icon, juce::Rectangle<float> box);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const Icon icon;
    /** The star is filled in the accent colour. Owners repaint after writing it. */
    bool on = false;
    /** Drawn on a filled disc with a thin ring. */
    bool circled = false;
};
