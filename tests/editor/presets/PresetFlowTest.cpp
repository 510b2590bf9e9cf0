/*
 * Checks the wording and decisions around saving, loading, deleting and stepping through presets.
 * The functions in presetflow get what they need as arguments and return a text or a result, so
 * most tests are tables or direct comparisons. Tests that need real presets use the fixture, which
 * writes example files and then builds a library from them; the others run without it.
 */
#include "PresetFolders.h"
#include "presets/PresetFlow.h"

#include <gtest/gtest.h>

namespace
{
using presetflow::LoadRequest;

// The curly quotes are not ASCII, so they are read as UTF-8 once here and q() puts them around
// names in the expected texts.
const juce::String lq = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c"));
const juce::String rq = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));

juce::String q (const juce::String& s)
{
    return lq + s + rq;
}

// Holds a preset folder with example files and a library that has read them.
class PresetFlowTest : public testing::Test
{
protected:
    // The files have to exist before the library is created, which is why the library sits behind
    // a pointer and is made here, not in the member list.
    PresetFlowTest()
    {
        folders.writeExamples();
        library = std::make_unique<PresetLibrary>();
    }

    // Declared before the library, so it is destroyed after it and the folder outlives its reader.
    PresetFolders folders;
    std::unique_ptr<PresetLibrary> library;
};

// With the first flag false, the second chooses between a first save and a copy; with both set,
// the title offers a new version.
TEST (PresetFlowTexts, SaveTitlesFollowWhetherTheEffectIsNewChangedOrAPreset)
{
    EXPECT_EQ (presetflow::saveTitle (false, false), "Save preset");
    EXPECT_EQ (presetflow::saveTitle (false, true), "Save a copy");
    EXPECT_EQ (presetflow::saveTitle (true, true), "Save a new version");
}

