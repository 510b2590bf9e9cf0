/*
 * Checks a button whose pill lies 16 px inside its bounds and which turns from a front label to a
 * back label as its fold goes from 0 to 1. Hit area, text and pulse are read from the button
 * itself, while labels, colours and halo are judged from painted pictures. The painting helper
 * builds a new button for each picture, so two pictures can differ only through the arguments
 * passed. Picture tests choose a look first, because the expected colours come from
 * currentTheme().
 */
#include "kit/ActionButton.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
TEST (ActionButtonTest, OnlyThePillTakesClicks)
{
    ActionButton button;
    button.setBounds (0, 0, 228, 78);

    // The first pixel inside is 16 and the first one outside again is 228 - 16 = 212 across and 78
    // - 16 = 62 down.
    const std::tuple<int, int, bool> cases[] = {
        { 15, 39, false }, { 16, 39, true },  { 211, 39, true }, { 212, 39, false },
        { 100, 15, false }, { 100, 16, true }, { 100, 61, true }, { 100, 62, false },
    };

    for (const auto& [x, y, hit] : cases)
        EXPECT_EQ (button.hitTest (x, y), hit) << x << ", " << y;

    button.setSize (30, 30);
    EXPECT_FALSE (button.hitTest (15, 15)) << "a button smaller than its margins has no pill";
}

TEST (ActionButtonTest, ItsTextSwitchesToTheBackLabelAtHalfFold)
{
    ActionButton button;
    button.setLabels ("Copy prompt", "Paste reply");

    // One button goes through these in order. 0.49995 has to follow 0.5: the change of 0.00005 is
    // dropped, whereas a fresh button set to it would show the front label.
    const std::pair<float, const char*> folds[] = {
        { 0.0f, "Copy prompt" }, { 0.49f, "Copy prompt" }, { 0.5f, "Paste reply" },
        // Changes below 0.0001 are ignored, so the text stays.
        { 0.49995f, "Paste reply" }, { 1.0f, "Paste reply" }, { 0.3f, "Copy prompt" },
    };

    for (const auto& [fold, text] : folds)
    {
        button.setFold (fold);
        EXPECT_EQ (button.getButtonText(), text) << fold;
    }

    button.setLabels ("Copy prompt", "Build reply");
    EXPECT_EQ (button.getButtonText(), "Copy prompt");
    button.setFold (0.9f);
    EXPECT_EQ (button.getButtonText(), "Build reply");
}

TEST (ActionButtonTest, PulseChangesOnlyWhileOnOrWhenTurnedOff)
{
    ActionButton button;

    button.setPulse (0.3f, false);
    EXPECT_EQ (button.getPulse(), 0.0f);
    EXPECT_FALSE (button.isPulsing());

    button.setPulse (0.3f, true);
    EXPECT_EQ (button.getPulse(), 0.3f);
    EXPECT_TRUE (button.isPulsing());

    // Turning the pulse off still stores the value passed with it, 0.6; the next call finds it
    // already off and is ignored.
    button.setPulse (0.6f, false);
    EXPECT_EQ (button.getPulse(), 0.6f);
    EXPECT_FALSE (button.isPulsing());

    button.setPulse (0.9f, false);
    EXPECT_EQ (button.getPulse(), 0.6f);
}

juce::Image paintAt (float fold, const juce::String& front, const juce::String& back, float pulse = -1.0f,
                     bool enabled = true)
{
    ActionButton button;
    button.setBounds (0, 0, 228, 78);
    button.setLabels (front, back);
    button.setFold (fold);
    button.setEnabled (enabled);

    // A negative pulse leaves setPulse uncalled, so the button stays in its initial state without
    // a pulse.
    if (pulse >= 0.0f)
        button.setPulse (pulse, true);

    return render (button);
}

TEST (ActionButtonTest, LabelsFadeOutAndInAroundTheFold)
{
    // Which label shows at a fold: the picture equals one with the other label (or both) left out.
    struct Case
    {
        float fold;
        const char* front;
        const char* back;
    };
    const Case cases[] = {
        { 0.0f, "Copy prompt", "" },
        { 0.2f, "Copy prompt", "" },
        { 0.42f, "", "" },
        { 0.6f, "", "Paste reply" },
        { 0.9f, "", "Paste reply" },
        { 1.0f, "", "Paste reply" },
    };

    const ScopedLook look (Theme::Look::Glow);

    for (const auto& c : cases)
    {
        EXPECT_TRUE (sameImage (paintAt (c.fold, "Copy prompt", "Paste reply"), paintAt (c.fold, c.front, c.back))) << c.fold;
        // The check above would also pass if no label were ever drawn. This one demands that the
        // picture differs from a blank pill exactly when a label is expected, so at 0.42 it must
        // equal the blank one.
        EXPECT_FALSE (sameImage (paintAt (c.fold, c.front, c.back), paintAt (c.fold, "", ""))
                      == (juce::String (c.front) + c.back).isNotEmpty())
            << c.fold;
    }

    // The pill turns from the accent to the success colour between 0.4 and 0.9.
    const auto& theme = currentTheme();
    EXPECT_EQ (paintAt (0.4f, "", "").getPixelAt (30, 39), theme.accent);
    EXPECT_NE (paintAt (0.42f, "", "").getPixelAt (30, 39), theme.accent);
    EXPECT_EQ (paintAt (0.9f, "", "").getPixelAt (30, 39), theme.successDeep);
}

TEST (ActionButtonTest, APulseDrawsAHaloInTheMarginWhileEnabled)
{
    const ScopedLook look (Theme::Look::Halo);
    // The pixel at x = 12 lies 4 px outside the pill, which starts at 16, so whatever shows there
    // comes from the halo. At a pulse of 0.1 the halo does not reach it yet.
    const auto margin = [] (float pulse, bool enabled) { return paintAt (0.0f, "", "", pulse, enabled).getPixelAt (12, 39); };

    EXPECT_EQ (margin (-1.0f, true).getAlpha(), 0) << "no pulse";
    EXPECT_TRUE (near (margin (0.5f, true), currentTheme().accent.withAlpha (0.16f)));
    EXPECT_EQ (margin (0.5f, false).getAlpha(), 0) << "disabled";
    EXPECT_EQ (margin (0.1f, true).getAlpha(), 0) << "the halo grows with the pulse";
}
} // namespace
