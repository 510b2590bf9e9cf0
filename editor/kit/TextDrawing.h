#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text measuring and the two text forms the fonts cannot give by themselves: the check mark,
    which few of the installed faces have, and captions in spaced capitals. */
namespace text
{
/** The check mark character; drawn as a path wherever these functions draw text. */
constexpr juce::juce_wchar checkMark = 0x2713;

/** Width of one line of text in font, check marks counted at their drawn width. */
float width (const juce::Font& font, const juce::String& text);

/** The check mark's outline, fitted to box (stroke it). */
juce::Path checkMarkPath (juce::Rectangle<float> box);

/** One line of text placed in area by justification, with check marks drawn as paths in the
    current colour. Not shortened when too wide. */
void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font,
               juce::Rectangle<float> area, juce::Justification justification);

/** Spaced capitals: the text upper-cased, each glyph moved right by 0.09 × the font's height per
    glyph index. Pass the bold body font. */
float spacedCapsWidth (const juce::Font& font, const juce::String& text);
void drawSpacedCaps (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> area, juce::Justification justification);
} // namespace text
