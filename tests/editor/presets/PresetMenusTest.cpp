/*
 * Checks the popup menus as text, as drawn rows and as open windows. describe() turns a menu into
 * one string per entry, so order, ids, ticks and images are compared in a single assertion.
 * paintRow() and difference() locate a tick or a swatch by drawing the same row with and without
 * it. The result-code test feeds the ids expected in the theme and settings menus to choiceFor(),
 * which ties the numbers shown to what they do. The last test opens menus and must run the message
 * loop before it ends.
 */
#include "kit/DiscLookAndFeel.h"
#include "MenuWindows.h"
#include "presets/PresetMenus.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
using Kind = menus::Choice::Kind;

// CharPointer_UTF8 is needed because the three bytes are one UTF-8 character, while juce::String
// expects ASCII from a plain char pointer.
const juce::String ellipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

// One line per entry: "# header", "---", or "text id" with " ticked" / " image" when so.
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator is not told to search recursively, so the entries of a submenu would not be
    // listed.
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
    {
        const auto& item = it.getItem();

        // Suffixes have a fixed order, as in "Droplet 2 ticked image". A disabled item also gains
        // " disabled", so an item greyed out unexpectedly fails the comparison.
        if (item.isSectionHeader)
            lines.add ("# " + item.text);
        else if (item.isSeparator)
            lines.add ("---");
        else
            lines.add (item.text + " " + juce::String (item.itemID) + (item.isTicked ? " ticked" : "")
                       + (item.image != nullptr ? " image" : "") + (item.isEnabled ? "" : " disabled"));
    }

    return lines;
}

juce::StringArray strings (std::initializer_list<juce::String> items)
{
    juce::StringArray array;

    for (const auto& item : items)
        array.add (item);

    return array;
}

// The factory flag comes from the id's prefix alone: "factory:tape_echo" gives true,
// "user:A.tonquill" gives false.
PresetInfo preset (const juce::String& id, const juce::String& name, const juce::String& category)
{
    PresetInfo p;
    p.id = id;
    p.name = name;
    p.category = category;
    p.factory = id.startsWith ("factory:");
    return p;
}

// Items are numbered from 1 straight through the groups, and headers take no number. "Newer" has
// the category Echo but stays under "My presets": user presets are not repeated in the category
// groups.
TEST (PresetMenusTest, ThePresetMenuListsMyPresetsThenEachCategoryThatHasAny)
{
    DiscLookAndFeel lookAndFeel;
    const std::vector<PresetInfo> presets {
        preset ("user:B.tonquill", "Newer", "Echo"),
        preset ("user:A.tonquill", "Older", ""),
        preset ("factory:small_room", "Small Room", "Space"),
        preset ("factory:tape_echo", "Tape Echo", "Echo"),
        preset ("factory:ping_pong", "Ping Pong", "Echo"),
    };
    // The array starts with an entry so that the test shows presetMenu replacing its contents
    // rather than adding to them.
    juce::StringArray ids { "stale" };

    const auto menu = menus::presetMenu (presets, "factory:tape_echo", ids, lookAndFeel);

    EXPECT_EQ (describe (menu), strings ({ "# My presets", "Newer 1", "Older 2", "# Space", "Small Room 3",
                                                     "# Echo", "Tape Echo 4 ticked", "Ping Pong 5", "---",
                                                     "Open the preset explorer" + ellipsis + " -1" }));
    // A menu id n stands for ids[n - 1]: the ticked "Tape Echo 4" is ids[3], "factory:tape_echo".
    // The explorer's -1 lies outside that range and has no entry here.
    EXPECT_EQ (ids, strings ({ "user:B.tonquill", "user:A.tonquill", "factory:small_room",
                                         "factory:tape_echo", "factory:ping_pong" }));

    // Without user presets there is no "My presets" header.
    const auto factoryOnly = menus::presetMenu ({ presets[2] }, "", ids, lookAndFeel);
    // Numbering starts again at 1, the five earlier ids are gone, and an empty current id ticks
    // nothing.
    EXPECT_EQ (describe (factoryOnly),
               strings ({ "# Space", "Small Room 1", "---", "Open the preset explorer" + ellipsis + " -1" }));
    EXPECT_EQ (ids, strings ({ "factory:small_room" }));
}

