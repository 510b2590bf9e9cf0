/*
 * Checks the colours and fonts that the look and feel takes from the current theme, and how a text
 * button's properties and state choose between them. Menu and tooltip colours are stored when the
 * object is built, so each test sets its look first and creates the look and feel after it. Button
 * fills are judged by painting a button and probing one pixel, fonts by asking for them directly.
 * The button flags are plain properties on the component, named by strings.
 */
#include "kit/DiscLookAndFeel.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
TEST (DiscLookAndFeelTest, MenusAndTooltipsTakeTheLookOnlyDropletMenusAreDark)
{
    for (auto look : Theme::all())
    {
        // Has to come before the look and feel, whose constructor copies the theme's colours.
        const ScopedLook scoped (look);
        DiscLookAndFeel lookAndFeel;
        const auto& theme = currentTheme();

        const auto menu = look == Theme::Look::Droplet ? juce::Colour (0xFF17151F) : juce::Colours::white;
        EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), menu) << theme.name;
        EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme.accent);
        EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId), theme.onAccent);
        // The panel colour is made opaque here, whatever alpha the theme gives its panels.
        EXPECT_EQ (lookAndFeel.findColour (juce::TooltipWindow::backgroundColourId), theme.panel.withAlpha (1.0f));
        EXPECT_EQ (lookAndFeel.findColour (juce::TooltipWindow::textColourId), theme.ink);
        EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefaceName(), theme.body (14.0f, false).getTypefaceName());
    }

    // A look chosen later reaches the stored colours only through applyTheme.
    DiscLookAndFeel lookAndFeel;
    const ScopedLook droplet (Theme::Look::Droplet);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colours::white);
    lookAndFeel.applyTheme();
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF17151F));
}

juce::Image paintButton (DiscLookAndFeel& lookAndFeel, const char* flag, bool toggled, bool enabled,
                         const juce::String& text = "Save preset")
{
    juce::TextButton button (text);
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 32);

    // An empty flag stands for a button without any property set.
    if (*flag != 0)
        button.getProperties().set (flag, true);

    button.setToggleState (toggled, juce::dontSendNotification);
    button.setEnabled (enabled);
    auto image = render (button);
    // The look and feel belongs to the caller and lives on, so the button lets go of it before
    // being destroyed.
    button.setLookAndFeel (nullptr);
    return image;
}

TEST (DiscLookAndFeelTest, TextButtonsFillFromTheirFlagsAndState)
{
    const ScopedLook look (Theme::Look::Halo);
    DiscLookAndFeel lookAndFeel;
    const auto& theme = currentTheme();
    const auto unfilled = theme.panel.withAlpha (theme.panelAlpha);

    struct Case
    {
        const char* flag;
        bool toggled, enabled;
        juce::Colour fill;
    };
    // A toggled button is filled with the accent even without a flag, and being disabled takes the
    // fill from a primary one.
    const Case cases[] = {
        { "primary", false, true, theme.accent },
        { "danger", false, true, theme.danger.darker (0.15f) },
        { "", false, true, unfilled },
        { "", true, true, theme.accent },
        { "chip", true, true, theme.accent },
        { "primary", false, false, unfilled },
    };

    // The pixel is near the left edge at half height, away from the rounded corners, and the empty
    // text keeps letters out of the comparison.
    for (const auto& c : cases)
        EXPECT_TRUE (near (paintButton (lookAndFeel, c.flag, c.toggled, c.enabled, {}).getPixelAt (6, 16), c.fill))
            << c.flag << " toggled " << c.toggled << " enabled " << c.enabled;

    // A disabled primary button is an ordinary disabled button with its outline at 0.4 (its text
    // keeps the bold face).
    EXPECT_TRUE (sameImage (paintButton (lookAndFeel, "primary", false, false, {}), paintButton (lookAndFeel, "", false, false, {})));
    // Guards the comparison above: being disabled must change the picture even for a button that
    // has no fill to lose.
    EXPECT_FALSE (sameImage (paintButton (lookAndFeel, "", false, false, {}), paintButton (lookAndFeel, "", false, true, {})));
}

TEST (DiscLookAndFeelTest, ButtonFontsFollowTheFlags)
{
    const ScopedLook look (Theme::Look::Glow);
    DiscLookAndFeel lookAndFeel;
    const auto& theme = currentTheme();

    const std::pair<const char*, juce::Font> cases[] = {
        { "", theme.body (13.0f, false) },
        { "primary", theme.body (13.0f, true) },
        { "danger", theme.body (13.0f, true) },
        { "chip", theme.body (12.0f, false) },
    };

    for (const auto& [flag, font] : cases)
    {
        juce::TextButton button;

        if (*flag != 0)
            button.getProperties().set (flag, true);

        // The button height passed in is 40, yet the expected sizes stay at 13 and 12: they come
        // from the flags.
        const auto used = lookAndFeel.getTextButtonFont (button, 40);
        EXPECT_EQ (used.getHeight(), font.getHeight()) << flag;
        EXPECT_EQ (used.getTypefaceStyle(), font.getTypefaceStyle()) << flag;
    }
}
} // namespace
