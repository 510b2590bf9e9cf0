/*
 * Checks the pictures drawn on the CPU, without a window or an OpenGL context. Sizes and single
 * sampled pixels are tested for the simple look pictures, while the disc picture is tested by
 * counting the pixels that differ from the paper or from an earlier picture. The centre of those
 * pixels tells where a shape or a change sits, so no reference image has to be stored.
 */
#include "looks/DiscVisual.h"
#include "looks/Theme.h"
#include "PictureCompare.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Look = Theme::Look;

const juce::Colour discPaper { 0xFFFBFBFE };

TEST (LookPicturesTest, EveryPictureHasAtLeastOnePixel)
{
    // Each side is raised to 1 on its own: 0 by 7 becomes 1 by 7, and -3 by -4 becomes 1 by 1.
    const struct
    {
        int width, height, expectedWidth, expectedHeight;
    } sizes[] = { { 0, 0, 1, 1 }, { 0, 7, 1, 7 }, { 5, 0, 5, 1 }, { -3, -4, 1, 1 }, { 12, 9, 12, 9 } };

    // The numbers -1 and 7 name no look, yet must still give an opaque picture of the right size.
    for (int look : { -1, 0, 1, 2, 3, 7 })
        for (const auto& s : sizes)
        {
            const auto picture = renderLookImage (look, s.width, s.height, DiscFrame {});
            EXPECT_EQ (picture.getWidth(), s.expectedWidth) << look << ": " << s.width << " x " << s.height;
            EXPECT_EQ (picture.getHeight(), s.expectedHeight) << look << ": " << s.width << " x " << s.height;
            EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 255) << look;
        }
}

// The shapes of the looks without a CPU program, sampled where the Part places them (y downwards).
TEST (LookPicturesTest, SoftShapesSitWhereEachLookPutsThem)
{
    // Blends in the colour by its opacity. For Glow's blob, green goes from 253 toward 120 by
    // 0.55, which gives about 180.
    const auto mixed = [] (juce::uint32 background, juce::uint32 colour, float opacity)
    { return juce::Colour (background).interpolatedWith (juce::Colour (colour), opacity); };

    const struct
    {
        Look look;
        float x, y; // fractions of width and height
        juce::Colour expected;
    } samples[] = {
        { Look::Glow, 0.0f, 0.0f, juce::Colour (0xFFFDFDFF) },
        { Look::Glow, 0.2f, 0.55f, mixed (0xFFFDFDFF, 0xFFFF7849, 0.55f) }, // first blob's centre
        { Look::Droplet, 0.0f, 0.0f, juce::Colour (0xFF07070B) },
        { Look::Halo, 0.0f, 0.0f, juce::Colour (0xFFFEFEFF) },
        { Look::Halo, 0.5f, 0.7f, juce::Colour (0xFFFEFEFF) },                              // inside the ring
        { Look::Halo, 0.5f - 0.42f * 0.64f, 0.7f, mixed (0xFFFEFEFF, 0xFF5B79FF, 0.45f) }, // left of the ring
        { Look::Halo, 0.5f + 0.42f * 0.64f, 0.7f, mixed (0xFFFEFEFF, 0xFFFFD66B, 0.45f) }, // right of it
    };

    for (const auto& s : samples)
    {
        // At 1000 by 640 the factor 0.64 in the Halo samples turns 0.42 of the height into a
        // fraction of the width: 268.8 pixels either way.
        const auto picture = renderLookImage ((int) s.look, 1000, 640, DiscFrame {});
        // Scaling by size minus one keeps a fraction of 1 inside the picture. The point 0.2, 0.55
        // becomes pixel 200, 351.
        const auto pixel = picture.getPixelAt (juce::roundToInt (s.x * 999.0f), juce::roundToInt (s.y * 639.0f));
        EXPECT_LE (channelDistance (pixel, s.expected), 8)
            << Theme::get (s.look).name << " at " << s.x << ", " << s.y << ": " << pixel.toDisplayString (false)
            << " instead of " << s.expected.toDisplayString (false);
    }

    // Droplet's blobs light the middle.
    const auto droplet = renderLookImage ((int) Look::Droplet, 1000, 640, DiscFrame {});
    EXPECT_GT (channelDistance (droplet.getPixelAt (500, 269), juce::Colour (0xFF07070B)), 40);
}

