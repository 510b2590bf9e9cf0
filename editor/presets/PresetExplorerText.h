#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Texts and text drawing shared by the explorer's parts. */
namespace explorer
{
/** The ids of the fixed groups before the categories. */
const juce::StringArray& fixedGroupIds();

/** A group's display name: the fixed group's name, or the category itself. */
juce::String groupName (const juce::String& id);

/** A caption in spaced capitals (bold body font at size) starting at x on baseline. */
void drawCaption (juce::Graphics& g, const juce::String& text, float x, float baseline, float size, juce::Colour colour);

/** Text in one font and colour, wrapped by word to width. */
juce::TextLayout wrapped (const juce::String& text, const juce::Font& font, juce::Colour colour, float width);
} // namespace explorer
