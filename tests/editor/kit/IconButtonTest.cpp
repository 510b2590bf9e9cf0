/*
 * Checks icon shapes as paths, then the painted look of icon buttons, and last the width and
 * underline of link buttons. The path tests share one box and compare bounds, distances from its
 * centre, or whether points lie inside. The painting tests call paintButton directly with a chosen
 * mouse state, so they need neither a window nor a real mouse. Expected colours come from the
 * current theme, so a look is set before painting.
 */
#include "kit/LinkButton.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
using Icon = IconButton::Icon;

// The centre is 60, 70, which the shape tests below use as plain numbers. The origin is uneven and
// not zero, so a path that ignored it or swapped its axes would fail.
const juce::Rectangle<float> box (10.0f, 20.0f, 100.0f, 100.0f);

TEST (IconButtonTest, StraightIconsSpanTheirShapeInTheBox)
{
    // Star tips at radius 48 from (60, 70), the first straight up; others from their corner points.
    const float starX = 48.0f * std::sin (0.4f * juce::MathConstants<float>::pi);
    // The five tips are 72 degrees apart. The second and fifth set the width, 45.65 to either side
    // of 60, and the two lowest lie 36 degrees off straight down, which gives about 108.83.
    const float starBottom = 70.0f + 48.0f * std::cos (0.2f * juce::MathConstants<float>::pi);
    // Expected values are x, y, width and height. The chevrons mirror each other about x = 60: one
    // spans 44 to 72, the other 48 to 76.
    const std::pair<Icon, juce::Rectangle<float>> cases[] = {
        { Icon::ChevronLeft, { 44.0f, 40.0f, 28.0f, 60.0f } },
        { Icon::ChevronRight, { 48.0f, 40.0f, 28.0f, 60.0f } },
        { Icon::Cross, { 35.0f, 45.0f, 50.0f, 50.0f } },
        { Icon::Star, { 60.0f - starX, 22.0f, 2.0f * starX, starBottom - 22.0f } },
        { Icon::Magnifier, { 22.0f, 32.0f, 78.0f, 78.0f } },
        { Icon::Pencil, { 22.0f, 32.0f, 76.0f, 76.0f } },
    };

    for (const auto& [icon, expected] : cases)
    {
        const auto bounds = IconButton::iconPath (icon, box).getBounds();
        EXPECT_NEAR (bounds.getX(), expected.getX(), 0.01f) << (int) icon;
        EXPECT_NEAR (bounds.getY(), expected.getY(), 0.01f) << (int) icon;
        EXPECT_NEAR (bounds.getRight(), expected.getRight(), 0.01f) << (int) icon;
        EXPECT_NEAR (bounds.getBottom(), expected.getBottom(), 0.01f) << (int) icon;
    }

    // Values outside the enum give an empty path, which lets a button with an unknown icon still
    // paint.
    for (int outside : { -1, 8, 42 })
        EXPECT_TRUE (IconButton::iconPath ((Icon) outside, box).isEmpty()) << outside;
}

// Angle clockwise from twelve o'clock of p seen from the box centre, in 0 … 2π.
float angleOf (juce::Point<float> p)
{
    // The arguments are swapped and y is negated to measure clockwise from the top: a point
    // straight to the right gives half pi, and one to the left gives minus half pi, which becomes
    // 1.5 pi.
    const auto a = std::atan2 (p.x - 60.0f, 70.0f - p.y);
    return a < 0.0f ? a + juce::MathConstants<float>::twoPi : a;
}

