/*
 * Checks the popover card and the toast by their geometry, focus and painted pixels. The popover
 * component is larger than its card, because the shadow needs room around it, so the tests keep
 * converting between the parent's coordinates, the popover's own and the card's. One popover
 * switches between a save form and a question, and its owner places it by a corner of the card.
 * Most checks need no window; keyboard focus does, so that test puts one on the desktop.
 */
#include "kit/DiscLookAndFeel.h"
#include "kit/PaintedPanel.h"
#include "kit/TextDrawing.h"
#include "presets/Popover.h"
#include "presets/ToastPainting.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
// The width the layout gives a button: its text in the body font at 13 plus 28.
int buttonWidth (const juce::TextButton& button, bool bold)
{
    return juce::roundToInt (text::width (currentTheme().body (13.0f, bold), button.getButtonText())) + 28;
}

// A button's bounds relative to the card.
juce::Rectangle<int> onCard (const Popover& popover, const juce::Component& c)
{
    // A child's bounds are relative to the popover, while cardBounds is in the parent's
    // coordinates. Adding the popover's position brings both into the same space before the card's
    // corner is taken off.
    return c.getBounds() + popover.getPosition() - popover.cardBounds().getPosition();
}

TEST (PopoverTest, EachModeShowsItsChildrenAndLaysTheButtonsOutFromTheRight)
{
    Popover popover;

    popover.showSave ("Save preset", "Tape Echo 2");
    EXPECT_TRUE (popover.saveMode);
    EXPECT_EQ (popover.title, "Save preset");
    EXPECT_TRUE (popover.message.isEmpty());
    EXPECT_EQ (popover.nameEditor.getText(), "Tape Echo 2");
    EXPECT_TRUE (popover.nameEditor.isVisible());
    EXPECT_FALSE (popover.leftButton.isVisible());
    EXPECT_EQ (popover.middleButton.getButtonText(), "Cancel");
    EXPECT_EQ (popover.primaryButton.getButtonText(), "Save");
    EXPECT_EQ (popover.cardBounds().getWidth(), 300);
    EXPECT_EQ (popover.cardBounds().getHeight(), 172);

    const int saveWidth = buttonWidth (popover.primaryButton, true);
    // The card keeps 16 px clear inside its edges: 300 - 16 = 284 for the right end and 172 - 16 -
    // 32 = 124 for the top of the button row. Buttons are 8 px apart, and the name box is 300 - 32
    // = 268 wide.
    EXPECT_EQ (onCard (popover, popover.primaryButton), juce::Rectangle<int> (284 - saveWidth, 124, saveWidth, 32));
    const int cancelWidth = buttonWidth (popover.middleButton, false);
    EXPECT_EQ (onCard (popover, popover.middleButton),
               juce::Rectangle<int> (284 - saveWidth - 8 - cancelWidth, 124, cancelWidth, 32));
    EXPECT_EQ (onCard (popover, popover.nameEditor), juce::Rectangle<int> (16, 58, 268, 36));

    // The card's top-right corner is what the owner places.
    popover.setCardTopRight ({ 978, 58 });
    // The right edge is given, so the left one is 978 - 300 = 678.
    EXPECT_EQ (popover.cardBounds(), juce::Rectangle<int> (678, 58, 300, 172));

    popover.showQuestion ("Your changes aren't saved.", "Save them first?");
    EXPECT_FALSE (popover.saveMode);
    EXPECT_EQ (popover.message, "Save them first?");
    EXPECT_FALSE (popover.nameEditor.isVisible());
    EXPECT_EQ (popover.leftButton.getButtonText(), "Cancel");
    EXPECT_EQ (popover.middleButton.getButtonText(), "Load anyway");
    EXPECT_EQ (popover.primaryButton.getButtonText(), "Save, then load");
    // The kept corner is the top-left one, although the card was placed by its right: the wider
    // card now ends at 678 + 380 = 1058.
    EXPECT_EQ (popover.cardBounds().getPosition(), juce::Point<int> (678, 58)) << "a new size keeps the card's corner";
    EXPECT_EQ (popover.cardBounds().getWidth(), 380);
    EXPECT_EQ (popover.cardBounds().getHeight(), 136);

    // The same 16 px margin gives 380 - 16 = 364 for the right end and 136 - 16 - 32 = 88 for the
    // top. The left button lies behind two gaps of 8, hence the 16 in its position.
    const int primary = buttonWidth (popover.primaryButton, true);
    const int middle = buttonWidth (popover.middleButton, false);
    const int left = buttonWidth (popover.leftButton, false);
    EXPECT_EQ (onCard (popover, popover.primaryButton).getRight(), 364);
    EXPECT_EQ (onCard (popover, popover.middleButton).getRight(), 364 - primary - 8);
    EXPECT_EQ (onCard (popover, popover.leftButton), juce::Rectangle<int> (364 - primary - middle - left - 16, 88, left, 32));

    EXPECT_TRUE ((bool) popover.primaryButton.getProperties()["primary"]);

    popover.setCardTopLeft ({ 150, 54 });
    EXPECT_EQ (popover.cardBounds(), juce::Rectangle<int> (150, 54, 380, 136));

    popover.hide();
    EXPECT_FALSE (popover.isVisible());
}

