/*
 * Pins the window's layout arithmetic to exact pixels: the request box with its action button, the
 * tray above it, and the top bar. The functions under test take plain numbers and return
 * rectangles, so no window is opened. The composer's trayBottom is the kind of value the tray
 * takes as its own input, which is how a taller request box pushes the cards and panels up.
 * Several tests reuse and modify one input struct, so the order of their steps matters.
 */
#include "window/EditorGeometry.h"

#include <gtest/gtest.h>

using juce::Rectangle;

TEST (EditorGeometryTest, TheRequestBoxGrowsUpwardsAndFoldsIntoThePill)
{
    // Measured height, expanded → text height: at least one line, at most four, ten expanded.
    const std::tuple<int, bool, int> heights[] = {
        { 15, false, 22 }, { 0, false, 22 }, { 45, false, 45 }, { 90, false, 60 }, { 90, true, 150 }, { 15, true, 150 },
    };

    // With a line height of 15, a measured 90 is cut to 4 x 15 = 60, and expanded gives 10 x 15 =
    // 150 whatever was measured. The floor is 22, so a single line of 15 still gets 22.
    for (const auto& [measured, expanded, h] : heights)
        EXPECT_EQ (geometry::requestTextHeight (measured, expanded, 15), h) << measured << " " << expanded;

    struct Case
    {
        int h;
        float fold;
        Rectangle<int> box, action;
        int trayBottom;
    };
    // Open, the box is the text height plus 38 and its bottom stays at 616: 22 gives 556 + 60, 150
    // gives 428 + 188. The tray ends 42 above the box, so 556 becomes 514. Fully folded, the text
    // height no longer matters, which is why 150 and 22 expect the same rectangles.
    const Case cases[] = {
        { 22, 0.0f, { 170, 556, 660, 60 }, { 611, 547, 228, 78 }, 514 },
        { 60, 0.0f, { 170, 518, 660, 98 }, { 611, 547, 228, 78 }, 476 },
        { 150, 0.0f, { 170, 428, 660, 188 }, { 611, 547, 228, 78 }, 386 },
        { 150, 1.0f, { 379, 542, 242, 60 }, { 371, 532, 258, 78 }, 500 },
        { 22, 1.0f, { 379, 542, 242, 60 }, { 371, 532, 258, 78 }, 500 },
    };

    for (const auto& c : cases)
    {
        const auto composer = geometry::composer (c.h, c.fold);
        EXPECT_EQ (composer.box, c.box) << c.h << " " << c.fold;
        EXPECT_EQ (composer.actionButton, c.action) << c.h << " " << c.fold;
        EXPECT_EQ (composer.trayBottom, c.trayBottom) << c.h << " " << c.fold;
        // The text keeps its place at either fold, with its bottom at 597; for a height of 22 it
        // starts at 575, which is 19 below the open box's top.
        EXPECT_EQ (composer.text, Rectangle<int> (196, 597 - c.h, 377, c.h));
    }

    // The pill inside the button's glow margin: 196 wide open, 226 folded.
    EXPECT_EQ (geometry::composer (22, 0.0f).actionButton.reduced (16), Rectangle<int> (627, 563, 196, 46));
    EXPECT_EQ (geometry::composer (22, 1.0f).actionButton.reduced (16), Rectangle<int> (387, 548, 226, 46));
}

// The two alphas never overlap in these samples: the text is gone by a fold of 0.3, and the edit
// label is still invisible at 0.85.
TEST (EditorGeometryTest, TheTextFadesEarlyAndEditRequestLateInTheFold)
{
    const std::tuple<float, float, float> cases[] = {
        { 0.0f, 1.0f, 0.0f }, { 0.15f, 0.5f, 0.0f }, { 0.3f, 0.0f, 0.0f }, { 0.85f, 0.0f, 0.0f }, { 1.0f, 0.0f, 1.0f },
    };

    for (const auto& [fold, text, edit] : cases)
    {
        const auto c = geometry::composer (22, fold);
        EXPECT_NEAR (c.textAlpha, text, 1e-6f) << fold;
        EXPECT_NEAR (c.editAlpha, edit, 1e-6f) << fold;
    }

    EXPECT_GT (geometry::composer (22, 0.95f).editAlpha, 0.5f);
    // Exact comparison works because the values are binary fractions: 4 x 0.25^3 = 0.0625, and the
    // upper half mirrors it as 1 - 0.0625 = 0.9375.
    EXPECT_EQ (geometry::easeInOutCubic (0.25f), 0.0625f);
    EXPECT_EQ (geometry::easeInOutCubic (0.75f), 0.9375f);
}

