#pragma once

#include <juce_graphics/juce_graphics.h>

/** A look's font by its design family and style name. The designs name macOS families that
    Linux lacks; each maps to an installed face of the same character and weight. */
juce::Font themeFont (const juce::String& family, const juce::String& style, float height);

/** The installed family and style that stand in for a design family and style. */
struct FontFace
{
    juce::String family;
    juce::String style;
};

FontFace installedFace (const juce::String& family, const juce::String& style);
