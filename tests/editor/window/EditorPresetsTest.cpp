/*
 * Drives the editor window with clicks, keys and menu picks, and checks what it shows against the
 * processor's state and the preset files on disk. Presets are JSON files in the session's own
 * folder, and the library lists them newest first, so their modification times decide what the
 * arrows reach. Loading starts a build that finishes later, so the tests pump messages until it
 * settles before they look at the result. The helpers at the top write, load and list presets, and
 * ExplorerVisit adds a fixed set of three for the tests of the preset explorer. Where a check must
 * show that nothing happened, the test pumps for a short fixed time first.
 */
#include "MenuWindows.h"
#include "presets/Popover.h"
#include "presets/PresetFlow.h"
#include "WindowHarness.h"

#include <gtest/gtest.h>

using namespace window;
using BuildState = TonquillProcessor::BuildState;
using LoadMode = PresetExplorer::LoadMode;

namespace
{
// The three bytes are the UTF-8 form of the left curly quote. They go through CharPointer_UTF8
// because a juce::String made from a plain char pointer expects ASCII.
const juce::String lq = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c"));
const juce::String rq = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));

juce::String q (const juce::String& s)
{
    return lq + s + rq;
}

// Keeps the items in the given order, which matters because two StringArrays are equal only when
// their order matches too.
juce::StringArray strings (std::initializer_list<juce::String> items)
{
    juce::StringArray array;

    for (const auto& item : items)
        array.add (item);

    return array;
}

// Looks at direct children only and returns the first match. A missing child throws, which fails
// the running test, so callers can use the reference without a null check.
template <typename Type>
Type& childOfType (juce::Component& root)
{
    for (auto* child : root.getChildren())
        if (auto* found = dynamic_cast<Type*> (child))
            return *found;

    throw std::runtime_error ("no such child");
}

/** A user preset with the three-control effect and its knob positions. */
juce::String writePreset (Session& session, const juce::String& name, juce::Time saved, const juce::String& source = effects::threeControls)
{
    // The raw pointer is owned by the juce::var made from it below, which counts references and
    // deletes the object, so there is no delete here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("schemaVersion", 2);
    object->setProperty ("name", name);
    object->setProperty ("category", "Space");
    object->setProperty ("request", "a test effect called " + name);
    object->setProperty ("uses", juce::StringArray ({ "Drums" }));
    object->setProperty ("source", source);
    // Eight positions from 0 to 1. A test that moves knob 0 must pick something other than 0.25,
    // or the preset would not count as modified.
    object->setProperty ("knobs", juce::Array<juce::var> ({ 0.25, 0.5, 1.0, 0.5, 0.5, 0.5, 0.5, 0.5 }));

    const auto file = session.folders.presets().getChildFile (name + ".tonquill");
    file.replaceWithText (juce::JSON::toString (juce::var (object)));
    // Set after the text is written, because writing stamps the file with the current time and
    // would lose the order the test asked for.
    file.setLastModificationTime (saved);
    // The id includes the extension: the name "Alpha" gives "user:Alpha.tonquill", the form that
    // presetId() is compared with.
    return "user:" + file.getFileName();
}

// True means only that no build is running. That also holds after a failed build, or before a
// requested one has begun, so callers check the preset id or the source as well. The extra 60 ms
// lets the window handle messages that follow the end of the build.
bool settled (Session& session, double timeoutMs = 60000.0)
{
    const auto done = pumpMessagesUntil ([&] { return session.processor->status().state != BuildState::Building; }, timeoutMs);
    pumpMessagesFor (60);
    return done;
}

/** Plays a listed preset as the menus and arrows do, without a question. */
bool play (Session& session, const juce::String& id)
{
    auto& library = session.processor->library;
    // Presets written straight to the folder are picked up here, so this has to come before the
    // lookup.
    library.refresh();
    const auto* preset = library.find (id);
    juce::String error;

    // The order counts: the null check guards both uses of the preset, the load must be accepted
    // before waiting makes sense, and only the id at the end tells a successful load from one that
    // left another effect in place.
    return preset != nullptr
           && session.processor->loadPresetVar (library.load (*preset), error, presetflow::identityFor (*preset))
           && settled (session) && session.processor->presetId() == id;
}

