/*
 * Keeps two records in step during a visit: the snapshot of the effect taken at opening and the
 * Start record that describes it to the explorer. Saving, renaming or deleting that effect's
 * preset edits both, and explorerStart then merges them into what the explorer is given next. Load
 * and delete decisions come back as plain values for the caller to act on.
 */
#include "presets/ExplorerVisit.h"

namespace visit
{
Start startAtOpen (bool hasEffect, const juce::String& effectName, const juce::String& presetId, bool modified,
                   bool hasUnsavedEffect, const juce::String& versionName)
{
    Start start;
    start.currentId = presetId;
    start.hasEffect = hasEffect;
    start.currentName = hasEffect ? effectName + (modified ? "*" : "") : juce::String ("No effect yet");
    start.hasUnsavedEffect = hasUnsavedEffect;
    start.changed = modified;
    start.versionName = versionName;
    return start;
}

Start explorerStart (const Start& atOpen, const Snapshot& snapshot)
{
    auto start = atOpen;
    // The id comes from the snapshot because savedFirst, renamed and deleted change it there and
    // leave atOpen.currentId as it was.
    start.currentId = snapshot.hasEffect ? snapshot.identity.presetId : juce::String();
    start.hasEffect = snapshot.hasEffect;
    return start;
}

bool isSnapshotPreset (const Snapshot& snapshot, const juce::String& id)
{
    // An empty id never matches, so an effect without a preset is not taken for a match with an
    // empty selection.
    return snapshot.hasEffect && id.isNotEmpty() && snapshot.identity.presetId == id;
}

LoadStep loadStep (bool auditioned, const Snapshot& snapshot, const juce::String& selectedId,
                   PresetExplorer::LoadMode mode, const Start& atOpen)
{
    // Tested before the unsaved question: closing replaces nothing, so there is nothing to ask.
    // Once something was auditioned, even the snapshot's own preset needs a real load.
    if (! auditioned && isSnapshotPreset (snapshot, selectedId))
        return LoadStep::closeOnly;

    // The other two modes already answer the question, so they go straight to load.
    if (mode == PresetExplorer::LoadMode::Load && atOpen.hasUnsavedEffect)
        return LoadStep::ask;

    return LoadStep::load;
}

void savedFirst (Snapshot& snapshot, Start& atOpen, const juce::String& newId, const juce::String& name,
                 const juce::String& versionName)
{
    auto& identity = snapshot.identity;
    identity.presetId = newId;
    identity.name = name;
    identity.unsaved = false;
    identity.baseSource = snapshot.source;
    identity.baseKnobs = snapshot.knobs;
    identity.homeKnobs = snapshot.knobs;

    atOpen.currentName = name;
    atOpen.hasUnsavedEffect = false;
    atOpen.changed = false;
    atOpen.versionName = versionName;
}

void renamed (Snapshot& snapshot, Start& atOpen, const juce::String& oldId, const juce::String& newId,
              const juce::String& finalName, const juce::String& versionName)
{
    if (! isSnapshotPreset (snapshot, oldId))
        return;

    snapshot.identity.presetId = newId;
    snapshot.identity.name = finalName;
    // The snapshot keeps the bare name and only the shown name carries the mark: a changed effect
    // renamed to Pad shows as "Pad*".
    atOpen.currentName = finalName + (atOpen.changed ? "*" : "");
    atOpen.versionName = versionName;
}

DeleteOutcome deleted (Snapshot& snapshot, Start& atOpen, const juce::String& id, const juce::String& livePresetId,
                       bool auditioned)
{
    // Read before the id is cleared below, after which the same test would give false.
    const bool wasSnapshotPreset = isSnapshotPreset (snapshot, id);

    if (wasSnapshotPreset)
    {
        snapshot.identity.presetId.clear();
        snapshot.identity.unsaved = true;
        atOpen.hasUnsavedEffect = true;
        atOpen.changed = false;
        atOpen.currentName = snapshot.identity.name;
    }

    DeleteOutcome outcome;

    if (id.isNotEmpty() && livePresetId == id)
    {
        // With A taken at opening: deleting B while B plays restores A. Deleting A while it plays
        // untouched keeps the sound and reports presetDeleted, but if something was auditioned in
        // between, A is restored from the snapshot. Deleting a preset that isn't live leaves both
        // flags false.
        outcome.restore = ! wasSnapshotPreset || auditioned;
        outcome.presetDeleted = ! outcome.restore;
    }

    return outcome;
}
} // namespace visit
