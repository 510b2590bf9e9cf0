#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A speech bubble with a bold title and a body text, its arrow pointing down at arrowX.
    Clicks pass through it. */
class Callout : public juce::Component
{
public:
    Callout();

    void setText (const juce::String& title, const juce::String& body);
    /** The x of the arrow tip in the callout's own coordinates. */
    void setArrowX (float x);

    /** Title, a line break only when there is a body, then the body. */
    juce::AttributedString text() const;
    /** The height the callout wants at the editor's width of 240 for its text. */
    int preferredHeight() const;

    void paint (juce::Graphics&) override;

private:
    juce::String title;
    juce::String body;
    float arrowX = 212.0f;
};
