#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off switch bound to a host parameter: it shows value ≥ 0.5 as on and writes exactly
    0 or 1. */
class ToggleSwitch : public juce::Component
{
public:
    explicit ToggleSwitch (juce::RangedAudioParameter& parameter);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    bool isOn() const { return on; }

    /** Called after the state changed from the parameter. */
    std::function<void()> onChange;

private:
    void flip();

    juce::ParameterAttachment attachment;
    bool on = false;
};
