#pragma once

#include "kit/ToggleSwitch.h"

#include "EffectInstance.h"

#include <memory>

/** One knob card: a rotary knob bound to a knob parameter, or a switch for toggle controls, with
    the control's name above and its value, in the control's own formatting, below. */
class ControlCard : public juce::Component
{
public:
    ControlCard (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

    /** Shows control: title, knob or switch, the knob's steps, snapping and default. */
    void show (const tonquill::ParamInfo& control);

    /** "On" or "Off" for a toggle, else the knob's text for its value. */
    juce::String valueText() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider& getKnob() { return knob; }
    ToggleSwitch& getSwitch() { return toggleSwitch; }

private:
    juce::Slider knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachment;
    ToggleSwitch toggleSwitch;
    // Shared with the knob's text function, so it always formats with the shown control.
    std::shared_ptr<tonquill::ParamInfo> info = std::make_shared<tonquill::ParamInfo>();
    juce::String title;
    bool isToggle = false;
};
