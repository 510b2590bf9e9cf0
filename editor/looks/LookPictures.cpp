/*
 * Paints a look without the GPU into a new image. The Disc look goes to its own per-pixel
 * renderer; the others start from their theme's background and get a few translucent shapes placed
 * by fractions of the picture size. Only the Disc path reads the frame, so the other pictures
 * depend on look and size alone.
 */
#include "looks/DiscVisual.h"

#include "looks/Theme.h"

namespace
{
struct Blob
{
    // The alpha byte here has no effect: drawBlob replaces it with opacity.
    juce::uint32 argb;
    float opacity;
    float x, y, radius; // fractions of the width (x) and the height (y, radius)
};

// A filled circle whose colour fades from the given opacity at its centre to nothing at its rim.
void drawBlob (juce::Graphics& g, const Blob& blob, float width, float height)
{
    const juce::Colour colour (blob.argb);
    const auto x = blob.x * width;
    const auto y = blob.y * height;
    const auto r = blob.radius * height;

    // The gradient's second point lies one radius from the centre, so alpha reaches zero just at
    // the ellipse's rim and no edge shows.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (blob.opacity), x, y, colour.withAlpha (0.0f), x + r, y, true));
    g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
}

void drawGlow (juce::Graphics& g, float w, float h)
{
    // Later blobs lie over earlier ones. At 800 × 400 the first has its centre at (160, 220) and
    // radius 220, so it runs off the left side.
    for (const auto& blob : { Blob { 0xFFFF7849, 0.55f, 0.2f, 0.55f, 0.55f },
                              Blob { 0xFFFFDB6B, 0.55f, 0.55f, 0.35f, 0.55f },
                              Blob { 0xFFF986B0, 0.5f, 0.8f, 0.65f, 0.5f },
                              Blob { 0xFF6B8CFF, 0.45f, 0.95f, 0.25f, 0.45f } })
        drawBlob (g, blob, w, h);
}

void drawDroplet (juce::Graphics& g, float w, float h)
{
    for (const auto& blob : { Blob { 0xFFD9468F, 0.35f, 0.5f, 0.42f, 0.6f },
                              Blob { 0xFFFF8A5B, 0.3f, 0.42f, 0.36f, 0.3f },
                              Blob { 0xFF7C6CFF, 0.3f, 0.6f, 0.48f, 0.32f } })
        drawBlob (g, blob, w, h);
}

void drawHalo (juce::Graphics& g, float w, float h)
{
    // Centred across the width; it spans 0.18 to 1.22 of the height, so the bottom of the ring is
    // cut off.
    const juce::Rectangle<float> box (0.5f * w - 0.42f * h, 0.18f * h, 0.84f * h, 1.04f * h);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5B79FF).withAlpha (0.45f), box.getX(), box.getCentreY(),
                                             juce::Colour (0xFFFFD66B).withAlpha (0.45f), box.getRight(), box.getCentreY(),
                                             false));
    g.drawEllipse (box, 0.05f * h);
}
} // namespace

juce::Image renderLookImage (int look, int width, int height, const DiscFrame& frame)
{
    // Out-of-range looks as the renderer draws them.
    look = juce::jlimit (0, 3, look);

    if (look == (int) Theme::Look::Disc)
        return renderDiscImage (width, height, frame);

    // At least one pixel each way, so that a window without a size still gets a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    const auto w = (float) image.getWidth();
    const auto h = (float) image.getHeight();

    juce::Graphics g (image);
    g.fillAll (Theme::get ((Theme::Look) look).background);

    switch (look)
    {
        case (int) Theme::Look::Glow: drawGlow (g, w, h); break;
        case (int) Theme::Look::Droplet: drawDroplet (g, w, h); break;
        case (int) Theme::Look::Halo: drawHalo (g, w, h); break;
        default: break;
    }

    return image;
}
