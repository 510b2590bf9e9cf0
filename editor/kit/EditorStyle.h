#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Font and text colour for all of an editor's text, with the theme's selection and caret. */
void styleTextEditor (juce::TextEditor& editor, const juce::Font& font, juce::Colour colour);

/** A text editor that tells its owner when it takes the keyboard focus. */
class FocusReportingEditor : public juce::TextEditor
{
public:
    std::function<void()> onFocusGained;

    void focusGained (FocusChangeType cause) override
    {
        juce::TextEditor::focusGained (cause);

        if (onFocusGained)
            onFocusGained();
    }
};
