/*
 * Checks the rules that follow an explorer visit: what was live at opening, what a load must do,
 * and how saving, renaming or deleting a preset changes the records. Two plain values carry the
 * state. The Snapshot holds the effect taken at opening, and the Start describes it to the
 * explorer. The functions that save, rename or delete change both in place, so each test builds
 * its own pair and then reads the fields, without a window or a library.
 */
#include "presets/ExplorerVisit.h"

#include <gtest/gtest.h>

namespace
{
using LoadMode = PresetExplorer::LoadMode;
using visit::LoadStep;

// Builds an effect with fixed source and knobs. An empty preset id marks it unsaved, so callers
// choose saved or unsaved through the id alone.
visit::Snapshot snapshotOf (const juce::String& presetId, const juce::String& name)
{
    visit::Snapshot s;
    s.hasEffect = true;
    s.source = "process = _, _;";
    s.knobs = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };
    s.identity.name = name;
    s.identity.presetId = presetId;
    s.identity.unsaved = presetId.isEmpty();
    return s;
}

TEST (ExplorerVisitTest, TheRecordAtOpeningDescribesTheLiveEffect)
{
    const auto changed = visit::startAtOpen (true, "Tape Echo", "factory:tape_echo", true, true, "Tape Echo 2");
    EXPECT_EQ (changed.currentId, "factory:tape_echo");
    // The asterisk is added to the shown name only; the version name stays a separate string
    // without it.
    EXPECT_EQ (changed.currentName, "Tape Echo*");
    EXPECT_TRUE (changed.hasEffect && changed.hasUnsavedEffect && changed.changed);
    EXPECT_EQ (changed.versionName, "Tape Echo 2");

    const auto none = visit::startAtOpen (false, "", "", false, false, "Untitled");
    // With no effect the empty name is replaced by a text fit to show.
    EXPECT_EQ (none.currentName, "No effect yet");
    EXPECT_FALSE (none.hasEffect || none.hasUnsavedEffect || none.changed);

    // Later records follow the effect taken at opening.
    auto snapshot = snapshotOf ("user:Dub.tonquill", "Dub");
    auto start = visit::explorerStart (changed, snapshot);
    EXPECT_EQ (start.currentId, "user:Dub.tonquill");
    snapshot.hasEffect = false;
    start = visit::explorerStart (changed, snapshot);
    // Without an effect in the snapshot the id is emptied, while the name still comes from the
    // record passed in.
    EXPECT_EQ (start.currentId, "");
    EXPECT_FALSE (start.hasEffect);
    EXPECT_EQ (start.currentName, "Tape Echo*");
}

TEST (ExplorerVisitTest, ALoadClosesOnlyAsksOrLoads)
{
    const auto echo = snapshotOf ("factory:tape_echo", "Tape Echo");
    const auto fresh = snapshotOf ("", "Velvet Fog");
    visit::Start saved, unsaved;
    unsaved.hasUnsavedEffect = true;

    // The modes stand for the answer to the unsaved-changes question: plain Load has none yet, the
    // other two settle it. So small_room over an unsaved effect asks with Load but loads with the
    // others. Choosing the preset already taken at opening only closes, unless something was
    // auditioned since; then it has to be loaded again.
    const struct
    {
        bool auditioned;
        const visit::Snapshot& snapshot;
        const char* selected;
        LoadMode mode;
        // Held by reference, like the snapshot, so both records must outlive the table.
        const visit::Start& start;
        LoadStep expected;
    } cases[] = {
        { false, echo, "factory:tape_echo", LoadMode::Load, unsaved, LoadStep::closeOnly },
        { true, echo, "factory:tape_echo", LoadMode::Load, saved, LoadStep::load },
        { false, echo, "factory:small_room", LoadMode::Load, saved, LoadStep::load },
        { false, echo, "factory:small_room", LoadMode::Load, unsaved, LoadStep::ask },
        { true, echo, "factory:small_room", LoadMode::SaveThenLoad, unsaved, LoadStep::load },
        { false, echo, "factory:small_room", LoadMode::LoadWithoutSaving, unsaved, LoadStep::load },
        // An effect without a preset is never "the selection".
        { false, fresh, "", LoadMode::Load, unsaved, LoadStep::ask },
    };

    for (const auto& c : cases)
        EXPECT_EQ (visit::loadStep (c.auditioned, c.snapshot, c.selected, c.mode, c.start), c.expected)
            << c.selected << " auditioned " << c.auditioned << " mode " << (int) c.mode;
}