TEST (IconButtonTest, CircleArrowLeavesItsGapAtTheTopWithTheHeadAtTheArcStart)
{
    const auto path = IconButton::iconPath (Icon::CircleArrow, box);
    // The arc has radius 34 and starts 0.6 radians past the top, which puts the head at about
    // 79.2, 41.9.
    const juce::Point<float> head (60.0f + 34.0f * std::sin (0.6f), 70.0f - 34.0f * std::cos (0.6f));
    int arcPoints = 0;

    for (juce::PathFlatteningIterator it (path, {}, 0.05f); it.next();)
    {
        const juce::Point<float> p (it.x2, it.y2);

        // Picks out the points on the circle, so that the arms of the head are not judged as arc.
        // Flattening is finer, at 0.05, than the 0.1 allowed here.
        if (std::abs (p.getDistanceFrom ({ 60.0f, 70.0f }) - 34.0f) < 0.1f)
        {
            ++arcPoints;
            const auto a = angleOf (p);
            EXPECT_FALSE (a > 0.0f && a < 0.55f) << "arc point in the gap at " << a;
            EXPECT_FALSE (a > 6.2f) << "arc point in the gap at " << a;
        }
    }

    // Makes sure that the loop judged a real arc; with no points on the circle, the checks in it
    // would pass unused.
    EXPECT_GT (arcPoints, 20);

    // The head's arms meet at the arc's start, one reaching left and one up.
    EXPECT_TRUE (path.getBounds().contains (head));
    // The circle itself reaches no higher than y = 36, so the top of the bounds, near 21.9, comes
    // from the arm that points up.
    EXPECT_NEAR (path.getBounds().getY(), head.y - 20.0f, 0.01f);
}

TEST (IconButtonTest, GearHasEightTeethAroundAHole)
{
    auto gear = IconButton::iconPath (Icon::Gear, box);
    // With the even-odd rule a second outline inside the first cuts a hole; the centre check below
    // relies on that.
    gear.setUsingNonZeroWinding (false);
    const juce::Point<float> centre (60.0f, 70.0f);
    const auto at = [&] (float angle, float radius)
    { return juce::Point<float> (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)); };
    // A tooth and its gap take an eighth of a turn, which is four of these units. So 0.5 falls on
    // the first tooth and 2.5 in the gap after it.
    const auto u = juce::MathConstants<float>::twoPi / 32.0f;

    EXPECT_TRUE (gear.contains (at (0.5f * u, 43.0f))) << "the first tooth spans the top";
    EXPECT_FALSE (gear.contains (at (2.5f * u, 43.0f))) << "a gap follows it";
    EXPECT_TRUE (gear.contains (at (2.5f * u, 30.0f))) << "the body under the gap";
    EXPECT_FALSE (gear.contains (centre)) << "the hole";

    int edges = 0;
    bool inside = gear.contains (at (0.0f, 43.0f));

    // Walks once around at tooth height in 256 steps, 32 for each tooth and gap, and counts the
    // changes between inside and outside. The last step is back at the top, so the circle closes,
    // and eight teeth give 16 edges.
    for (int i = 1; i <= 256; ++i)
    {
        const bool now = gear.contains (at ((float) i * juce::MathConstants<float>::twoPi / 256.0f, 43.0f));
        edges += now != inside ? 1 : 0;
        inside = now;
    }

    EXPECT_EQ (edges, 16);
}

// A button painted on a transparent image, as the framework would with the given mouse state.
juce::Image paintIcon (IconButton& button, bool highlighted, bool down)
{
    return render (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); });
}

TEST (IconButtonTest, DiscRingAndHoverFollowTheStateAndTheTheme)
{
    const ScopedLook look (Theme::Look::Glow);
    const auto& theme = currentTheme();
    const auto panel = theme.panel.withAlpha (1.0f);

    struct Case
    {
        bool circled, enabled, highlighted, down;
        juce::Colour expected;
    };
    // Pressing replaces the 0.08 hover tint with 0.14 instead of adding to it, and a disabled
    // button shows neither. Without the disc the tint lies on a transparent ground.
    const Case cases[] = {
        { true, true, false, false, panel },
        { true, true, true, false, panel.overlaidWith (theme.ink.withAlpha (0.08f)) },
        { true, true, true, true, panel.overlaidWith (theme.ink.withAlpha (0.14f)) },
        { true, false, true, false, panel },
        { false, true, true, false, theme.ink.withAlpha (0.08f) },
        { false, false, true, true, juce::Colours::transparentBlack },
    };

    for (const auto& c : cases)
    {
        IconButton button (Icon::Cross, "Clear search");
        button.setBounds (0, 0, 40, 40);
        button.circled = c.circled;
        button.setEnabled (c.enabled);

        // Inside the disc, clear of the ring and the icon.
        const auto pixel = paintIcon (button, c.highlighted, c.down).getPixelAt (20, 5);
        EXPECT_TRUE (near (pixel, c.expected)) << pixel.toDisplayString (true) << " for circled " << c.circled
                                               << ", enabled " << c.enabled << ", hover " << c.highlighted;
    }
}

