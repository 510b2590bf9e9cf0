#pragma once

#include "kit/ShadowedCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small card over the window: a save box that asks for a name, or a question with three
    answers. The component is larger than the card by the room its shadow needs; clicks there
    pass through. Its owner wires the buttons and places the card. */
class Popover : public juce::Component
{
public:
    Popover();

    /** Save mode: a name box holding text, "Cancel" and "Save"; the name box takes the focus. */
    void showSave (const juce::String& title, const juce::String& text);

    /** Question mode: "Cancel", "Load anyway" and "Save, then load", which takes the focus. */
    void showQuestion (const juce::String& title, const juce::String& message);

    void hide();

    /** The card in the parent's coordinates. */
    juce::Rectangle<int> cardBounds() const;

    void setCardTopLeft (juce::Point<int> topLeft);
    void setCardTopRight (juce::Point<int> topRight);

    /** The line under the name box, given its text. */
    juce::String hintText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    std::function<juce::String (const juce::String& typed)> nameHint;
    juce::String title;
    juce::String message;
    bool saveMode = false;

    juce::TextEditor nameEditor;
    juce::TextButton leftButton;
    juce::TextButton middleButton;
    juce::TextButton primaryButton;

    /** Room around the card for its shadow (radius 24, 10 down). */
    static inline const juce::BorderSize<int> shadowRoom { 15, 25, 35, 25 };

private:
    void setCardSize (int width, int height);
    juce::Rectangle<int> card() const;

    ShadowedCard cardImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popover)
};