TEST (ExplorerVisitTest, SavingTheEffectFirstMakesItASavedPreset)
{
    auto snapshot = snapshotOf ("", "Velvet Fog");
    auto start = visit::startAtOpen (true, "Velvet Fog", "", false, true, "Velvet Fog");

    // Saving gives the snapshot the new preset id and makes its present source and knobs the base
    // that later changes are measured against.
    visit::savedFirst (snapshot, start, "user:Velvet Fog.tonquill", "Velvet Fog", "Velvet Fog 2");

    EXPECT_EQ (snapshot.identity.presetId, "user:Velvet Fog.tonquill");
    EXPECT_FALSE (snapshot.identity.unsaved);
    EXPECT_EQ (snapshot.identity.baseSource, snapshot.source);
    EXPECT_EQ (snapshot.identity.baseKnobs, snapshot.knobs);
    EXPECT_FALSE (start.hasUnsavedEffect);
    EXPECT_EQ (visit::explorerStart (start, snapshot).currentId, "user:Velvet Fog.tonquill");

    // A second load does not ask again.
    EXPECT_EQ (visit::loadStep (false, snapshot, "factory:small_room", LoadMode::Load, start), LoadStep::load);
}

TEST (ExplorerVisitTest, RenamingThePresetPlayedAtOpeningRenamesTheEffectTakenThen)
{
    auto snapshot = snapshotOf ("user:Dub.tonquill", "Dub");
    auto start = visit::startAtOpen (true, "Dub", "user:Dub.tonquill", true, true, "Dub 2");

    // Neither record has this id, so the rename must leave both alone.
    visit::renamed (snapshot, start, "user:Other.tonquill", "user:New.tonquill", "New", "New 2");
    EXPECT_EQ (snapshot.identity.name, "Dub");

    // Now the id matches: the snapshot takes the new id and name, and the shown name is rebuilt
    // with its asterisk, because the effect still differs from its preset.
    visit::renamed (snapshot, start, "user:Dub.tonquill", "user:Deep Dub.tonquill", "Deep Dub", "Deep Dub 2");
    EXPECT_EQ (snapshot.identity.presetId, "user:Deep Dub.tonquill");
    EXPECT_EQ (snapshot.identity.name, "Deep Dub");
    EXPECT_EQ (start.currentName, "Deep Dub*");
    EXPECT_EQ (start.versionName, "Deep Dub 2");
}

TEST (ExplorerVisitTest, DeletingAPresetKeepsOrPutsBackTheEffect)
{
    const juce::String dub = "user:Dub.tonquill";

    // The deleted preset is Dub in every case. Restore is expected only when Dub is live through
    // an audition, for then the opening effect must come back. The snapshot loses its id whenever
    // it came from Dub, even while another preset plays.
    const struct
    {
        const char* what;
        juce::String snapshotId;
        juce::String liveId;
        bool auditioned;
        bool restore;
        bool presetDeleted;
        bool snapshotLosesId;
    } cases[] = {
        { "the preset played at opening, still live", dub, dub, false, false, true, true },
        { "a preset only auditioned", "factory:tape_echo", dub, true, true, false, false },
        { "the opening preset while another plays", dub, "factory:small_room", true, false, false, true },
        { "a preset nobody plays", "factory:tape_echo", "factory:small_room", false, false, false, false },
    };

    for (const auto& c : cases)
    {
        auto snapshot = snapshotOf (c.snapshotId, "Dub");
        auto start = visit::startAtOpen (true, "Dub", c.snapshotId, true, true, "Dub 2");

        const auto outcome = visit::deleted (snapshot, start, dub, c.liveId, c.auditioned);

        EXPECT_EQ (outcome.restore, c.restore) << c.what;
        EXPECT_EQ (outcome.presetDeleted, c.presetDeleted) << c.what;
        EXPECT_EQ (snapshot.identity.presetId.isEmpty(), c.snapshotLosesId) << c.what;

        // The effect outlives its preset and so counts as unsaved. With no preset left to differ
        // from, it isn't "changed" either, and "Dub*" becomes "Dub".
        if (c.snapshotLosesId)
        {
            EXPECT_TRUE (snapshot.identity.unsaved) << c.what;
            EXPECT_TRUE (start.hasUnsavedEffect) << c.what;
            EXPECT_FALSE (start.changed) << c.what;
            EXPECT_EQ (start.currentName, "Dub") << c.what;
        }
    }
}
} // namespace