/** A new effect, never saved. */
bool playNew (Session& session, const juce::String& source = effects::threeControls)
{
    session.processor->requestBuild (source, "something new");
    // Comparing the source catches a failed build, which settled() alone would let through.
    return settled (session) && session.processor->activeSource() == source;
}

void setKnob (Session& session, int index, float value)
{
    // Parameter ids count from one while the index counts from zero, so index 0 is "knob1". The
    // value is the normalised position from 0 to 1, not the control's own range.
    session.processor->parameters.getParameter ("knob" + juce::String (index + 1))->setValueNotifyingHost (value);
}

juce::StringArray presetFiles (Session& session)
{
    juce::StringArray names;

    for (const auto& file : session.folders.presets().findChildFiles (juce::File::findFiles, false, "*.tonquill"))
        names.add (file.getFileName());

    // A folder search promises no order, so the names are sorted, ignoring case, to make
    // comparisons with a fixed list repeatable.
    names.sort (true);
    return names;
}

// Hidden buttons are skipped, so a caption left on a button that isn't in use can't match. The
// caption has to match exactly, and a missing one throws and fails the test.
juce::TextButton& popoverButton (Popover& popover, const juce::String& text)
{
    for (auto* button : { &popover.leftButton, &popover.middleButton, &popover.primaryButton })
        if (button->isVisible() && button->getButtonText() == text)
            return *button;

    throw std::runtime_error ("no such button");
}

/** Picks the n-th item of the open menu (headers do not count) with the keyboard. */
bool pickFromMenu (int n)
{
    // The menu opens after the click that asked for it has returned, so its window has to be
    // waited for.
    if (! pumpMessagesUntil ([] { return openMenuWindow() != nullptr; }, 2000.0))
        return false;

    auto* menu = openMenuWindow();
    auto* peer = menu->getPeer();

    // No item is highlighted at first, so the first Down lands on item 1: n = 3 presses Down three
    // times and then Return. The count starts at one.
    for (int i = 0; i < n; ++i)
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // Asks for the open window afresh each time, because the menu found above may be gone after
    // Return. True says that the menu closed, not which item was chosen, so callers check the
    // effect of the choice.
    return pumpMessagesUntil ([] { return openMenuWindow() == nullptr; }, 2000.0);
}
} // namespace

TEST (EditorPresetsTest, TheSaveBoxNamesTheEffectAndSavesOnlyAName)
{
    Session session;
    auto& editor = session.openSettled();
    auto& popover = childOfType<Popover> (editor);
    auto& saveButton = *find (editor, "Save preset");

    click (saveButton);
    EXPECT_FALSE (popover.isVisible()) << "nothing to save";

    ASSERT_TRUE (playNew (session));
    // The effect can be live before the window has caught up, and a click on a button that is
    // still disabled would do nothing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return saveButton.isEnabled(); }));
    const auto name = session.processor->effectName();

    click (saveButton);
    ASSERT_TRUE (popover.isVisible());
    EXPECT_EQ (popover.title, "Save preset");
    EXPECT_EQ (popover.nameEditor.getText(), name);
    EXPECT_EQ (popover.hintText(), "Saves to My presets.");
    EXPECT_EQ (popover.cardBounds(), juce::Rectangle<int> (678, 58, 300, 172));

    // A blank name keeps the box open; Cancel writes nothing.
    popover.nameEditor.setText ("   ", true);
    EXPECT_EQ (popover.hintText(), "Type a name.");
    click (popoverButton (popover, "Save"));
    EXPECT_TRUE (popover.isVisible());
    click (popoverButton (popover, "Cancel"));
    EXPECT_FALSE (popover.isVisible());
    EXPECT_TRUE (presetFiles (session).isEmpty());

    // A taken name is saved with the number the hint announced; Return saves.
    click (saveButton);
    // Passing true sends the change notice, so the hint is worked out again for the new text. The
    // preset folder was empty just above, so the name is taken by a preset from somewhere else.
    popover.nameEditor.setText ("Tape Echo", true);
    EXPECT_EQ (popover.hintText(), q ("Tape Echo") + " is already taken, so this saves as " + q ("Tape Echo 2") + ".");
    press (editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (popover.isVisible());
    EXPECT_EQ (presetFiles (session), juce::StringArray ({ "Tape Echo 2.tonquill" }));
    EXPECT_EQ (editor.shownToast(), "Saved " + q ("Tape Echo 2") + " to My presets.");
    EXPECT_EQ (session.processor->presetId(), "user:Tape Echo 2.tonquill");
    EXPECT_FALSE (session.processor->hasUnsavedEffect());

    // Saved and unchanged: a copy. The button closes its own box.
    click (saveButton);
    EXPECT_EQ (popover.title, "Save a copy");
    click (saveButton);
    EXPECT_FALSE (popover.isVisible());

    // Changed: a new version, and the hint says the saved one stays.
    setKnob (session, 0, 0.9f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.processor->isModified(); }));
    // The processor already reports the change, but the window learns of it from a timer that can
    // drop to 10 ticks a second. 300 ms covers about three of those.
    pumpMessagesFor (300);
    click (saveButton);
    EXPECT_EQ (popover.title, "Save a new version");
    // The number is counted up rather than added again: a version of "Tape Echo 2" is offered as
    // "Tape Echo 3", not "Tape Echo 2 2".
    EXPECT_EQ (popover.nameEditor.getText(), "Tape Echo 3");
    EXPECT_EQ (popover.hintText(), "A new version in My presets. " + q ("Tape Echo 2") + " stays as it was.");
    press (editor, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (popover.isVisible());
    EXPECT_EQ (presetFiles (session).size(), 1);
}

