#pragma once

#include "PresetLibrary.h"
#include "ProcessorRecords.h"

#include <juce_core/juce_core.h>

/** The rules of the window's preset flows, as functions of plain values: the save box's texts,
    the unsaved-changes question, stepping through presets and what a load request does. */
namespace presetflow
{
/** "Save a new version", "Save preset" or "Save a copy". */
juce::String saveTitle (bool modified, bool hasPresetId);

/** The line under the save box's name box. Tells a taken name (saved with a number) from one the
    library only tidies (spaces, length, empty). */
juce::String saveHint (const juce::String& typed, const PresetLibrary& library, bool modified,
                       const juce::String& effectName);

struct Question
{
    juce::String title;
    juce::String message;
};

/** Asked before a load replaces an unsaved effect; versionName is the name a changed preset would
    be saved under. */
Question unsavedQuestion (bool modified, const juce::String& effectName, const juce::String& presetName,
                          const juce::String& versionName);

juce::String savedToast (const juce::String& name);
juce::String loadedToast (const juce::String& name);
juce::String savedThenLoadedToast (const juce::String& saved, const juce::String& loaded);
juce::String deletedToast (const juce::String& name, bool movedToTrash);

/** Told when a preset would replace a reply that is still building. */
juce::String replyBuildingToast();

/** The ids previous and next walk: the explorer's list of the last load while it holds the
    current preset (less the presets gone since), else every preset in library order. */
juce::StringArray stepOrder (const juce::StringArray& browseOrder, const PresetLibrary& library,
                             const juce::String& currentId);

/** The id delta steps away from currentId, wrapping; from outside the list, the first (forward)
    or the last (back). Empty for an empty list. */
juce::String stepTarget (const juce::StringArray& order, const juce::String& currentId, int delta);

enum class LoadRequest
{
    nothing, // the unchanged current preset
    load,
    ask      // the live effect is unsaved
};

LoadRequest loadRequest (const juce::String& id, const juce::String& currentId, bool modified, bool hasUnsavedEffect);

/** The identity a listed preset goes live with. */
ProcessorRecords::Identity identityFor (const PresetInfo& preset);

/** Whether a build from a pasted reply is under way: a load now would throw it away. */
bool replyBuilding (ProcessorRecords::BuildState state, bool buildFromPaste);
} // namespace presetflow
