/*
 * Exercises the preset explorer through the handlers a user's clicks and keys reach, then reads
 * its state back. A test opens the explorer first, because opening rereads the preset folder and
 * settles the filters; after that, group, use and search together decide which rows list() holds.
 * What the explorer asks of its owner arrives in log as text: "audition" with an id, "load" with a
 * mode number, or "close". Comparing the whole log therefore also proves that nothing extra was
 * sent, and several tests clear it between steps for that reason.
 */
#include "ExplorerFixture.h"
#include "Rendering.h"

namespace
{
using LoadMode = PresetExplorer::LoadMode;

// The log stores a load mode as the number of its enumerator. Building the expected text from the
// enum keeps these three constants right if the enumerators are reordered.
const juce::String load = "load " + juce::String ((int) LoadMode::Load);
const juce::String saveThenLoad = "load " + juce::String ((int) LoadMode::SaveThenLoad);
const juce::String loadWithoutSaving = "load " + juce::String ((int) LoadMode::LoadWithoutSaving);

// Adds the prefix that factory ids carry, so "tape_echo" becomes "factory:tape_echo". The given
// order is kept, because callers compare it with the order of the rows.
juce::StringArray factoryIds (std::initializer_list<const char*> ids)
{
    juce::StringArray out;

    for (auto* id : ids)
        out.add ("factory:" + juce::String (id));

    return out;
}

// Headers and presets share one flat item list, so the headers are picked out by isPreset() and
// returned from top to bottom. An empty result means the group is shown without headers.
juce::StringArray headersOf (const PresetExplorer::PresetList& list)
{
    juce::StringArray headers;

    for (const auto& item : list.items)
        if (! item.isPreset())
            headers.add (item.header);

    return headers;
}

using ExplorerTest = ExplorerFixture;

// Checks row order, headers and pixel positions together, since all three come from the same item
// list. User presets lead, followed by the factory presets category by category.
TEST_F (ExplorerTest, GroupsListTheirPresetsInLibraryOrderWithHeadersOnlyForMixedGroups)
{
    open();
    // The stars are set in a different order from the one expected under "fav" below, which shows
    // that Favourites follows library order and not the order of starring.
    library->setFavourite ("factory:drum_glue", true);
    library->setFavourite (basement, true);
    library->setFavourite ("factory:tape_echo", true);

    explorer->setFilter ("all");
    const auto all = explorer->visibleIds();
    // Stops the test on a wrong size, as the checks below index up to 51.
    ASSERT_EQ (all.size(), 52);
    EXPECT_EQ (all[0], night);
    EXPECT_EQ (all[1], basement);
    EXPECT_EQ (all[2], scratchPreset);
    EXPECT_EQ (all[3], "factory:small_room");
    EXPECT_EQ (all[51], "factory:alien_choir");
    EXPECT_EQ (headersOf (list()), strings ({ "My presets", "Space", "Echo", "Movement", "Drive", "Lo-fi", "Rhythm",
                                                        "Dynamics", "Weird" }));

    // Rows under a header, each 50 high after a 30-high header.
    EXPECT_EQ (list().itemFor (night)->y, 30);
    // One header and two rows lie above it: 30 + 2 * 50 = 130.
    EXPECT_EQ (list().itemFor (scratchPreset)->y, 130);
    // The three user rows end at 30 + 3 * 50 = 180, and the "Space" header takes the next 30,
    // giving 210.
    EXPECT_EQ (list().itemFor ("factory:small_room")->y, 210);
    // Nine headers and 52 rows make 270 + 2600 = 2870, with no gap between sections or after the
    // last row.
    EXPECT_EQ (list().getHeight(), 9 * 30 + 52 * 50);

    explorer->setFilter ("fav");
    EXPECT_EQ (explorer->visibleIds(), strings ({ basement, "factory:tape_echo", "factory:drum_glue" }));
    // Categories without a starred preset get no header, so a header never stands over an empty
    // section.
    EXPECT_EQ (headersOf (list()), strings ({ "My presets", "Echo", "Dynamics" }));

    explorer->setFilter ("mine");
    EXPECT_EQ (explorer->visibleIds(), strings ({ night, basement, scratchPreset }));
    EXPECT_TRUE (headersOf (list()).isEmpty());
    // With no header above it, the first row starts at the very top.
    EXPECT_EQ (list().itemFor (night)->y, 0);

    // A category holds the user presets of that category too.
    explorer->setFilter ("Echo");
    auto echo = factoryIds ({ "tape_echo", "ping_pong", "slapback", "dub_spiral", "dotted_eighths", "long_throw" });
    // Night Drive is a user preset filed under Echo, and user presets come before factory ones
    // inside a category as well.
    echo.insert (0, night);
    EXPECT_EQ (explorer->visibleIds(), echo);
    EXPECT_TRUE (headersOf (list()).isEmpty());
}

// Each case is checked along two paths, by counting presets with matches() and by reading the
// visible rows, so a group's count and its list can't drift apart.
TEST_F (ExplorerTest, UseAndSearchNarrowEveryGroupAndItsCount)
{
    open();
    library->setFavourite ("factory:tape_echo", true);
    library->setFavourite (night, true);

    struct Case
    {
        const char* group;
        const char* use;
        const char* search;
        int count;
    };
    const Case cases[] = {
        { "Echo", "Vocals", "", 5 },          // four factory echoes and Night Drive
        { "mine", "Drums", "", 1 },           // Basement Kit
        { "fav", "Guitar", "", 1 },           // Tape Echo, not Night Drive
        { "all", "Bass", "", 7 },
        { "all", "", "   ", 52 },             // spaces only: no filter
        { "all", "", "TIGHT wooden", 1 },     // one word from the description, one from the request
        { "all", "", "concrete", 1 },         // a user preset's request
        { "Space", "", "concrete", 1 },
        { "Echo", "", "concrete", 0 },
        { "all", "", "mixbus", 0 },
        { "Weird", "Drums", "bell", 1 },
        { "nonsense", "", "", 52 },           // an unknown group filters nothing
    };

    for (const auto& c : cases)
    {
        // matches() takes the group as an argument but reads use and search from the explorer, so
        // both must be set before counting.
        explorer->setUse (c.use);
        explorer->setSearch (c.search);
        int count = 0;

        // The explorer's own filter still holds the previous case's group here. While "mine" is
        // counted it is "Echo", so the count is right only if matches() goes by its argument.
        for (const auto& preset : library->allPresets)
            count += explorer->matches (preset, c.group, true) ? 1 : 0;

        EXPECT_EQ (count, c.count) << c.group << " / " << c.use << " / " << c.search;

        // The filter is switched after the count, and the list must then show exactly as many
        // rows.
        explorer->setFilter (c.group);
        EXPECT_EQ (explorer->visibleIds().size(), c.count) << c.group << " / " << c.use << " / " << c.search;
    }

    // Without the filters only the group counts.
    explorer->setUse ("Drums");
    explorer->setSearch ("concrete");
    // Passing false leaves use and search out. Tape Echo is starred, so it counts in Favourites
    // although neither "Drums" nor "concrete" fits it.
    EXPECT_TRUE (explorer->matches (*library->find ("factory:tape_echo"), "fav", false));
    EXPECT_FALSE (explorer->matches (*library->find ("factory:tape_echo"), "fav", true));
    EXPECT_FALSE (explorer->matches (*library->find ("factory:small_room"), "fav", false));
}

// The chips behave like radio buttons that can also be switched off: a second click on the active
// chip clears the use.
TEST_F (ExplorerTest, UseChipsToggleOneUseAtATime)
{
    open();
    // Finds a chip by its caption. It returns a reference and has no null to give back, so an
    // unknown caption throws and fails the test.
    const auto chip = [&] (const juce::String& use) -> juce::TextButton&
    {
        for (auto* c : explorer->useChips)
            if (c->getButtonText() == use)
                return *c;

        throw std::runtime_error ("no chip");
    };
    // Gathers every chip that is on, not just the expected one, so a chip left lit after a switch
    // shows up as an extra entry.
    const auto onStates = [&]
    {
        juce::StringArray on;
        for (auto* c : explorer->useChips)
            if (c->getToggleState())
                on.add (c->getButtonText());
        return on;
    };

    ASSERT_EQ (explorer->useChips.size(), 6);
    // A property that was never set reads as a void var, which converts to false, so this fails if
    // the mark is missing.
    EXPECT_TRUE ((bool) chip ("Mix bus").getProperties()["chip"]);

    // Calling onClick directly runs the handler without the button's own click handling. The
    // toggle states read afterwards must therefore have been set by the explorer.
    chip ("Drums").onClick();
    EXPECT_EQ (explorer->use, "Drums");
    EXPECT_EQ (onStates(), strings ({ "Drums" }));

    chip ("Bass").onClick();
    EXPECT_EQ (explorer->use, "Bass");
    EXPECT_EQ (onStates(), strings ({ "Bass" }));

    chip ("Bass").onClick();
    EXPECT_EQ (explorer->use, "");
    EXPECT_TRUE (onStates().isEmpty());
}

// Covers the wording for the current filters. The label leaves out the group for "all", and the
// parts for use and search appear when they are set.
TEST_F (ExplorerTest, GroupLabelAndEmptyMessagesDescribeTheFilters)
{
    open();

    struct Case
    {
        const char* group;
        const char* use;
        const char* search;
        const char* label;
        const char* empty;
    };
    // The empty message follows a precedence. Search text wins over the group, so "fav" with "
    // tape " reports the search, trimmed to "tape". Without a search, Favourites keeps its star
    // hint even when a use is set, while "mine" switches to a message naming the use.
    const Case cases[] = {
        { "fav", "Drums", " tape ", " in Favourites for Drums matching \xe2\x80\x9ctape\xe2\x80\x9d",
          "No presets match \xe2\x80\x9ctape\xe2\x80\x9d for Drums." },
        { "fav", "", "", " in Favourites", "Press the star beside any preset to keep it here." },
        { "fav", "Bass", "", " in Favourites for Bass", "Press the star beside any preset to keep it here." },
        { "mine", "", "", " in My presets", "Presets you save appear here." },
        { "mine", "Guitar", "", " in My presets for Guitar", "None of your presets are marked for Guitar." },
        { "Lo-fi", "Guitar", "", " in Lo-fi for Guitar", "No Lo-fi presets for Guitar." },
        { "all", "", "zzz", " matching \xe2\x80\x9czzz\xe2\x80\x9d", "No presets match \xe2\x80\x9czzz\xe2\x80\x9d." },
    };

    for (const auto& c : cases)
    {
        explorer->setFilter (c.group);
        explorer->setUse (c.use);
        explorer->setSearch (c.search);
        // The expected texts hold non-ASCII bytes, so they must be read as UTF-8; the plain char
        // constructor of juce::String expects ASCII.
        EXPECT_EQ (explorer->groupLabel(), juce::String (juce::CharPointer_UTF8 (c.label))) << c.group << " / " << c.use;
        EXPECT_EQ (explorer->emptyMessage(), juce::String (juce::CharPointer_UTF8 (c.empty))) << c.group << " / " << c.use;
    }

    // An empty list is 120 high, with its message inside the list panel.
    explorer->setFilter ("mine");
    explorer->setUse ("Guitar");
    EXPECT_TRUE (list().items.empty());
    EXPECT_EQ (list().getHeight(), 120);
    EXPECT_FALSE (inkBounds (render (list())).isEmpty());
}

// Opening keeps the filters when the current preset passes them and drops all of them together
// when it fails one, so the preset in use is never hidden on opening.
TEST_F (ExplorerTest, OpeningKeepsFiltersThatShowTheCurrentPresetAndScrollsToIt)
{
    open();
    explorer->setFilter ("Dynamics");
    explorer->setUse ("Drums");
    explorer->setSearch ("glue");

    // Drum Glue passes all three: they stay, and so does the selection.
    open ("factory:drum_glue", "Drum Glue");
    EXPECT_EQ (explorer->filter, "Dynamics");
    EXPECT_EQ (explorer->use, "Drums");
    EXPECT_EQ (explorer->searchBox.getText(), "glue");
    EXPECT_EQ (explorer->selectedId, "factory:drum_glue");
    // Searching for "glue" leaves a single row, so there is nothing to scroll.
    EXPECT_EQ (explorer->viewport.getViewPositionY(), 0);

    // Punch is hidden by the search: every filter goes.
    open ("factory:punch", "Punch");
    EXPECT_EQ (explorer->filter, "all");
    EXPECT_EQ (explorer->use, "");
    EXPECT_EQ (explorer->searchBox.getText(), "");
    EXPECT_FALSE (explorer->clearSearchButton.isVisible());
    // The row ends up 160 below the top of the view, which leaves the presets before it visible as
    // context.
    EXPECT_EQ (explorer->viewport.getViewPositionY(), list().itemFor ("factory:punch")->y - 160);

    // A preset the library no longer knows resets too, and selects nothing that can be loaded.
    explorer->setFilter ("Weird");
    open ("user:Gone.tonquill", "Gone");
    EXPECT_EQ (explorer->filter, "all");
    // No row carries this id, so there is no position to scroll to and the view stays at the top.
    EXPECT_EQ (explorer->viewport.getViewPositionY(), 0);
    // Load stays disabled even though open() was given an id that isn't empty.
    EXPECT_FALSE (explorer->loadButton.isEnabled());
}

TEST_F (ExplorerTest, OpeningRereadsTheFolder)
{
    open();
    // Written after the first open, so the list on screen doesn't know the file until the explorer
    // is opened again.
    folders.write ("Later.tonquill", "Later", "Drive", "", { "Bass" }, juce::Time::getCurrentTime());
    EXPECT_FALSE (explorer->visibleIds().contains ("user:Later.tonquill"));

    open();
    // The file is stamped with the current time and takes the first place, ahead of the other user
    // presets.
    EXPECT_EQ (explorer->visibleIds()[0], "user:Later.tonquill");
}

// Runs the footer through its states: nothing chosen, the live preset, another preset being heard,
// and the question about unsaved work. Text, captions, enabled state and the middle button are
// checked together because they have to change together.
TEST_F (ExplorerTest, FooterSaysWhatIsHeardAndAsksAboutUnsavedWork)
{
    struct Case
    {
        const char* what;
        PresetExplorer::Start start;
        juce::String selected;
        bool flowing, asking;
        const char* footer;
        const char* loadText;
        const char* cancelText;
    };
    // Builds the state the explorer is opened with. The version name is empty by default, as just
    // one case below prints it.
    const auto startWith = [] (const char* id, const char* name, bool hasEffect, bool changed, const char* version = "")
    {
        PresetExplorer::Start s;
        s.currentId = id;
        s.currentName = name;
        s.hasEffect = hasEffect;
        s.changed = changed;
        s.versionName = version;
        return s;
    };
    // Names may end in asterisks. The hearing and live texts print them as they are, but the
    // question drops them: "Night Drive**" is asked about as "Night Drive". The question also
    // takes two forms, one offering a new version of a changed preset and one for an effect that
    // was never saved.
    const Case cases[] = {
        { "nothing selected", startWith ("", "No effect yet", false, false), "", false, false,
          "Presets play on your track as soon as you click them.", "Load", "Cancel" },
        { "the live preset", startWith (night.toRawUTF8(), "Night Drive", true, false), night, true, false,
          "\xe2\x80\x9cNight Drive\xe2\x80\x9d is the preset you already have.", "Load", "Cancel" },
        { "the live preset, changed", startWith (night.toRawUTF8(), "Night Drive*", true, true), night, true, false,
          "\xe2\x80\x9cNight Drive*\xe2\x80\x9d is the preset you already have, with your changes.", "Load", "Cancel" },
        { "another, silent", startWith (night.toRawUTF8(), "Night Drive*", true, true), "factory:punch", false, false,
          "Hearing \xe2\x80\x9cPunch\xe2\x80\x9d (play your track to hear it). Cancel goes back to \xe2\x80\x9cNight Drive*\xe2\x80\x9d.",
          "Load", "Cancel" },
        { "another, flowing, no effect", startWith ("", "No effect yet", false, false), "factory:punch", true, false,
          "Hearing \xe2\x80\x9cPunch\xe2\x80\x9d. Cancel goes back to no effect.", "Load", "Cancel" },
        { "question, changed", startWith (night.toRawUTF8(), "Night Drive**", true, true, "Night Drive 2"), "factory:punch", true, true,
          "Your changes to \xe2\x80\x9cNight Drive\xe2\x80\x9d aren't saved. Save them as \xe2\x80\x9cNight Drive 2\xe2\x80\x9d first?",
          "Save version, then load", "Keep browsing" },
        { "question, never saved", startWith ("", "Cobalt Compass", true, false), "factory:punch", true, true,
          "\xe2\x80\x9c" "Cobalt Compass\xe2\x80\x9d isn't saved yet. Loading \xe2\x80\x9cPunch\xe2\x80\x9d replaces it.",
          "Save it, then load", "Keep browsing" },
        { "question without a selection", startWith ("", "Cobalt Compass", true, false), "", true, true,
          "Presets play on your track as soon as you click them.", "Load", "Cancel" },
    };

    for (const auto& c : cases)
    {
        // One explorer serves all cases, so each case sets every input again and inherits nothing
        // from the one before. The question is raised last, over the selection it has to name.
        explorer->open (c.start);
        explorer->setPlaying (c.start.currentId, c.flowing);
        explorer->setSelected (c.selected);
        explorer->showUnsavedQuestion (c.asking);

        EXPECT_EQ (explorer->footerText, juce::String (juce::CharPointer_UTF8 (c.footer))) << c.what;
        EXPECT_EQ (explorer->loadButton.getButtonText(), c.loadText) << c.what;
        EXPECT_EQ (explorer->cancelButton.getButtonText(), c.cancelText) << c.what;
        EXPECT_EQ (explorer->loadButton.isEnabled(), c.selected.isNotEmpty()) << c.what;
        // Asking without a selection shows no question, as there is nothing to load. The last case
        // has the question on, yet keeps the plain footer and hides this button.
        EXPECT_EQ (explorer->loadWithoutSavingButton.isVisible(), c.asking && c.selected.isNotEmpty()) << c.what;
    }
}

TEST_F (ExplorerTest, FooterFollowsTheSoundStartingAndButtonsSitRightToLeft)
{
    open (night, "Night Drive");
    explorer->setSelected ("factory:punch");
    EXPECT_TRUE (explorer->footerText.contains ("play your track"));

    // Nothing but the playing state changes here. The selection is still Punch, so the footer must
    // refresh itself when sound starts.
    explorer->setPlaying (night, true);
    EXPECT_FALSE (explorer->footerText.contains ("play your track"));

    explorer->showUnsavedQuestion (true);
    // These are references, so the checks after the question is withdrawn read the new layout of
    // the same buttons.
    const auto& loadButton = explorer->loadButton;
    const auto& middle = explorer->loadWithoutSavingButton;
    const auto& cancel = explorer->cancelButton;
    // The row is laid out from the right edge inwards, at 1000 - 22 = 978, with gaps of 8 between
    // buttons.
    EXPECT_EQ (loadButton.getRight(), 1000 - 22);
    EXPECT_EQ (middle.getRight(), loadButton.getX() - 8);
    EXPECT_EQ (cancel.getRight(), middle.getX() - 8);
    EXPECT_EQ (loadButton.getY(), 640 - 52);
    EXPECT_GT (loadButton.getWidth(), 120) << "follows \"Save it, then load\"";

    explorer->showUnsavedQuestion (false);
    EXPECT_EQ (loadButton.getWidth(), 120);
    // With Load back at 120 wide its left edge is 978 - 120 = 858, so Cancel now ends at 850.
    EXPECT_EQ (cancel.getRight(), loadButton.getX() - 8) << "the hidden button takes no room";
    EXPECT_EQ (cancel.getWidth(), 90);
}

// The arrows step through the visible rows and stop at the ends without wrapping. A press that
// changes nothing must not play the preset again.
TEST_F (ExplorerTest, ArrowsMoveThroughTheListAndStopAtItsEnds)
{
    open();
    explorer->setFilter ("mine");

    EXPECT_TRUE (explorer->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (explorer->selectedId, night) << "Down without a selection takes the first";
    // Shift is ignored, so this press moves on like a plain Down.
    EXPECT_TRUE (explorer->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (explorer->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    // The fourth press finds the last row already selected. The key still counts as handled, but
    // the log keeps its three auditions.
    EXPECT_TRUE (explorer->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (explorer->selectedId, scratchPreset);
    EXPECT_EQ (log, strings ({ "audition " + night, "audition " + basement, "audition " + scratchPreset }))
        << "nothing auditioned again at the end";

    log.clear();
    // setSelected() changes the selection without an audition, so the log below starts with the
    // first Up.
    explorer->setSelected ({});
    explorer->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (explorer->selectedId, scratchPreset) << "Up without a selection takes the last";
    explorer->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    explorer->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    explorer->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (log, strings ({ "audition " + scratchPreset, "audition " + basement, "audition " + night }));

    // A selection outside the list counts as none; an empty list moves nothing.
    log.clear();
    // Punch is not a user preset and has no row under "mine", so Down starts from the first row.
    explorer->setSelected ("factory:punch");
    explorer->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (explorer->selectedId, night);
    // The search empties the list but leaves the selection on Night Drive, and the log keeps the
    // single entry from the press before.
    explorer->setSearch ("zzz");
    explorer->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (explorer->selectedId, night);
    EXPECT_EQ (log.size(), 1);
}

// Scrolling moves the view no further than needed: a row below the view is brought to its bottom
// edge, a row above it to its top edge.
TEST_F (ExplorerTest, MovingScrollsTheSelectedRowIntoView)
{
    open();
    const auto viewHeight = explorer->viewport.getViewHeight();

    explorer->select ("factory:alien_choir", false);
    const auto* last = list().itemFor ("factory:alien_choir");
    // Alien Choir is the last row, ending at the full list height of 2870, so the view stops at
    // 2870 minus its own height.
    EXPECT_EQ (explorer->viewport.getViewPositionY(), last->y + last->height - viewHeight);

    explorer->select ("factory:concert_hall", false);
    EXPECT_EQ (explorer->viewport.getViewPositionY(), list().itemFor ("factory:concert_hall")->y);

    // A row already in view moves nothing.
    explorer->select ("factory:bright_plate", false);
    EXPECT_EQ (explorer->viewport.getViewPositionY(), list().itemFor ("factory:concert_hall")->y);
}

// Escape undoes one layer at a time: first the delete confirmation, then the unsaved question, and
// then the explorer itself. Both inner states are open at once here, so the order shows.
TEST_F (ExplorerTest, EscapeLeavesTheInnermostStateFirst)
{
    open (night, "Night Drive");
    explorer->setSelected (basement);
    explorer->beginDelete();
    explorer->showUnsavedQuestion (true);
    ASSERT_EQ (explorer->detailsMode, PresetExplorer::confirmingDelete);

    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_TRUE (explorer->keyPressed (escape));
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::normal);
    EXPECT_TRUE (explorer->askUnsaved);
    EXPECT_FALSE (details().deleteButton.isVisible());

    EXPECT_TRUE (explorer->keyPressed (escape));
    EXPECT_FALSE (explorer->askUnsaved);
    EXPECT_FALSE (explorer->loadWithoutSavingButton.isVisible());
    // The first two presses must not reach the owner, or one Escape too many would close the
    // explorer.
    EXPECT_TRUE (log.isEmpty());

    EXPECT_TRUE (explorer->keyPressed (escape));
    EXPECT_EQ (log, strings ({ "close" }));

    // Escape is taken even with no one listening.
    explorer->onClose = nullptr;
    // The handler must not invoke the emptied callback, and it still reports the key as used.
    EXPECT_TRUE (explorer->keyPressed (escape));
}

// Return and the Load button share one rule: with the question showing they ask to save first,
// otherwise they simply load. The explorer just reports the request, so it can be asked repeatedly
// in this test.
TEST_F (ExplorerTest, ReturnLoadsTheSelectionOnceInTheModeOfTheQuestion)
{
    open();
    const juce::KeyPress enter (juce::KeyPress::returnKey);

    // Returning false leaves the key unused, so it can pass on to another component.
    EXPECT_FALSE (explorer->keyPressed (enter)) << "nothing selected";

    explorer->setSelected ("factory:punch");
    EXPECT_TRUE (explorer->keyPressed (enter));
    explorer->showUnsavedQuestion (true);
    EXPECT_TRUE (explorer->keyPressed (enter));
    EXPECT_EQ (log, strings ({ load, saveThenLoad }));

    // The buttons: Load follows the question, the middle one never saves.
    log.clear();
    explorer->loadButton.onClick();
    // The question is still showing, yet this button reports its own mode and doesn't follow the
    // question.
    explorer->loadWithoutSavingButton.onClick();
    explorer->showUnsavedQuestion (false);
    explorer->loadButton.onClick();
    EXPECT_EQ (log, strings ({ saveThenLoad, loadWithoutSaving, load }));

    // A selection the library lost still reaches the owner, which ignores it.
    log.clear();
    explorer->setSelected ("user:Gone.tonquill");
    EXPECT_TRUE (explorer->keyPressed (enter));
    EXPECT_EQ (log, strings ({ load }));

    explorer->onLoad = nullptr;
    EXPECT_TRUE (explorer->keyPressed (enter));
}

TEST_F (ExplorerTest, CancelFirstDropsTheQuestionAndTheCloseButtonCloses)
{
    open();
    explorer->setSelected ("factory:punch");
    explorer->showUnsavedQuestion (true);

    // The first click answers the question with "Keep browsing", so it must not close the
    // explorer.
    explorer->cancelButton.onClick();
    EXPECT_FALSE (explorer->askUnsaved);
    EXPECT_EQ (explorer->cancelButton.getButtonText(), "Cancel");
    EXPECT_TRUE (log.isEmpty());

    explorer->cancelButton.onClick();
    // A second "close" is logged because the explorer leaves the closing to its owner and keeps
    // responding until then.
    explorer->closeButton.onClick();
    EXPECT_EQ (log, strings ({ "close", "close" }));

    // A new selection drops the question too.
    explorer->showUnsavedQuestion (true);
    explorer->select (night, false);
    EXPECT_FALSE (explorer->askUnsaved);
}

TEST_F (ExplorerTest, ClickingARowAuditionsItAndADoubleClickLoadsWithoutASecondAudition)
{
    open();
    auto& rows = list();

    rows.mouseDown (mouseAt (rows, rowPoint ("factory:punch")));
    EXPECT_EQ (explorer->selectedId, "factory:punch");

    // JUCE delivers the second press of a double click as a mouseDown with a click count of 2,
    // before mouseDoubleClick. The press must stay silent, or the preset would be auditioned twice
    // before loading.
    rows.mouseDown (mouseAt (rows, rowPoint ("factory:punch"), 2));
    rows.mouseDoubleClick (mouseAt (rows, rowPoint ("factory:punch"), 2));
    EXPECT_EQ (log, strings ({ "audition factory:punch", load }));

    // Another click on the chosen row plays it again; headers take no clicks.
    log.clear();
    rows.mouseDown (mouseAt (rows, rowPoint ("factory:punch")));
    // The point at y 5 lies in the first header, which covers the top 30 of the list.
    rows.mouseDown (mouseAt (rows, { 200, 5 }));
    rows.mouseDoubleClick (mouseAt (rows, { 200, 5 }, 2));
    // At 30 from the left the pointer is over the star, where a double click must not load the
    // preset.
    rows.mouseDoubleClick (mouseAt (rows, rowPoint ("factory:punch", 30), 2));
    EXPECT_EQ (log, strings ({ "audition factory:punch" }));
}

TEST_F (ExplorerTest, TheStarTogglesAFavouriteWithoutSelecting)
{
    open();
    // Confirms that no favourites exist at the start, so the stars found later come from the
    // clicks below.
    explorer->setFilter ("fav");
    EXPECT_TRUE (list().items.empty());

    explorer->setFilter ("all");
    auto& rows = list();
    rows.mouseDown (mouseAt (rows, rowPoint (basement, 39)));
    EXPECT_TRUE (library->favourites.contains (basement));
    EXPECT_EQ (explorer->selectedId, "");
    EXPECT_TRUE (log.isEmpty());

    // Un-starring inside Favourites removes the row the click came from.
    explorer->setFilter ("fav");
    // This click rebuilds rows.items while mouseDown is still running, so the handler can't go on
    // using the item it hit.
    rows.mouseDown (mouseAt (rows, rowPoint (basement, 20)));
    EXPECT_FALSE (library->favourites.contains (basement));
    EXPECT_TRUE (rows.items.empty());

    // The setting is written for the next library.
    explorer->setFilter ("all");
    rows.mouseDown (mouseAt (rows, rowPoint ("factory:punch", 15)));
    // A second library is created while the first is still alive. It finds the star only if the
    // click stored it at once and not on shutdown.
    EXPECT_TRUE (PresetLibrary().favourites.contains ("factory:punch"));
}

// Clicks at the edges of the group rows fix their geometry, and a group change must leave the
// other two filters alone.
TEST_F (ExplorerTest, GroupRowsSelectTheirGroupAndLeaveUseAndSearch)
{
    open();
    explorer->setUse ("Drums");
    explorer->setSearch ("room");
    auto& groups = *explorer->groupList;

    struct Case
    {
        juce::Point<int> at;
        const char* group;
    };
    // Rows are 32 high. The three fixed ones cover 0 to 95, and the categories start at 124 after
    // a gap of 28, so Space covers 124 to 155 and Echo starts at 156. The last x that hits is 179.
    const Case cases[] = {
        { { 10, 0 }, "all" }, { { 179, 31 }, "all" }, { { 10, 32 }, "fav" }, { { 10, 95 }, "mine" },
        { { 10, 124 }, "Space" }, { { 10, 155 }, "Space" }, { { 10, 156 }, "Echo" }, { { 10, 379 }, "Weird" },
    };

    for (const auto& c : cases)
    {
        groups.mouseDown (mouseAt (groups, c.at));
        EXPECT_EQ (explorer->filter, c.group) << c.at.toString();
    }

    // Between the fixed rows and the categories, and beside the rows, nothing is hit.
    for (auto miss : { juce::Point<int> (10, 96), juce::Point<int> (10, 123), juce::Point<int> (180, 10),
                       juce::Point<int> (10, 380) })
        EXPECT_EQ (groups.rowAt (miss), -1) << miss.toString();

    EXPECT_EQ (explorer->use, "Drums");
    EXPECT_EQ (explorer->searchBox.getText(), "room");
    // The eight categories end where the list does: 124 + 8 * 32 = 380.
    EXPECT_EQ (groups.getHeight(), 380);
}

TEST_F (ExplorerTest, SearchAndNameBoxesTakeABoundedAmountOfText)
{
    open();
    // Five characters repeated 200000 times give a million, far more than either box may keep.
    const auto huge = juce::String::repeatedString ("tape ", 200000);

    // Text inserted at the caret, as by typing or pasting, and text set through setSearch() are
    // checked separately, since both have to respect the limit.
    explorer->searchBox.insertTextAtCaret (huge);
    EXPECT_EQ (explorer->searchBox.getText().length(), PresetExplorer::searchLimit);

    explorer->setSearch (huge);
    EXPECT_EQ (explorer->searchBox.getText().length(), PresetExplorer::searchLimit);

    explorer->setSelected (night);
    explorer->beginRename();
    // Selecting the old name first makes the inserted text replace it instead of adding to it.
    explorer->nameEditor.selectAll();
    explorer->nameEditor.insertTextAtCaret (huge);
    EXPECT_EQ (explorer->nameEditor.getText().length(), PresetExplorer::nameLimit);
}

TEST_F (ExplorerTest, ClearingTheSearchHidesItsButtonAndShowsEverything)
{
    open();
    explorer->setSearch ("glue");
    EXPECT_TRUE (explorer->clearSearchButton.isVisible());
    EXPECT_EQ (explorer->visibleIds(), strings ({ "factory:drum_glue" }));

    // One click has to update three things: the text, the visibility of the button and the list,
    // which returns to all 52 presets.
    explorer->clearSearchButton.onClick();
    EXPECT_EQ (explorer->searchBox.getText(), "");
    EXPECT_FALSE (explorer->clearSearchButton.isVisible());
    EXPECT_EQ (explorer->visibleIds().size(), 52);
}
} // namespace
