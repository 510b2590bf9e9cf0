#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small drawing rules shared by the editor's widgets. */
namespace painting
{
/** The component's bounds moved in by half a pixel, so 1 px outlines land on whole pixels. */
juce::Rectangle<float> innerBounds (const juce::Component& component);

/** 1 when enabled, 0.4 when disabled. */
float enabledAlpha (const juce::Component& component);

/** u²(3 − 2u) for u clamped to 0 … 1. */
float smoothstep (float u);

/** Straight segments through points as a new sub-path, closed when asked. */
void addLines (juce::Path& path, std::initializer_list<juce::Point<float>> points, bool closed);

/** A line of the given width with round joins and ends, as every drawn icon and arc uses. */
juce::PathStrokeType roundedStroke (float width);

/** A small down-pointing chevron centred at (cx, cy). */
void drawChevron (juce::Graphics& g, float cx, float cy, juce::Colour colour);

/** A rounded card in the current theme's panel colour at fillAlpha, outlined 1 px in its line
    colour. */
void drawCard (juce::Graphics& g, juce::Rectangle<float> card, float radius, float fillAlpha);

/** One line of text centred in area, shrunk horizontally down to minimumScale before it is cut. */
void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float minimumScale);
} // namespace painting
