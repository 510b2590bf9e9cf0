/*
 * Works out, in pixels, where the window's parts go from a few numbers and flags, without touching
 * a component. composer blends the open and the folded request box and gives the trayBottom that
 * tray then builds upward from. tray puts cards, examples and error above that line and leaves the
 * indicator the height that remains. topBar stands apart: it lays its parts out from left to right
 * and shortens the name when room is short.
 */
#include "window/EditorGeometry.h"

#include "kit/Painting.h"

#include <numeric>

namespace geometry
{
namespace
{
int lerp (int a, int b, float e)
{
    return juce::roundToInt ((float) a + (float) (b - a) * e);
}
} // namespace

float easeInOutCubic (float f)
{
    if (f < 0.5f)
        return 4.0f * f * f * f;

    const auto u = 2.0f - 2.0f * f;
    return 1.0f - u * u * u / 2.0f;
}

int requestTextHeight (int measured, bool expanded, int lineHeight)
{
    const auto h = expanded ? 10 * lineHeight : juce::jlimit (lineHeight, 4 * lineHeight, measured);
    return juce::jmax (h, 22);
}

Composer composer (int h, float fold)
{
    Composer c;
    const auto e = easeInOutCubic (fold);
    const juce::Rectangle<int> open { 170, 578 - h, 660, h + 38 };
    const juce::Rectangle<int> folded { 379, 542, 242, 60 };

    c.box = { lerp (open.getX(), folded.getX(), e), lerp (open.getY(), folded.getY(), e),
              lerp (open.getWidth(), folded.getWidth(), e), lerp (open.getHeight(), folded.getHeight(), e) };

    const auto w = juce::roundToInt (196.0f + 30.0f * e);
    const auto k = fold > 0.5f ? -8 : -7;
    // The part inside the 16 px margin is w by 46, and k keeps it 7 px, or 8 past half the fold,
    // inside the box's right and bottom edges.
    c.actionButton = { c.box.getRight() - w - 16 + k, c.box.getBottom() - 62 + k, w + 32, 78 };

    c.text = { 196, 597 - h, 377, h };
    c.expandButton = { 585, 570, 32, 32 };
    c.editRequest = { 430, 609, 140, 24 };
    c.textAlpha = 1.0f - painting::smoothstep (fold / 0.3f);
    c.editAlpha = painting::smoothstep ((fold - 0.85f) / (1.0f - 0.85f));
    c.trayBottom = c.box.getY() - 42;
    return c;
}

Tray tray (const TrayInput& in)
{
    Tray t;
    const auto b = in.trayBottom;
    const auto n = in.visibleCards;

    for (int i = 0; i < n; ++i)
        t.cards.push_back ({ (1010 - 114 * n) / 2 + 114 * i, b - 150, 104, 150 });

    const auto resetWidth = in.resetWidth + 8;
    t.reset = { (990 + 114 * n) / 2 - resetWidth, b - 180, resetWidth, 24 };
    t.resetVisible = n > 0 && in.knobsMoved;

    const auto s = std::accumulate (in.exampleTextWidths.begin(), in.exampleTextWidths.end(), 0,
                                    [] (int sum, int width) { return sum + width + 44; });
    const auto w = juce::jmin (s, 922);
    t.examplesPanel = { (962 - w) / 2, b - 104, w + 38, 104 };
    // s counts a 10 px gap after the last button too, so the row is really s - 10 wide. Text
    // widths of 100 and 120 give s = 308, a 346 px panel and buttons from 24 to 322.
    auto x = (w - s + 48) / 2;

    for (auto width : in.exampleTextWidths)
    {
        t.exampleButtons.push_back ({ x, 52, width + 34, 32 });
        x += width + 34 + 10;
    }

    t.errorPanel = { 190, b - 136, 620, 136 };
    t.errorText = { 56, 52, 544, 74 };

    // The checks below override each other, so the error panel wins over the examples, and those
    // over the cards.
    auto limit = b;

    if (n > 0)
        limit = b - 150 - (in.readyNote || in.knobsMoved ? 38 : 0);

    if (in.examplesVisible)
        limit = t.examplesPanel.getY();

    if (in.errorVisible)
        limit = t.errorPanel.getY();

    const auto maximum = in.indicatorButtonText ? 178 : 132;
    const auto h = limit > 163 ? juce::jmin (maximum, limit - 92) : 72;
    // Centres the indicator between y 78 and 14 px above limit. With limit 510 and no button text,
    // h is 132 and top is 78 + 143 = 221.
    const auto top = 78 + juce::jmax ((limit - 92 - h) / 2, 0);
    t.indicator = { 240, top, 520, h };
    t.indicatorButton = { 185, h - 48, 150, 32 };
    t.indicatorButtonVisible = h > 155 && in.indicatorButtonText;
    return t;
}

TopBar topBar (const TopBarInput& in)
{
    TopBar t;
    const auto b = in.brandWidth;
    t.brandArea = { 16, 16, b + 42, 34 };
    t.themeChip = { b + 60, 20, 40, 26 };
    t.nameLeft = t.themeChip.getRight() + 18;

    const auto badgeWidth = juce::roundToInt (in.badgeTextWidth + 32.0f);
    // What lies between name and badge: 4 + 24 + 24 + 8 = 60, or 88 with the pick button and its
    // gap. The name shrinks, down to 60 px, so that the badge ends 12 px before x 480.
    const auto r = in.pickShown ? 88 : 60;
    auto nameWidth = juce::jmin (480 - badgeWidth - r - t.nameLeft - 12, in.nameIdealWidth);

    if (nameWidth <= 60)
        nameWidth = 60;

    t.name = { t.nameLeft, 19, nameWidth, 28 };
    t.previous = { t.name.getRight() + 4, 21, 24, 24 };
    t.next = { t.previous.getRight(), 21, 24, 24 };
    t.pick = { t.next.getRight() + 4, 21, 24, 24 };
    t.badgeX = (float) ((in.pickShown ? t.pick.getRight() : t.next.getRight()) + 8);
    return t;
}
} // namespace geometry
