#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main two-label button: a pill that folds from its front label and colour ("Copy prompt")
    to its back label and the success colour ("Paste reply"), with an optional pulsing halo.
    The 16 px margin around the pill holds the glow and takes no clicks. */
class ActionButton : public juce::Button
{
public:
    ActionButton();

    void setLabels (const juce::String& front, const juce::String& back);
    void setFold (float f);
    /** p in 0 … 1; a call with on false while not pulsing changes nothing. */
    void setPulse (float p, bool on);

    float getPulse() const { return pulse; }
    bool isPulsing() const { return pulsing; }

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics& g, bool hovered, bool pressed) override;

private:
    juce::Rectangle<float> pill() const;
    void updateText();

    juce::String frontLabel;
    juce::String backLabel;
    float fold = 0.0f;
    float pulse = 0.0f;
    bool pulsing = false;
};