TEST (PresetMenusTest, TheThemeAndSettingsMenusTickTheCurrentChoices)
{
    DiscLookAndFeel lookAndFeel;

    EXPECT_EQ (describe (menus::themeMenu (Theme::Look::Droplet, lookAndFeel)),
               strings ({ "# Theme", "Glow 1 image", "Droplet 2 ticked image", "Disc 3 image", "Halo 4 image" }));

    // The fields are resolution, fps and still, so 0.5 ticks "Half" (202), 15 ticks the 15 fps
    // item (303) and true ticks "Still" (102).
    const DrawingSettings drawing { 0.5f, 15, true };
    EXPECT_EQ (describe (menus::settingsMenu (Theme::Look::Halo, drawing, lookAndFeel)),
               strings ({ "# Theme", "Glow 1 image", "Droplet 2 image", "Disc 3 image", "Halo 4 ticked image",
                                    "# Background", "Moving 101", "Still (lightest) 102 ticked",
                                    "# Background sharpness", "Full 201", "Half (lighter) 202 ticked", "Quarter (lightest) 203",
                                    "# Frame rate", "60 fps 301", "30 fps 302", "15 fps (lightest) 303 ticked",
                                    "---", "How it works" + ellipsis + " 401" }));

    const auto other = describe (menus::settingsMenu (Theme::Look::Disc, { 1.0f, 60, false }, lookAndFeel));
    // contains() compares whole entries, so "Disc 3 ticked image" fails if either the tick or the
    // image is lacking.
    for (const auto* ticked : { "Disc 3 ticked image", "Moving 101 ticked", "Full 201 ticked", "60 fps 301 ticked" })
        EXPECT_TRUE (other.contains (ticked)) << ticked;
}

// One menu row as the look-and-feel draws it, on the menu's background.
juce::Image paintRow (DiscLookAndFeel& lookAndFeel, const juce::PopupMenu::Item& item, int width, int height)
{
    return render (width, height, [&] (juce::Graphics& g)
    {
        // The same fill lies under each row, so two rows of one size can differ only by what the
        // item draws.
        g.fillAll (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId));
        lookAndFeel.drawPopupMenuItemWithOptions (g, { width, height }, false, item, {});
    });
}

// Where two pictures of the same size differ.
juce::Rectangle<int> difference (const juce::Image& a, const juce::Image& b)
{
    // Grows a bounding box around the differing pixels and stays empty for equal pictures.
    // Differences at (3, 2) and (7, 5) give x 3, y 2, 5 wide and 4 high.
    juce::Rectangle<int> bounds;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}

TEST (PresetMenusTest, TheCurrentLooksItemShowsItsTickAndItsSwatch)
{
    for (auto look : Theme::all())
    {
        const ScopedLook scoped (look);
        DiscLookAndFeel lookAndFeel;
        const auto name = Theme::get (look).name;

        const auto menu = menus::themeMenu (look, lookAndFeel);
        juce::PopupMenu::MenuItemIterator it (menu);
        // Points into the menu's own items, so it is valid only while menu lives.
        const juce::PopupMenu::Item* found = nullptr;

        while (found == nullptr && it.next())
            if (it.getItem().text == name)
                found = &it.getItem();

        ASSERT_NE (found, nullptr) << name;
        ASSERT_TRUE (found->isTicked && found->image != nullptr) << name;

        int width = 0;
        int height = 0;
        // The ideal size is asked for by name alone, without the tick or the swatch. The checks
        // below show whether that width still holds both.
        lookAndFeel.getIdealPopupMenuItemSizeWithOptions (name, false, 0, width, height, {});

        // The four rows differ in one thing at a time: unticked keeps the swatch and loses the
        // tick, while the plain pair has no swatch. Subtracting two of them isolates a single
        // part.
        auto unticked = *found;
        unticked.setTicked (false);
        auto plain = juce::PopupMenu::Item (name).setTicked (true);
        auto plainUnticked = juce::PopupMenu::Item (name);

        const auto ticked = paintRow (lookAndFeel, *found, width, height);
        const auto tick = difference (ticked, paintRow (lookAndFeel, unticked, width, height));
        ASSERT_FALSE (tick.isEmpty()) << name << ": the tick shows beside the swatch";
        EXPECT_EQ (tick, difference (paintRow (lookAndFeel, plain, width, height),
                                     paintRow (lookAndFeel, plainUnticked, width, height)))
            << name << ": in the column of the other items' ticks";

        // The swatch follows the tick, and the name after it fits the row: the row drawn wider
        // is the same from the tick on (a narrow row only has narrower margins).
        const auto swatch = difference (ticked, paintRow (lookAndFeel, plain, width, height));
        // Both rows are ticked, so the tick cancels out and the difference begins at the swatch.
        // getRight() is the first column past the tick, so touching it is allowed.
        EXPECT_GE (swatch.getX(), tick.getRight()) << name;

        const auto wide = paintRow (lookAndFeel, *found, width + 100, height);
        const auto wideTick = difference (wide, paintRow (lookAndFeel, unticked, width + 100, height));
        // Covers the row from the tick to its right end, then moves to the wide row's tick. With a
        // tick at x 6 in a row of 120 and at x 10 in the wider one, columns 6 to 119 are compared
        // with 10 to 123.
        const juce::Rectangle<int> content (tick.getX(), 0, width - tick.getX(), height);
        EXPECT_TRUE (sameImage (ticked.getClippedImage (content), wide.getClippedImage (content.withX (wideTick.getX()))))
            << name << ": not squeezed or cut";
    }
}