TEST (EditorPresetsTest, ArrowsAndTheMenuAskBeforeUnsavedWorkIsReplaced)
{
    Session session;
    // Only the order of the two times matters: Alpha is a day newer than Beta, so it is listed
    // first.
    const auto alpha = writePreset (session, "Alpha", juce::Time (2024, 3, 3, 10, 0));
    const auto beta = writePreset (session, "Beta", juce::Time (2024, 3, 2, 10, 0));
    auto& editor = session.openSettled();
    auto& popover = childOfType<Popover> (editor);

    ASSERT_TRUE (playNew (session));
    const auto name = session.processor->effectName();
    pumpMessagesFor (300);

    // Next from an effect without a preset: the first preset, newest first.
    click (*find (editor, "Next preset"));
    ASSERT_TRUE (popover.isVisible());
    EXPECT_EQ (popover.title, q (name) + " isn't saved yet.");
    EXPECT_EQ (popover.message, "Loading " + q ("Alpha") + " replaces it. Save it to My presets first?");
    EXPECT_EQ (popover.cardBounds().getPosition(), juce::Point<int> (150, 54));

    click (popoverButton (popover, "Cancel"));
    EXPECT_FALSE (popover.isVisible());
    pumpMessagesFor (200);
    // Still empty after 200 ms of messages, so Cancel has not started a load that would arrive
    // late.
    EXPECT_EQ (session.processor->presetId(), "");
    EXPECT_EQ (session.processor->effectName(), name);

    click (*find (editor, "Next preset"));
    click (popoverButton (popover, "Load anyway"));
    ASSERT_TRUE (settled (session));
    EXPECT_EQ (session.processor->presetId(), alpha);
    EXPECT_TRUE (presetFiles (session).size() == 2) << "nothing saved";

    // Changed: the question offers a new version, which is saved once and marked saved.
    setKnob (session, 0, 0.9f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.processor->isModified(); }));
    pumpMessagesFor (300);
    click (*find (editor, "Next preset"));
    EXPECT_EQ (popover.title, "Your changes to " + q ("Alpha") + " aren't saved.");
    EXPECT_EQ (popover.message, "Loading " + q ("Beta") + " replaces them. Save them as a new version, " + q ("Alpha 2") + ", first?");
    click (popoverButton (popover, "Save, then load"));
    EXPECT_EQ (editor.shownToast(), "Saved " + q ("Alpha 2") + " to My presets.");
    ASSERT_TRUE (settled (session));
    EXPECT_EQ (session.processor->presetId(), beta);
    // "Alpha 2" sorts before "Alpha" because the full file names are compared, and the space after
    // "Alpha" comes before the dot.
    EXPECT_EQ (presetFiles (session), juce::StringArray ({ "Alpha 2.tonquill", "Alpha.tonquill", "Beta.tonquill" }));

    // From the menu: a saved, unchanged effect is replaced at once; the unchanged current
    // preset chosen again does nothing.
    pumpMessagesFor (300);
    // Turns a preset id into the count that pickFromMenu() takes: the preset at index 0 is item 1.
    // The refresh brings in "Alpha 2", which was saved a moment ago and shifts the items after it.
    // 0 means the id isn't listed.
    const auto itemOf = [&session] (const juce::String& id)
    {
        auto& library = session.processor->library;
        library.refresh();

        for (size_t i = 0; i < library.allPresets.size(); ++i)
            if (library.allPresets[i].id == id)
                return (int) i + 1;

        return 0;
    };

    click (childOfType<NameButton> (editor));
    ASSERT_TRUE (pickFromMenu (itemOf (alpha)));
    ASSERT_TRUE (settled (session));
    EXPECT_EQ (session.processor->presetId(), alpha);
    EXPECT_FALSE (popover.isVisible());

    pumpMessagesFor (300);
    click (childOfType<NameButton> (editor));
    ASSERT_TRUE (pickFromMenu (itemOf (alpha)));
    // Kept short on purpose: a rebuild would have to show as Building here, while a long wait
    // could let it finish and look like Ready again.
    pumpMessagesFor (50);
    EXPECT_EQ (session.processor->status().state, BuildState::Ready) << "not built again";
    EXPECT_FALSE (popover.isVisible());
}