TEST (PopoverTest, ClicksInTheShadowPassThrough)
{
    Popover popover;
    popover.showQuestion ("Title", "Message");
    // hitTest takes points in the popover's own coordinates, so the popover's position is taken
    // off the card.
    const auto card = popover.cardBounds() - popover.getPosition();

    EXPECT_TRUE (popover.hitTest (card.getX() + 2, card.getY() + 2));
    EXPECT_FALSE (popover.hitTest (card.getX() - 3, card.getCentreY()));
    EXPECT_FALSE (popover.hitTest (card.getCentreX(), card.getBottom() + 5));
}

TEST (PopoverTest, OnScreenTheNameBoxTakesTheFocusWithItsTextSelectedAndTheHintFollowsTheTyping)
{
    // Declared before the window so that it is destroyed after it; a component must not keep a
    // look-and-feel that is gone, which is also why it is reset at the end.
    DiscLookAndFeel lookAndFeel;
    juce::Component window;
    window.setLookAndFeel (&lookAndFeel);
    window.setSize (1000, 640);
    Popover popover;
    window.addChildComponent (popover);
    // A component can only take the keyboard focus while it is showing, so the window must be on
    // the desktop and visible before showSave.
    window.addToDesktop (0);
    window.setVisible (true);

    juce::StringArray asked;
    popover.nameHint = [&asked] (const juce::String& typed)
    {
        asked.add (typed);
        return "Hint for " + typed;
    };

    popover.showSave ("Save preset", "Velvet Fog");
    popover.setCardTopRight ({ 978, 58 });
    EXPECT_TRUE (popover.nameEditor.hasKeyboardFocus (false));
    // "Velvet Fog" has ten characters, so the range covers the whole text and typing replaces it.
    EXPECT_EQ (popover.nameEditor.getHighlightedRegion(), juce::Range<int> (0, 10));
    EXPECT_EQ (popover.hintText(), "Hint for Velvet Fog");

    // The name box's outline is the accent while it has the focus.
    const auto outlineAt = popover.nameEditor.getBounds().getPosition() + juce::Point<int> (0, 18);
    // The sampled point is on the left edge, half way down the 36 px box, away from the text.
    auto image = render (popover);
    EXPECT_TRUE (near (image.getPixelAt (outlineAt.x, outlineAt.y), currentTheme().accent, 8));

    popover.nameEditor.setText ("Dub", true);
    EXPECT_EQ (popover.hintText(), "Hint for Dub");

    popover.showQuestion ("Title", "Message");
    // The question has no name box, so the focus moves to the main button.
    EXPECT_TRUE (popover.primaryButton.hasKeyboardFocus (false));
    image = render (popover);
    EXPECT_FALSE (near (image.getPixelAt (outlineAt.x, outlineAt.y), currentTheme().accent, 8)) << "no name box";

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

TEST (PopoverTest, TheCardIsOpaqueOverAShadowThatIsDarkerInDarkLooks)
{
    // Slot 0 is for the light look and slot 1 for the dark one; the pair of looks must fill both
    // for the last comparison to mean anything.
    float shadowAlpha[2] {};

    for (auto look : { Theme::Look::Disc, Theme::Look::Droplet })
    {
        const ScopedLook scoped (look);
        const auto& theme = currentTheme();
        Popover popover;
        popover.showSave ("Save preset", "");
        const auto card = popover.cardBounds() - popover.getPosition();
        const auto image = render (popover);

        // Fill under the title's right end, and the 1 px outline at the card's top edge.
        EXPECT_TRUE (near (image.getPixelAt (card.getRight() - 8, card.getY() + 40), theme.panel.withAlpha (1.0f)));
        // The outline colour may be translucent, so the expected pixel is that colour laid over
        // the opaque panel.
        EXPECT_TRUE (near (image.getPixelAt (card.getCentreX(), card.getY()), theme.panel.withAlpha (1.0f).overlaidWith (theme.line), 4));

        // Below the card: shadow only.
        const auto shadow = image.getPixelAt (card.getCentreX(), card.getBottom() + 6);
        EXPECT_GT (shadow.getAlpha(), 0);
        // Brightness ignores alpha: the shadow is near black in both looks, and only its opacity
        // differs.
        EXPECT_LT (shadow.getBrightness(), 0.05f);
        shadowAlpha[theme.dark ? 1 : 0] = shadow.getFloatAlpha();

        // Far corner of the shadow's room: nothing.
        EXPECT_EQ (image.getPixelAt (0, image.getHeight() - 1).getAlpha(), 0);
    }

    // A light shadow of alpha 0.1, say, asks for more than 0.2 in the dark look.
    EXPECT_GT (shadowAlpha[1], shadowAlpha[0] * 2.0f);
}

TEST (ToastPaintingTest, ACardInThePanelColourWithInkInsideTheMargins)
{
    for (auto look : { Theme::Look::Glow, Theme::Look::Droplet })
    {
        const ScopedLook scoped (look);
        const auto& theme = currentTheme();
        PaintedPanel panel;
        panel.setSize (360, 38);
        panel.painter = [] (juce::Graphics& g, PaintedPanel& p)
        {
            // The literal is split before the A because a hex escape takes in every hex digit
            // after it, and A is one.
            paintToast (g, p, juce::String (juce::CharPointer_UTF8 ("Saved \xe2\x80\x9c" "A rather long preset name that goes on\xe2\x80\x9d"
                                                                    " to My presets, then loaded something else.")));
        };

        const auto image = render (panel);
        // Two pixels down is past the outline but still above the text, so only the fill is seen.
        EXPECT_TRUE (near (image.getPixelAt (180, 2), theme.panel.withAlpha (1.0f)));
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";

        // Ink only between the side margins; two lines of it.
        juce::Image inside (juce::Image::ARGB, 360, 38, true);
        // Copies just the pixels close to the ink colour, so the card's fill doesn't count as ink.
        // The outer 2 px are left out to keep the outline from stretching the bounds.
        for (int y = 2; y < 36; ++y)
            for (int x = 2; x < 358; ++x)
                if (near (image.getPixelAt (x, y), theme.ink, 40))
                    inside.setPixelAt (x, y, juce::Colours::black);

        const auto ink = inkBounds (inside);
        // The side margins are 14 px, so ink may reach from 14 to 360 - 14 = 346.
        EXPECT_GE (ink.getX(), 14);
        EXPECT_LE (ink.getRight(), 346);
        EXPECT_GT (ink.getHeight(), 20) << "a long text takes two lines";
    }
}
} // namespace
