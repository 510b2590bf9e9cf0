/*
 * Paints a rounded card with its shadow, either directly or through one cached image. draw
 * compares style, size and pixel scale with those of the stored image, renders it again through
 * paint on a mismatch, then places it. Position is not compared, so a moved card reuses its image,
 * but cards of different styles sharing one object would replace it in turn.
 */
#include "kit/ShadowedCard.h"

namespace
{
// Everything the shadow and the card touch, relative to the card's top-left corner.
juce::Rectangle<int> paintedArea (juce::Point<int> size, const ShadowedCard::Style& style)
{
    const juce::Rectangle<int> card ({}, size);
    // The last pixel leaves room for the outline, which reaches half a pixel outside the card. A
    // 100 by 50 card with radius 10 and offset (0, 4) gives (-12, -8) to (112, 66).
    return card.getUnion ((card + style.shadowOffset).expanded (style.shadowRadius + 1)).expanded (1);
}
} // namespace

bool ShadowedCard::Style::operator== (const Style& other) const
{
    return cornerRadius == other.cornerRadius && shadowColour == other.shadowColour
           && shadowRadius == other.shadowRadius && shadowOffset == other.shadowOffset && fill == other.fill
           && outline == other.outline;
}

void ShadowedCard::paint (juce::Graphics& g, juce::Rectangle<float> card, const Style& style)
{
    juce::Path shape;
    shape.addRoundedRectangle (card, style.cornerRadius);
    juce::DropShadow (style.shadowColour, style.shadowRadius, style.shadowOffset).drawForPath (g, shape);

    g.setColour (style.fill);
    g.fillPath (shape);
    g.setColour (style.outline);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void ShadowedCard::draw (juce::Graphics& g, juce::Rectangle<int> card, const Style& style)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = juce::Point<int> (card.getWidth(), card.getHeight());
    const auto area = paintedArea (size, style);

    if (! image.isValid() || style != imageStyle || size != imageSize || scale != imageScale)
    {
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale)),
                             juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale)), true);
        juce::Graphics ig (image);
        // The area's corner is negative, so it is moved to the image's origin first, in unscaled
        // units, and scaled afterwards.
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        paint (ig, juce::Rectangle<int> ({}, size).toFloat(), style);

        imageStyle = style;
        imageSize = size;
        imageScale = scale;
    }

    // Images are drawn at the context's current opacity, which an earlier translucent colour may
    // have lowered.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale)
                                       .translated ((float) (card.getX() + area.getX()), (float) (card.getY() + area.getY())));
}