TEST (EditorPresetsTest, ADamagedPresetSaysSoAndAFailedLoadAfterASaveLeavesTheEffectSaved)
{
    Session session;
    const auto hollow = session.folders.presets().getChildFile ("Hollow.tonquill");
    // Valid JSON with a name but no source, so the preset can be listed and the failure comes only
    // when it is loaded.
    hollow.replaceWithText ("{\"schemaVersion\": 2, \"name\": \"Hollow\"}");
    // Older than the copy that the test saves later. The list then has the copy first and Hollow
    // right after it, so "Next preset" from the saved effect reaches Hollow again.
    hollow.setLastModificationTime (juce::Time (2024, 1, 1, 0, 0));
    auto& editor = session.openSettled();
    auto& popover = childOfType<Popover> (editor);

    // No effect: the arrow loads the first preset at once, and it holds no effect.
    click (*find (editor, "Next preset"));
    EXPECT_FALSE (popover.isVisible());
    EXPECT_EQ (editor.shownToast(), "This preset doesn't contain an effect.");

    ASSERT_TRUE (playNew (session));
    const auto name = session.processor->effectName();
    pumpMessagesFor (300);
    click (*find (editor, "Next preset"));
    ASSERT_TRUE (popover.isVisible());
    click (popoverButton (popover, "Save, then load"));
    EXPECT_EQ (editor.shownToast(), "Saved " + q (name) + " to My presets. This preset doesn't contain an effect.");
    EXPECT_FALSE (session.processor->hasUnsavedEffect()) << "marked saved before the load";
    EXPECT_EQ (session.processor->presetId(), "user:" + name + ".tonquill");

    // Trying again asks nothing and saves no second copy.
    pumpMessagesFor (300);
    click (*find (editor, "Next preset"));
    EXPECT_FALSE (popover.isVisible());
    EXPECT_EQ (editor.shownToast(), "This preset doesn't contain an effect.");
    // Sorted by the same rule as presetFiles(), because the effect's name is known only at run
    // time and could fall on either side of "Hollow".
    auto expected = strings ({ "Hollow.tonquill", name + ".tonquill" });
    expected.sort (true);
    EXPECT_EQ (presetFiles (session), expected);
}

