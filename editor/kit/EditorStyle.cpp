/*
 * Copies a font, a text colour and theme colours into an editor, so a later theme change needs
 * another call.
 */
#include "kit/EditorStyle.h"

#include "looks/Theme.h"

void styleTextEditor (juce::TextEditor& editor, const juce::Font& font, juce::Colour colour)
{
    const auto& theme = currentTheme();

    editor.setFont (font);
    // setFont alone affects only text inserted later; this restyles what is already there.
    editor.applyFontToAllText (font);
    editor.setColour (juce::TextEditor::textColourId, colour);
    editor.applyColourToAllText (colour);
    editor.setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.2f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, theme.ink);
    editor.setColour (juce::CaretComponent::caretColourId, theme.ink);
}
