#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rounded card over its drop shadow. The framework blurs a shadow afresh on every draw (tens of
    milliseconds for a dialog-sized card), so the card is painted once into an image at the
    drawing's pixel scale and reused until its size, its style or the scale changes. */
class ShadowedCard
{
public:
    struct Style
    {
        float cornerRadius = 0.0f;
        juce::Colour shadowColour;
        int shadowRadius = 1;
        juce::Point<int> shadowOffset;
        juce::Colour fill;
        juce::Colour outline;

        bool operator== (const Style& other) const;
        bool operator!= (const Style& other) const { return ! operator== (other); }
    };

    /** Shadow, fill, then a 1 px outline of card, from the cached image. */
    void draw (juce::Graphics& g, juce::Rectangle<int> card, const Style& style);

    /** The same drawing made directly, without the image. */
    static void paint (juce::Graphics& g, juce::Rectangle<float> card, const Style& style);

private:
    juce::Image image;
    Style imageStyle;
    juce::Point<int> imageSize;
    float imageScale = 0.0f;
};