TEST (EditorPresetsTest, SettingsAndThemeChoicesAreStoredAndFollowedByEveryWindow)
{
    Session first;
    // Made before the look changes, its window opens later.
    Session late;
    Session second;
    auto& a = first.openSettled();
    auto& b = second.open (0, 100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! b.isOpening(); }, 8000.0));
    const auto settingsFile = PresetLibrary::settingsFolder().getChildFile ("settings.json");

    // Half sharpness (the eighth item after the four looks' and the background's), then 15 fps.
    click (*find (a, "Settings"));
    ASSERT_TRUE (pickFromMenu (8));
    click (*find (a, "Settings"));
    ASSERT_TRUE (pickFromMenu (12));

    auto stored = juce::JSON::parse (settingsFile);
    // 0.5 has an exact binary form, so it comes back from the JSON text unchanged and can be
    // compared with plain equality.
    EXPECT_EQ ((double) stored["drawing"]["resolution"], 0.5);
    EXPECT_EQ ((int) stored["drawing"]["fps"], 15);
    EXPECT_EQ (a.drawingFollowed().fps, 15);
    // The window that made the choice has it at once, but the other one notices on its own timer
    // and gets up to a second.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return b.drawingFollowed().fps == 15; }, 1000.0));
    EXPECT_EQ (b.drawingFollowed().resolution, 0.5f);

    // Droplet from the theme chip: stored, followed, and its menus are dark in the window's look.
    click (childOfType<ThemeChip> (a));
    ASSERT_TRUE (pickFromMenu (2));
    EXPECT_EQ (juce::JSON::parse (settingsFile)["look"].toString(), "droplet");
    EXPECT_EQ (a.lookApplied(), Theme::Look::Droplet);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return b.lookApplied() == Theme::Look::Droplet; }, 1000.0));

    // The casts give the three pointers one type, which the braced list needs before the loop can
    // deduce what it holds.
    for (auto* opener : { find (a, "Settings"), static_cast<juce::Component*> (&childOfType<NameButton> (a)),
                          static_cast<juce::Component*> (&childOfType<ThemeChip> (a)) })
    {
        click (*opener);
        ASSERT_TRUE (pumpMessagesUntil ([] { return openMenuWindow() != nullptr; }, 2000.0));
        auto* menu = openMenuWindow();
        // Compares addresses: the menu must use the very look-and-feel object of its window, not
        // an equal one.
        EXPECT_EQ (&menu->getLookAndFeel(), &a.getLookAndFeel());
        // At scale 1 a pixel of the picture is one unit of the menu, so the pixel read below lies
        // three units in from the menu's top left corner and shows its background colour.
        const auto shot = menu->createComponentSnapshot ({ 0, 0, 8, 8 }, true, 1.0f);
        EXPECT_EQ (shot.getPixelAt (3, 3), juce::Colour (0xFF17151F));
        juce::PopupMenu::dismissAllActiveMenus();
        // Dismissing takes effect later. Without the wait, the next round could find this menu
        // still open and test it in place of its own.
        pumpMessagesUntil ([] { return openMenuWindow() == nullptr; }, 2000.0);
    }

    // A window of an instance made before the change does not bring the old look back.
    setCurrentTheme (Theme::Look::Disc);
    // With both windows closed, neither can pass its look on. The shared theme was just set to
    // Disc and this instance was made before Droplet was chosen, so Droplet must come from what is
    // stored when the window opens.
    first.close();
    second.close();
    auto& c = late.open (0, 50);
    EXPECT_EQ (c.lookApplied(), Theme::Look::Droplet);
    EXPECT_EQ (currentTheme().look, Theme::Look::Droplet);

    // The theme and the drawing settings are shared between sessions, so they are put back for the
    // tests that follow.
    setCurrentTheme (Theme::Look::Disc);
    setCurrentDrawing ({});
}

namespace
{
/** Alpha plays with its knobs moved since it was loaded; Beta and Gamma are listed after it. */
struct ExplorerVisit
{
    // The files are written before the window opens. Alpha and Beta have the same source and
    // differ by name and id only, while Gamma has a source of its own, so auditioning Gamma also
    // changes activeSource(). The two pointers belong to the open window and must not be used
    // after session.close().
    ExplorerVisit()
    {
        alpha = writePreset (session, "Alpha", juce::Time (2024, 3, 3, 10, 0));
        beta = writePreset (session, "Beta", juce::Time (2024, 3, 2, 10, 0));
        gamma = writePreset (session, "Gamma", juce::Time (2024, 3, 1, 10, 0), "process = _, _;");
        editor = &session.openSettled();
        explorer = &childOfType<PresetExplorer> (*editor);
    }

    bool playAlphaChanged()
    {
        if (! play (session, alpha))
            return false;

        // The file has 0.25 and 1.0 for these two knobs. Moving them to 0.8 and 0.0 lets
        // alphaIsBack() tell the effect as it was played from a fresh load of the same preset.
        setKnob (session, 0, 0.8f);
        setKnob (session, 2, 0.0f);
        knobs = session.processor->knobPositions();
        return pumpMessagesUntil ([this] { return session.processor->isModified(); });
    }

