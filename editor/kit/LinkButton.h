#pragma once

#include "kit/IconButton.h"

/** A text button drawn as an underlined link in the body font, optionally with a pencil in front;
    in the ink colour, or the danger colour for destructive actions. */
class LinkButton : public juce::Button
{
public:
    LinkButton (const juce::String& label, bool danger, bool showIcon);

    /** The width the owner's layout gives the link. */
    int idealWidth() const;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const bool danger;
    const bool showIcon;
};
