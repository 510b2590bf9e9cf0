#include "window/InputLimit.h"

InputLimit::InputLimit (int maxLengthToUse, std::function<void()> onRefusedToUse)
    : maxLength (maxLengthToUse), onRefused (std::move (onRefusedToUse))
{
}

juce::String InputLimit::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    const auto selection = editor.getHighlightedRegion();
    const auto room = maxLength - (editor.getTotalNumChars() - selection.getLength());

    if (newInput.length() <= room)
        return newInput;

    // The editor removes the selection before inserting what this returns: give it none.
    if (! selection.isEmpty())
        editor.setCaretPosition (selection.getEnd());

    if (onRefused)
        onRefused();

    return {};
}