    void open()
    {
        pumpMessagesFor (300);
        click (*find (*editor, "Presets"));
    }

    /** A click on a row: the explorer asks the window to play it. */
    bool audition (const juce::String& id)
    {
        // The second argument asks for the preset to be played as well as selected.
        explorer->select (id, true);
        return settled (session) && session.processor->presetId() == id;
    }

    /** The effect taken at opening is back: Alpha's source, identity and moved knobs. */
    bool alphaIsBack()
    {
        // Waits for the id first, because settled() returns true straight away while the effect is
        // still on its way back. Id and source alone would also fit a plain reload of Alpha. The
        // knob positions and the modified mark rule that out.
        return pumpMessagesUntil ([this] { return session.processor->presetId() == alpha; }) && settled (session)
               && session.processor->activeSource() == juce::String (effects::threeControls)
               && session.processor->knobPositions() == knobs && session.processor->isModified();
    }

    Session session;
    juce::String alpha, beta, gamma;
    TonquillEditor* editor = nullptr;
    PresetExplorer* explorer = nullptr;
    TonquillProcessor::Knobs knobs {};
};
} // namespace

TEST (EditorPresetsTest, LeavingTheExplorerOrTheWindowWithoutAChoicePutsTheEffectBack)
{
    ExplorerVisit visit;
    ASSERT_TRUE (visit.playAlphaChanged());

    // Cancel.
    visit.open();
    ASSERT_TRUE (visit.explorer->isVisible());
    ASSERT_TRUE (visit.audition (visit.beta));
    click (visit.explorer->cancelButton);
    EXPECT_FALSE (visit.explorer->isVisible());
    EXPECT_TRUE (visit.alphaIsBack());

    // Clicking the preset that played at opening brings back exactly that effect.
    visit.open();
    ASSERT_TRUE (visit.audition (visit.gamma));
    visit.explorer->select (visit.alpha, true);
    EXPECT_TRUE (visit.alphaIsBack());
    click (visit.explorer->closeButton);
    pumpMessagesFor (100);
    EXPECT_EQ (visit.session.processor->status().state, BuildState::Ready) << "nothing auditioned: nothing rebuilt";

    // Closing the window.
    visit.open();
    ASSERT_TRUE (visit.audition (visit.beta));
    visit.session.close();
    // The window and the explorer are gone by now. alphaIsBack() may still be called because it
    // reads only the processor, which outlives the window.
    EXPECT_TRUE (visit.alphaIsBack());
}

TEST (EditorPresetsTest, LoadingFromTheExplorerSavesFirstWhenAskedAndSaysWhatHappened)
{
    ExplorerVisit visit;
    ASSERT_TRUE (playNew (visit.session));
    const auto name = visit.session.processor->effectName();

    visit.open();
    ASSERT_TRUE (visit.audition (visit.beta));
    click (visit.explorer->loadButton);
    ASSERT_TRUE (visit.explorer->askUnsaved) << "the explorer asks first";
    EXPECT_EQ (visit.explorer->loadButton.getButtonText(), "Save it, then load");
    EXPECT_TRUE (visit.explorer->isVisible());

    // The same button now answers the question, so this second click saves and loads. The effect
    // saved is the one from the opening, although Beta is the one playing.
    click (visit.explorer->loadButton);
    EXPECT_FALSE (visit.explorer->isVisible());
    EXPECT_EQ (visit.editor->shownToast(), "Saved " + q (name) + " to My presets, then loaded " + q ("Beta") + ".");
    EXPECT_TRUE (presetFiles (visit.session).contains (name + ".tonquill"));
    ASSERT_TRUE (settled (visit.session));
    EXPECT_EQ (visit.session.processor->presetId(), visit.beta);
}