TEST (EditorGeometryTest, CardsExamplesErrorAndIndicatorShareTheTray)
{
    geometry::TrayInput examples;
    examples.trayBottom = 514;
    examples.examplesVisible = true;
    examples.exampleTextWidths = { 100, 60, 120, 90 };
    auto tray = geometry::tray (examples);

    // s = 370 + 176 = 546: the panel is 584 wide, its buttons start 24 in and end 24 before its edge.
    EXPECT_EQ (tray.examplesPanel, Rectangle<int> (208, 410, 584, 104));
    // Button positions are relative to the panel, not to the window. The width is the text's 100
    // plus 34.
    EXPECT_EQ (tray.exampleButtons.front(), Rectangle<int> (24, 52, 134, 32));
    EXPECT_EQ (tray.exampleButtons.back().getRight(), 584 - 24);
    // The indicator is centred between y 64 and the top of whatever lies below it: (64 + 410) / 2
    // = 237, less half of 132, gives 171.
    EXPECT_EQ (tray.indicator, Rectangle<int> (240, 171, 520, 132));
    EXPECT_TRUE (tray.cards.empty());
    EXPECT_FALSE (tray.resetVisible);

    // Too wide for the window: the panel keeps to 960 and the row starts further left.
    examples.exampleTextWidths = { 300, 300, 300 };
    tray = geometry::tray (examples);
    EXPECT_EQ (tray.examplesPanel, Rectangle<int> (20, 410, 960, 104));
    // This comes to -31: the row is 1022 wide and stays centred on the 960 panel, so it begins
    // left of the panel's own edge.
    EXPECT_EQ (tray.exampleButtons.front().getX(), (922 - 1032 + 48) / 2);

    geometry::TrayInput cards;
    cards.trayBottom = 514;
    cards.visibleCards = 8;
    cards.readyNote = true;
    cards.resetWidth = 100;
    tray = geometry::tray (cards);
    EXPECT_EQ (tray.cards.front(), Rectangle<int> (49, 364, 104, 150));
    // Eight cards of 104 with seven gaps of 10 make 902, centred on x 500, so they run from 49 to
    // 951.
    EXPECT_EQ (tray.cards.back().getRight(), 951);
    EXPECT_EQ (tray.indicator, Rectangle<int> (240, 129, 520, 132));
    EXPECT_EQ (tray.reset, Rectangle<int> (951 - 108, 334, 108, 24));
    // The reset button gets its bounds even while hidden; visibility is a separate flag that waits
    // for a moved knob.
    EXPECT_FALSE (tray.resetVisible);

    cards.knobsMoved = true;
    cards.indicatorButtonText = true;
    tray = geometry::tray (cards);
    EXPECT_TRUE (tray.resetVisible);
    // The button adds 46 to the height, and the centre stays at 195, so the top rises from 129 to
    // 106.
    EXPECT_EQ (tray.indicator, Rectangle<int> (240, 106, 520, 178));
    // Relative to the indicator: (520 - 150) / 2 = 185.
    EXPECT_EQ (tray.indicatorButton, Rectangle<int> (185, 130, 150, 32));
    EXPECT_TRUE (tray.indicatorButtonVisible);

    cards.visibleCards = 1;
    tray = geometry::tray (cards);
    EXPECT_EQ (tray.cards.front(), Rectangle<int> (448, 364, 104, 150));
    EXPECT_EQ (tray.reset.getRight(), 552);

    // The error panel wins over the cards' limit.
    geometry::TrayInput failed;
    // Examples are switched on as well, to show that the error panel sets the limit: (64 + 378) /
    // 2 - 66 = 155, where the examples panel would give 171.
    failed.trayBottom = 514;
    failed.errorVisible = true;
    failed.examplesVisible = true;
    failed.exampleTextWidths = { 100 };
    tray = geometry::tray (failed);
    EXPECT_EQ (tray.errorPanel, Rectangle<int> (190, 378, 620, 136));
    EXPECT_EQ (tray.indicator, Rectangle<int> (240, 155, 520, 132));

    // No room above the cards (their note at y 163 or higher): a 72-high indicator at the top,
    // without its button.
    geometry::TrayInput crowded = cards;
    // The copy was taken after the changes above, so it has one card and still asks for the
    // indicator button; the last check therefore proves that the button is dropped for lack of
    // room. The note's 163 is 351 - 150 - 38.
    crowded.trayBottom = 351;
    tray = geometry::tray (crowded);
    EXPECT_EQ (tray.indicator, Rectangle<int> (240, 78, 520, 72));
    EXPECT_FALSE (tray.indicatorButtonVisible);
}

TEST (EditorGeometryTest, TheNameShrinksFirstAndThePickButtonMovesTheBadge)
{
    geometry::TopBarInput in;
    in.brandWidth = 64;
    in.badgeTextWidth = 18.4f;
    in.nameIdealWidth = 120;

    auto bar = geometry::topBar (in);
    EXPECT_EQ (bar.brandArea, Rectangle<int> (16, 16, 106, 34));
    EXPECT_EQ (bar.themeChip, Rectangle<int> (124, 20, 40, 26));
    EXPECT_EQ (bar.nameLeft, 182);
    EXPECT_EQ (bar.name, Rectangle<int> (182, 19, 120, 28));
    EXPECT_EQ (bar.previous, Rectangle<int> (306, 21, 24, 24));
    EXPECT_EQ (bar.next, Rectangle<int> (330, 21, 24, 24));
    EXPECT_EQ (bar.badgeX, 362.0f);

    in.pickShown = true;
    const auto withPick = geometry::topBar (in);
    EXPECT_EQ (withPick.pick, Rectangle<int> (358, 21, 24, 24));
    // The pick button's 24 plus a gap of 4.
    EXPECT_EQ (withPick.badgeX, bar.badgeX + 28.0f);

    // A long name takes what is left before "Hear original", never less than 60.
    in.nameIdealWidth = 900;
    bar = geometry::topBar (in);
    // This is 148. The pick button is still shown from the step above, and the 88 covers the way
    // from the name's end to the badge with it: 60 without, 28 more with.
    EXPECT_EQ (bar.name.getWidth(), 480 - 50 - 88 - 182 - 12);
    in.brandWidth = 200;
    // A brand 136 wider moves the name's left edge from 182 to 318, which would leave 12, so the
    // minimum applies.
    EXPECT_EQ (geometry::topBar (in).name.getWidth(), 60);
}
