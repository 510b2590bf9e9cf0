#pragma once

#include "presets/PresetExplorer.h"
#include "ProcessorRecords.h"

/** The window's bookkeeping for one visit to the preset explorer, as functions of plain values:
    the record the explorer is given, what a load does, and how a rename, a delete or a save
    made during the visit changes the effect taken at opening. */
namespace visit
{
using Start = PresetExplorer::Start;
using Snapshot = ProcessorRecords::Snapshot;

/** The record for the live effect as the window sees it when the explorer opens. */
Start startAtOpen (bool hasEffect, const juce::String& effectName, const juce::String& presetId, bool modified,
                   bool hasUnsavedEffect, const juce::String& versionName);

/** startAtOpen as it stands now: the effect taken at opening and its preset id. */
Start explorerStart (const Start& atOpen, const Snapshot& snapshot);

/** Whether id is the preset of the effect taken at opening. */
bool isSnapshotPreset (const Snapshot& snapshot, const juce::String& id);

enum class LoadStep
{
    closeOnly, // the selection is what played at opening and nothing else was heard
    ask,       // a plain load over an unsaved effect: the explorer asks
    load
};

LoadStep loadStep (bool auditioned, const Snapshot& snapshot, const juce::String& selectedId,
                   PresetExplorer::LoadMode mode, const Start& atOpen);

/** The effect taken at opening was saved as newId under name before a load. */
void savedFirst (Snapshot& snapshot, Start& atOpen, const juce::String& newId, const juce::String& name,
                 const juce::String& versionName);

/** A preset was renamed; versionName is the free name after finalName. */
void renamed (Snapshot& snapshot, Start& atOpen, const juce::String& oldId, const juce::String& newId,
              const juce::String& finalName, const juce::String& versionName);

struct DeleteOutcome
{
    bool restore = false;       // put the effect taken at opening back
    bool presetDeleted = false; // the live effect stays, without its preset
};

/** A preset was deleted while livePresetId plays. */
DeleteOutcome deleted (Snapshot& snapshot, Start& atOpen, const juce::String& id, const juce::String& livePresetId,
                       bool auditioned);
} // namespace visit