TEST (EditorPresetsTest, AfterALoadFromTheExplorerTheArrowsWalkItsList)
{
    ExplorerVisit visit;
    auto& editor = *visit.editor;
    auto& next = *find (editor, "Next preset");
    auto& previous = *find (editor, "Previous preset");
    // Reads the id on each call, so the waits below see it change.
    const auto presetId = [&visit] { return visit.session.processor->presetId(); };

    visit.open();
    visit.explorer->setFilter ("mine");
    ASSERT_TRUE (visit.audition (visit.gamma));
    click (visit.explorer->loadButton);
    EXPECT_EQ (editor.shownToast(), "Loaded " + q ("Gamma") + ".");
    EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (next).getTooltip(), "Next preset in My presets");

    // Gamma is the last of My presets: next wraps to the first, previous back again.
    pumpMessagesFor (300);
    click (next);
    // The id is awaited before the build: a settled() that ran too early would pass on the preset
    // that is still playing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presetId() == visit.alpha; }) && settled (visit.session));
    click (previous);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presetId() == visit.gamma; }) && settled (visit.session));

    // A filter that leaves one preset: the arrows walk all presets.
    visit.open();
    visit.explorer->setSearch ("Beta");
    ASSERT_EQ (visit.explorer->visibleIds(), strings ({ visit.beta }));
    ASSERT_TRUE (visit.audition (visit.beta));
    click (visit.explorer->loadButton);
    pumpMessagesFor (300);
    click (previous);
    // In the list of all presets Alpha comes just before Beta. Had the arrows kept to the filtered
    // list, "Previous preset" would have had only Beta to go to.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presetId() == visit.alpha; }));
    settled (visit.session);
}

TEST (EditorPresetsTest, RenamingOrDeletingTheLivePresetKeepsTheSound)
{
    ExplorerVisit visit;
    auto& processor = *visit.session.processor;
    auto& explorer = *visit.explorer;
    ASSERT_TRUE (play (visit.session, visit.alpha));

    visit.open();
    ASSERT_EQ (explorer.selectedId, visit.alpha);

    explorer.beginRename();
    explorer.nameEditor.setText ("Alpha Prime", false);
    explorer.confirmRename();
    // The id holds the file name, so a rename changes it. The processor, the selection and the
    // state kept from the opening must all move to the new id, or they would point to a file that
    // no longer exists.
    const juce::String renamed = "user:Alpha Prime.tonquill";
    EXPECT_EQ (processor.presetId(), renamed);
    EXPECT_EQ (processor.effectName(), "Alpha Prime");
    EXPECT_EQ (explorer.selectedId, renamed);
    EXPECT_EQ (explorer.start.currentId, renamed);
    EXPECT_TRUE (explorer.footerText.contains (q ("Alpha Prime"))) << explorer.footerText;
    EXPECT_EQ (processor.status().state, BuildState::Ready) << "not rebuilt";

    explorer.beginDelete();
    explorer.confirmDelete();
    EXPECT_FALSE (presetFiles (visit.session).contains ("Alpha Prime.tonquill"));
    EXPECT_EQ (visit.editor->shownToast(), "Deleted " + q ("Alpha Prime") + ".");
    // The sound outlives its file. Without an id it counts as unsaved work again, so leaving it
    // will bring up the question.
    EXPECT_EQ (processor.presetId(), "");
    EXPECT_TRUE (processor.hasUnsavedEffect());
    EXPECT_EQ (processor.activeSource(), juce::String (effects::threeControls));
    EXPECT_EQ (processor.status().state, BuildState::Ready) << "still playing";
    EXPECT_TRUE (explorer.start.hasUnsavedEffect);

    // A preset only auditioned and then deleted: the effect from the opening comes back.
    ASSERT_TRUE (visit.audition (visit.gamma));
    explorer.setSelected (visit.gamma);
    explorer.beginDelete();
    explorer.confirmDelete();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.activeSource() == juce::String (effects::threeControls); }));
    ASSERT_TRUE (settled (visit.session));
    // The effect is restored from what was kept at the opening, since its file has been deleted.
    // The new name survives for the same reason, while the preset id stays empty.
    EXPECT_EQ (processor.effectName(), "Alpha Prime");
    EXPECT_EQ (processor.presetId(), "");
    EXPECT_TRUE (processor.hasUnsavedEffect());

    click (explorer.cancelButton);
    pumpMessagesFor (100);
    EXPECT_EQ (processor.status().state, BuildState::Ready) << "nothing to put back";
}

