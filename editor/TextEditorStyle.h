#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Font and text colour for a text box, applied to the text it already holds too; selection and
    caret in the current theme's colours. */
void styleTextEditor (juce::TextEditor& editor, const juce::Font& font, juce::Colour colour);
