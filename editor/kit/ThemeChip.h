#pragma once

#include "looks/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The top bar's chip showing the current look's swatch; opens the theme menu. */
class ThemeChip : public juce::Button
{
public:
    ThemeChip();

    void paintButton (juce::Graphics& g, bool hovered, bool pressed) override;
};

/** A look's swatch in r: a ring in its highlight-to-accent gradient around its background. */
void drawThemeSwatch (juce::Graphics& g, juce::Rectangle<float> r, Theme::Look look);