TEST (EditorPresetsTest, PresetsWaitForAReplyThatIsStillBuilding)
{
    Session session;
    const auto alpha = writePreset (session, "Alpha", juce::Time (2024, 3, 3, 10, 0));
    auto& editor = session.openSettled();
    // A reverb that takes long enough to build for the clicks below to fall within the build. With
    // a quick effect the state could already be Ready.
    const juce::String slow = "import(\"stdfaust.lib\");\n"
                              "process = re.zita_rev1_stereo(0, 200, 6000, 3, 4, 48000) : par(i, 2, *(0.5));";

    editor.finishAnimations();
    click (*find (editor, "Describe the effect"));
    type (editor, "a big hall");
    click (*find (editor, "Action"));
    // The reply goes on the fake clipboard only after the Action click has copied the request,
    // since the copy would otherwise overwrite it.
    session.fake->set (replyWith (slow));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.actionLabel() == "Build reply"; }));
    click (*find (editor, "Action"));
    ASSERT_EQ (session.processor->status().state, BuildState::Building);

    click (*find (editor, "Next preset"));
    EXPECT_EQ (editor.shownToast(), presetflow::replyBuildingToast());
    click (*find (editor, "Presets"));
    EXPECT_FALSE (childOfType<PresetExplorer> (editor).isVisible());

    ASSERT_TRUE (settled (session));
    EXPECT_EQ (session.processor->activeSource().trim(), slow) << "the reply went live";
    EXPECT_EQ (session.processor->presetId(), "");
}

TEST (EditorPresetsTest, AReplyReadWhileTheExplorerOpensIsLeftOnTheClipboard)
{
    Session session;
    writePreset (session, "Alpha", juce::Time (2024, 3, 3, 10, 0));
    auto& editor = session.openSettled();
    editor.finishAnimations();
    click (*find (editor, "Describe the effect"));
    type (editor, "a small room");
    click (*find (editor, "Action"));
    session.fake->set (replyWith (effects::threeControls));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.actionLabel() == "Build reply"; }));

    // The read comes back only once the explorer is open: leaving it would undo that build.
    session.fake->held = true;
    // The clipboard is already held, so this click starts a read that can't finish until the
    // explorer is open.
    click (*find (editor, "Action"));
    click (*find (editor, "Presets"));
    ASSERT_TRUE (childOfType<PresetExplorer> (editor).isVisible());
    session.fake->held = false;
    pumpMessagesFor (300);
    // Idle rather than Ready: no build was started, so the late reply was dropped and not merely
    // delayed.
    EXPECT_EQ (session.processor->status().state, BuildState::Idle);

    click (childOfType<PresetExplorer> (editor).cancelButton);
    ASSERT_FALSE (childOfType<PresetExplorer> (editor).isVisible());
    EXPECT_EQ (editor.actionLabel(), "Build reply");
    click (*find (editor, "Action"));
    ASSERT_TRUE (settled (session));
    EXPECT_EQ (session.processor->activeSource().trim(), juce::String (effects::threeControls).trim());
}

TEST (EditorPresetsTest, SettingsThatCantBeWrittenAreToastedOnce)
{
    Session session;
    auto& editor = session.openSettled();
    editor.finishAnimations();
    const auto settingsFile = PresetLibrary::settingsFolder().getChildFile ("settings.json");
    // A folder with the name of the settings file makes each attempt to write that file fail. The
    // file has to go first, because the two can't share a name.
    ASSERT_TRUE (settingsFile.deleteFile() && settingsFile.createDirectory());
    const juce::String said ("Your settings couldn't be saved, so this change lasts only until Tonquill closes.");

    click (childOfType<ThemeChip> (editor));
    ASSERT_TRUE (pickFromMenu (2));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.shownToast().isNotEmpty(); }, 2000.0));
    EXPECT_EQ (editor.shownToast(), said);
    EXPECT_EQ (editor.lookApplied(), Theme::Look::Droplet) << "the choice holds for now";

    // The first message must be gone before the second choice, or the empty text expected at the
    // end could not show that no new one came.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.shownToast().isEmpty(); }, 5000.0));
    click (childOfType<ThemeChip> (editor));
    // Another item than before, so the look really changes and there is something new to store.
    ASSERT_TRUE (pickFromMenu (3));
    pumpMessagesFor (500);
    EXPECT_EQ (editor.shownToast(), "") << "said once";

    // Clears the folder out of the way, so that settings can be written again.
    ASSERT_TRUE (settingsFile.deleteRecursively());
}