// The hint compares the typed name with the one the library would really use. A taken name is
// reported first, then a tidied one, and otherwise a plain confirmation is shown.
TEST_F (PresetFlowTest, TheSaveHintTellsATakenNameFromOneTheLibraryOnlyTidies)
{
    const juce::String longName = juce::String::repeatedString ("a", 100);

    // Tidying trims the ends, reduces inner runs of spaces to one and cuts the name to 80
    // characters. Trimming alone isn't mentioned to the user, but the other two are. A taken name
    // outranks the version text: "night drive" is marked as modified and still gets the taken
    // hint, in the case it was typed.
    const struct
    {
        juce::String typed;
        bool modified;
        juce::String hint;
    } cases[] = {
        { "", false, "Type a name." },
        { "   ", true, "Type a name." },
        { "Fresh Idea", false, "Saves to My presets." },
        { "  Fresh Idea  ", false, "Saves to My presets." },
        { "Fresh Idea", true, "A new version in My presets. " + q ("Tape Echo") + " stays as it was." },
        // Taken, also by a different case or after tidying.
        { "Tape Echo", false, q ("Tape Echo") + " is already taken, so this saves as " + q ("Tape Echo 2") + "." },
        { "night drive", true, q ("night drive") + " is already taken, so this saves as " + q ("night drive 2") + "." },
        { "Night   Drive", false, q ("Night Drive") + " is already taken, so this saves as " + q ("Night Drive 2") + "." },
        // Only tidied: nothing is taken.
        { "Fresh   Idea", false, "Saves to My presets as " + q ("Fresh Idea") + "." },
        { longName, false, "Saves to My presets as " + q (longName.substring (0, 80)) + "." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetflow::saveHint (c.typed, *library, c.modified, "Tape Echo"), c.hint) << c.typed;
}

// The first flag tells a changed preset from an effect that was never saved. The second form is
// also given a version name, but its text doesn't use it.
TEST (PresetFlowTexts, TheUnsavedQuestionNamesTheEffectThePresetAndTheVersion)
{
    const auto changed = presetflow::unsavedQuestion (true, "Tape Echo", "Small Room", "Tape Echo 2");
    EXPECT_EQ (changed.title, "Your changes to " + q ("Tape Echo") + " aren't saved.");
    EXPECT_EQ (changed.message, "Loading " + q ("Small Room") + " replaces them. Save them as a new version, "
                                    + q ("Tape Echo 2") + ", first?");

    const auto fresh = presetflow::unsavedQuestion (false, "Velvet Fog", "Small Room", "Velvet Fog 2");
    EXPECT_EQ (fresh.title, q ("Velvet Fog") + " isn't saved yet.");
    EXPECT_EQ (fresh.message, "Loading " + q ("Small Room") + " replaces it. Save it to My presets first?");
}

TEST (PresetFlowTexts, ToastsSayWhatHappened)
{
    EXPECT_EQ (presetflow::savedToast ("Dub 2"), "Saved " + q ("Dub 2") + " to My presets.");
    EXPECT_EQ (presetflow::loadedToast ("Small Room"), "Loaded " + q ("Small Room") + ".");
    EXPECT_EQ (presetflow::savedThenLoadedToast ("Dub 2", "Small Room"),
               "Saved " + q ("Dub 2") + " to My presets, then loaded " + q ("Small Room") + ".");
    // The flag says whether the file went to the Trash, so the text doesn't promise a way back
    // when it was deleted outright.
    EXPECT_EQ (presetflow::deletedToast ("Dub", true), "Moved " + q ("Dub") + " to the Trash.");
    EXPECT_EQ (presetflow::deletedToast ("Dub", false), "Deleted " + q ("Dub") + ".");
}

TEST (PresetFlowRules, ALoadRequestDoesNothingAsksOrLoads)
{
    // Unsaved work leads to a question even when the same preset is asked for again, because
    // loading would replace the changes. Asking for the live preset unchanged does nothing, and an
    // empty current id without unsaved work loads at once.
    const struct
    {
        const char* id;
        const char* current;
        bool modified;
        bool unsaved;
        LoadRequest expected;
    } cases[] = {
        { "factory:tape_echo", "factory:tape_echo", false, false, LoadRequest::nothing },
        { "factory:tape_echo", "factory:tape_echo", true, true, LoadRequest::ask },
        { "factory:small_room", "factory:tape_echo", false, false, LoadRequest::load },
        { "factory:small_room", "factory:tape_echo", true, true, LoadRequest::ask },
        { "factory:small_room", "", false, true, LoadRequest::ask },
        { "factory:small_room", "", false, false, LoadRequest::load },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetflow::loadRequest (c.id, c.current, c.modified, c.unsaved), c.expected) << c.id << " " << c.current;
}

TEST (PresetFlowRules, OnlyABuildFromAPastedReplyIsWaitedFor)
{
    using State = ProcessorRecords::BuildState;
    // Both conditions are needed: a build in progress, and one that came from a pasted reply.
    EXPECT_TRUE (presetflow::replyBuilding (State::Building, true));
    EXPECT_FALSE (presetflow::replyBuilding (State::Building, false));
    EXPECT_FALSE (presetflow::replyBuilding (State::Ready, true));
}

// Stepping has two parts: stepOrder() chooses the list to walk, and stepTarget() moves within it
// and wraps at both ends.
TEST_F (PresetFlowTest, StepsWrapAroundTheExplorersListAndFallBackToEveryPreset)
{
    const juce::String night = "user:Night Drive.tonquill";
    const juce::String basement = "user:Basement Kit.tonquill";
    const juce::StringArray browse { "factory:tape_echo", basement, "factory:small_room" };

    const auto order = presetflow::stepOrder (browse, *library, basement);
    EXPECT_EQ (order, browse);
    // The last of three entries is index 2, so one step on gives 3, which wraps to 0.
    EXPECT_EQ (presetflow::stepTarget (order, "factory:small_room", 1), "factory:tape_echo");
    EXPECT_EQ (presetflow::stepTarget (order, "factory:tape_echo", -1), "factory:small_room");
    EXPECT_EQ (presetflow::stepTarget (order, basement, 1), "factory:small_room");

    // All presets, user presets first, when the current preset is not in the list.
    const auto all = presetflow::stepOrder (browse, *library, "factory:dub_spiral");
    ASSERT_EQ (all.size(), (int) library->allPresets.size());
    EXPECT_EQ (all[0], night);
    EXPECT_EQ (presetflow::stepTarget (all, "", 1), night);
    // An unknown id needs care when stepping back. Treating it as index -1 and wrapping -2 would
    // land on the second-last preset, but the last one is expected.
    EXPECT_EQ (presetflow::stepTarget (all, "", -1), library->allPresets.back().id);
    EXPECT_EQ (presetflow::stepTarget (all, library->allPresets.back().id, 1), night);

    // A list left with one preset (the others were deleted) walks all presets.
    folders.presets().getChildFile ("Night Drive.tonquill").deleteFile();
    // The library keeps its list until it is refreshed, so without this the deleted preset would
    // still count.
    library->refresh();
    // Only Basement Kit is left of the two, and a list of one would make every step return to the
    // same preset.
    EXPECT_EQ (presetflow::stepOrder ({ night, basement }, *library, basement).size(), (int) library->allPresets.size());

    // An empty list gives an empty id. It has to be handled before wrapping, as a remainder by a
    // size of zero is undefined.
    EXPECT_EQ (presetflow::stepTarget ({}, "x", 1), "");
}

TEST_F (PresetFlowTest, AListedPresetGoesLiveUnderItsOwnIdentity)
{
    const auto* preset = library->find ("user:Night Drive.tonquill");
    // Stops here if the example is missing, since the pointer is dereferenced next.
    ASSERT_NE (preset, nullptr);

    const auto identity = presetflow::identityFor (*preset);
    EXPECT_EQ (identity.name, "Night Drive");
    EXPECT_EQ (identity.presetId, "user:Night Drive.tonquill");
    EXPECT_EQ (identity.category, "Echo");
    EXPECT_EQ (identity.uses, juce::StringArray ({ "Vocals", "Synths" }));
    EXPECT_EQ (identity.history, "dark tape echo that follows the tempo");
    // The preset already exists as a file, so making it live must not count as unsaved work and
    // bring up the question on the next load.
    EXPECT_FALSE (identity.unsaved);
    EXPECT_TRUE (identity.baseSource.isEmpty());
}
} // namespace
