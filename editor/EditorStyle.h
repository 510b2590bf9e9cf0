#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Font and text colour for all of an editor's text, with the theme's selection and caret. */
void styleTextEditor (juce::TextEditor& editor, const juce::Font& font, juce::Colour colour);