TEST (LookPicturesTest, DiscOpensFromASmallEmblemSlightlyAboveTheMiddle)
{
    DiscFrame frame;
    frame.intro = 0.0f;
    const auto emblem = renderDiscImage (300, 200, frame);
    const auto shown = differingFrom (emblem, discPaper, 4);

    // Radius 0.148 of the height, centred 0.05 of the height above the middle; rows count down.
    const auto radius = 0.148 * 200.0;
    // The radius is 29.6 pixels, so the area is about 2750 and may be off by a tenth, which leaves
    // room for the small hole and soft edges.
    EXPECT_NEAR (shown.count, juce::MathConstants<double>::pi * radius * radius, 0.1 * radius * radius * 3.14);
    // Pixel columns run from 0 to 299, so their middle is 149.5. Rows have theirs at 99.5, and the
    // emblem sits 10 higher, at 89.5.
    EXPECT_NEAR (shown.centreX, 149.5, 1.0);
    EXPECT_NEAR (shown.centreY, 99.5 - 0.05 * 200.0, 1.0);

    // The hole in the middle shows the paper.
    EXPECT_LE (channelDistance (emblem.getPixelAt (150, 90), discPaper), 1);

    frame.intro = 1.0f;
    const auto full = differingFrom (renderDiscImage (300, 200, frame), discPaper, 4);
    EXPECT_GT (full.count, 300 * 200 / 2);
    EXPECT_GT (full.centreX, 150.0); // toward the bottom right, behind the controls
    EXPECT_GT (full.centreY, 100.0);
}

TEST (LookPicturesTest, DiscFollowsOnlyTheInputsItReads)
{
    DiscFrame base;
    // These starting values must differ from those set in the table below, or an input that is
    // read would seem to be ignored.
    base.time = 2.0f;
    base.spin = 0.6f;

    const struct
    {
        const char* name;
        std::function<void (DiscFrame&)> change;
        bool read;
    } inputs[] = {
        { "spin", [] (DiscFrame& f) { f.spin = 1.4f; }, true },
        { "time", [] (DiscFrame& f) { f.time = 9.0f; }, true },
        { "intro", [] (DiscFrame& f) { f.intro = 0.6f; }, true },
        { "high", [] (DiscFrame& f) { f.high = 0.8f; }, true },
        { "level", [] (DiscFrame& f) { f.level = 0.8f; }, true },
        { "kick", [] (DiscFrame& f) { f.kick = 1.0f; }, true },
        { "spec", [] (DiscFrame& f) { f.spec.fill (0.7f); }, true },
        { "low", [] (DiscFrame& f) { f.low = 0.9f; }, false },
        { "mid", [] (DiscFrame& f) { f.mid = 0.9f; }, false },
        { "busy", [] (DiscFrame& f) { f.busy = 1.0f; }, false },
    };

    const auto before = renderDiscImage (240, 150, base);

    for (const auto& input : inputs)
    {
        // A copy of the base for each input, so one field differs at a time and earlier changes do
        // not add up.
        auto frame = base;
        input.change (frame);
        // Works both ways: an ignored input that changes even one pixel fails just as a read input
        // that changes none.
        EXPECT_EQ (changedBetween (before, renderDiscImage (240, 150, frame)).count > 0, input.read) << input.name;
    }
}

TEST (LookPicturesTest, LowBandsLengthenTheRimAtTheDiscsRightAndHighBandsAtItsLeft)
{
    // Half open, the rim shows on both sides (it shows from intro 0.2 on).
    DiscFrame quiet;
    quiet.intro = 0.5f;
    const auto before = renderDiscImage (400, 200, quiet);
    // The disc's centre is expected 0.20 of the height to the right of the middle, at 240. The
    // first band must therefore change pixels centred beyond 340, the last band pixels centred
    // before 140.
    const auto centreX = 200.0 + 0.20 * 200.0;

    auto low = quiet;
    low.spec[0] = 1.0f;
    const auto right = changedBetween (before, renderDiscImage (400, 200, low));
    // Stops here when nothing changed, since the centre of no pixels says nothing about the side.
    ASSERT_GT (right.count, 0);
    EXPECT_GT (right.centreX, centreX + 100.0);

    auto high = quiet;
    high.spec[63] = 1.0f;
    const auto left = changedBetween (before, renderDiscImage (400, 200, high));
    ASSERT_GT (left.count, 0);
    EXPECT_LT (left.centreX, centreX - 100.0);
}
} // namespace
