#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Lets typing and pasting into a text box through while its text stays within maxLength
    characters. An insertion that doesn't fit is refused whole, leaving the text and its
    selection as they were, and reported: nothing is cut short without a word. */
class InputLimit : public juce::TextEditor::InputFilter
{
public:
    InputLimit (int maxLength, std::function<void()> onRefused);

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

private:
    int maxLength;
    std::function<void()> onRefused;
};