TEST (PresetMenusTest, EachResultCodeAsksForOneThing)
{
    // Each drawing code changes one field of these settings. 101, 202 and 302 name the value
    // already set and still count as a drawing choice.
    const DrawingSettings start { 0.5f, 30, false };

    const struct
    {
        int result;
        Kind kind;
        DrawingSettings drawing;
    } cases[] = {
        { 101, Kind::drawing, { 0.5f, 30, false } },
        { 102, Kind::drawing, { 0.5f, 30, true } },
        { 201, Kind::drawing, { 1.0f, 30, false } },
        { 202, Kind::drawing, { 0.5f, 30, false } },
        { 203, Kind::drawing, { 0.25f, 30, false } },
        { 301, Kind::drawing, { 0.5f, 60, false } },
        { 302, Kind::drawing, { 0.5f, 30, false } },
        { 303, Kind::drawing, { 0.5f, 15, false } },
        { 401, Kind::guide, start },
        { 0, Kind::nothing, start },
        { 5, Kind::nothing, start },
        { -1, Kind::nothing, start },
        { 304, Kind::nothing, start },
    };

    for (const auto& c : cases)
    {
        const auto choice = menus::choiceFor (c.result, start);
        // The settings are compared for the other kinds too: a guide or nothing result must hand
        // back start unchanged.
        EXPECT_EQ (choice.kind, c.kind) << c.result;
        EXPECT_EQ (choice.drawing.resolution, c.drawing.resolution) << c.result;
        EXPECT_EQ (choice.drawing.fps, c.drawing.fps) << c.result;
        EXPECT_EQ (choice.drawing.still, c.drawing.still) << c.result;
    }

    for (auto look : Theme::all())
    {
        // Looks are numbered one above their enum value, because a menu result of 0 means that
        // nothing was picked.
        const auto choice = menus::choiceFor ((int) look + 1, start);
        EXPECT_EQ (choice.kind, Kind::look);
        EXPECT_EQ (choice.look, look);
    }
}

TEST (PresetMenusTest, TheMenusOpenInTheLookAndFeelTheyAreGivenSoDropletsAreDark)
{
    const ScopedLook droplet (Theme::Look::Droplet);
    DiscLookAndFeel lookAndFeel;
    juce::StringArray ids;

    juce::PopupMenu built[] = {
        menus::presetMenu ({ preset ("factory:small_room", "Small Room", "Space") }, "", ids, lookAndFeel),
        menus::themeMenu (Theme::Look::Droplet, lookAndFeel),
        menus::settingsMenu (Theme::Look::Droplet, {}, lookAndFeel),
    };

    for (auto& menu : built)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 40, 40, 1, 1 }));
        auto* window = openMenuWindow();
        ASSERT_NE (window, nullptr);
        // Compares addresses: the window must use this very object, not another of the same class.
        EXPECT_EQ (&window->getLookAndFeel(), &lookAndFeel);

        const auto shot = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (near (shot.getPixelAt (2, 2), juce::Colour (0xFF17151F)));
        juce::PopupMenu::dismissAllActiveMenus();
    }

    // Windows closed by the menus are deleted by the message loop.
    juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    // The stop call is queued behind the messages already waiting, so the loop handles those first
    // and then returns instead of running on.
    juce::MessageManager::getInstance()->runDispatchLoop();
}
} // namespace
