/*
 * Draws a cached card and the uncached static drawing of the same card, then compares the two
 * pictures pixel by pixel. One case draws twice at three scales, so the second round can meet what
 * the first one stored. The other keeps a single card object while its fill, place and size change
 * in turn. The direct drawing is the reference in both, so no stored picture is needed.
 */
#include "kit/ShadowedCard.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
ShadowedCard::Style style (juce::Colour fill)
{
    ShadowedCard::Style s;
    s.cornerRadius = 12.0f;
    s.shadowColour = juce::Colours::black.withAlpha (0.5f);
    s.shadowRadius = 10;
    s.shadowOffset = { 0, 6 };
    s.fill = fill;
    s.outline = juce::Colours::blue.withAlpha (0.4f);
    return s;
}

// Every pixel within tolerance; reports the first that is not.
::testing::AssertionResult alike (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // The size of a alone sets the range, so both images must be equally large; the pairs compared
    // here come from calls with the same size.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << ": " << a.getPixelAt (x, y).toDisplayString (true)
                                                      << " against " << b.getPixelAt (x, y).toDisplayString (true);

    return ::testing::AssertionSuccess();
}

TEST (ShadowedCardTest, TheCachedCardLooksLikeTheDirectDrawingAtEveryScale)
{
    const juce::Rectangle<int> card (30, 20, 90, 60);

    for (float scale : { 1.0f, 2.0f, 1.5f })
    {
        // A new object for each scale, so round 0 cannot reuse anything from the scale before.
        ShadowedCard cached;
        const auto size = juce::roundToInt (160.0f * scale);
        const auto draw = [&] (auto&& how)
        {
            return render (size, size, [&] (juce::Graphics& g)
            {
                // The transform is added before the callback runs, so cached and direct drawing
                // use the same unscaled card coordinates.
                g.addTransform (juce::AffineTransform::scale (scale));
                how (g);
            });
        };

        const auto direct = draw ([&] (juce::Graphics& g) { ShadowedCard::paint (g, card.toFloat(), style (juce::Colours::white)); });
        // A fractional scale resamples the image: allow for it.
        const auto tolerance = scale == 1.5f ? 40 : 3;

        // Round 0 meets an empty object, round 1 repeats the same request on it.
        for (int round = 0; round < 2; ++round)
            EXPECT_TRUE (alike (draw ([&] (juce::Graphics& g) { cached.draw (g, card, style (juce::Colours::white)); }), direct,
                                tolerance))
                << "scale " << scale << ", round " << round;
    }
}

TEST (ShadowedCardTest, ItFollowsTheStyleTheSizeAndThePlace)
{
    ShadowedCard cached;
    const auto draw = [&] (juce::Rectangle<int> card, juce::Colour fill)
    { return render (200, 160, [&] (juce::Graphics& g) { cached.draw (g, card, style (fill)); }); };
    const auto direct = [&] (juce::Rectangle<int> card, juce::Colour fill)
    { return render (200, 160, [&] (juce::Graphics& g) { ShadowedCard::paint (g, card.toFloat(), style (fill)); }); };

    // The order matters, as one object goes through all the steps: white to red changes only the
    // fill, the next step only the place, the last only the size.
    const std::pair<juce::Rectangle<int>, juce::Colour> steps[] = {
        { { 30, 20, 90, 60 }, juce::Colours::white },
        { { 30, 20, 90, 60 }, juce::Colours::red },
        { { 50, 40, 90, 60 }, juce::Colours::red },
        { { 50, 40, 120, 80 }, juce::Colours::red },
    };

    for (const auto& [card, fill] : steps)
        EXPECT_TRUE (alike (draw (card, fill), direct (card, fill), 3)) << card.toString() << " " << fill.toDisplayString (true);
}
} // namespace