TEST (IconButtonTest, DisabledIconsFadeButAFavouriteStarKeepsItsAccent)
{
    const ScopedLook look (Theme::Look::Halo);

    for (auto icon : { Icon::Cross, Icon::Star })
    {
        IconButton button (icon, "icon");
        button.setBounds (0, 0, 40, 40);
        // Finds the most opaque pixel of the picture. The button is captured by reference, so a
        // call after setEnabled sees the new state.
        const auto strongest = [&]
        {
            int alpha = 0;
            const auto image = paintIcon (button, false, false);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    alpha = std::max (alpha, (int) image.getPixelAt (x, y).getAlpha());
            return alpha;
        };

        const auto enabled = strongest();
        button.setEnabled (false);
        EXPECT_NEAR (strongest(), 0.35f * (float) enabled, 2.0f) << (int) icon;
    }

    IconButton star (Icon::Star, "Favourite");
    star.setBounds (0, 0, 40, 40);
    star.on = true;
    star.setEnabled (false);
    // The centre lies inside the filled star, so it shows the full accent, without the 0.35 fade
    // of other disabled icons.
    EXPECT_EQ (paintIcon (star, false, false).getPixelAt (20, 20), currentTheme().accent);
}

TEST (IconButtonTest, AnUnknownIconPaintsOnlyTheDiscAndAnIconInANarrowButtonIsCentred)
{
    IconButton unknown ((Icon) 9, "none");
    unknown.setBounds (0, 0, 40, 40);
    unknown.circled = true;
    const auto image = paintIcon (unknown, true, false);
    // The centre, where an icon would be, matches a spot that is plain disc, so nothing was drawn
    // over it.
    EXPECT_EQ (image.getPixelAt (20, 20), image.getPixelAt (20, 5));

    IconButton narrow (Icon::Cross, "Clear search");
    narrow.setBounds (0, 0, 21, 41);
    const auto ink = inkBounds (paintIcon (narrow, false, false));
    EXPECT_NEAR (ink.toFloat().getCentreX(), 10.5f, 1.0f);
    EXPECT_NEAR (ink.toFloat().getCentreY(), 20.5f, 1.0f);
    // A cross spans half of its box, so one fitted to the 21 px width has a shape of at most 10.5
    // px.
    EXPECT_LE (ink.getHeight(), 12) << "sized by the width";
}

TEST (LinkButtonTest, IdealWidthIsTheTextInTheLookBodyFontPlusRoomForTheIcon)
{
    for (auto look : Theme::all())
    {
        const ScopedLook scoped (look);
        const auto text = juce::roundToInt (currentTheme().body (13.0f, false).getStringWidthFloat ("Reset controls"));

        EXPECT_EQ (LinkButton ("Reset controls", false, false).idealWidth(), text + 4);
        EXPECT_EQ (LinkButton ("Reset controls", true, true).idealWidth(), text + 24);
    }

    // Without text the fixed parts remain: 4 px, and 20 more when the third argument asks for the
    // icon. The second argument picks the danger colour.
    EXPECT_EQ (LinkButton ({}, false, false).idealWidth(), 4);
    EXPECT_EQ (LinkButton ({}, false, true).idealWidth(), 24);
}

TEST (LinkButtonTest, UnderlineIsFullStrengthOnlyUnderTheMouse)
{
    const ScopedLook look (Theme::Look::Glow);
    LinkButton link ("Delete", true, false);
    link.setBounds (0, 0, link.idealWidth(), 24);
    const auto underline = [&] (bool highlighted)
    {
        // Probes the middle of row 20 in a link 24 px high, where the underline runs.
        return render (link.getWidth(), 24, [&] (juce::Graphics& g) { link.paintButton (g, highlighted, false); })
            .getPixelAt (link.getWidth() / 2, 20);
    };

    EXPECT_TRUE (near (underline (true), currentTheme().danger));
    EXPECT_TRUE (near (underline (false), currentTheme().danger.withAlpha (0.35f)));
}
} // namespace
