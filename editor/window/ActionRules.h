#pragma once

#include "ProcessorRecords.h"

#include <juce_core/juce_core.h>

/** What the main button does, and the labels, fold and step that go with it. */
enum class ActionMode : int
{
    CopyPrompt = 0,
    PasteReply = 1,
    CopyFixPrompt = 2,
    Building = 3
};

struct ActionInput
{
    ProcessorRecords::BuildState state = ProcessorRecords::BuildState::Idle;
    bool promptCopied = false;
    bool replyReady = false;
    bool fixOffered = false;
    bool buildFromPaste = false;
    bool readingReply = false;  // a paste waits for the clipboard: the button shows it busy
    juce::String request;       // the composer's whole text
    juce::String failedRequest; // the composer's text when the last build failed
    float fold = 0.0f;          // the button's fold now
};

struct ActionView
{
    ActionMode mode = ActionMode::CopyPrompt;
    juce::String front;
    juce::String back;
    float foldTarget = 0.0f;
    bool enabled = true;
    bool pulsing = false;
    int step = 1;
};

/** The building label: "Building…". */
juce::String buildingLabel();

ActionView chooseAction (const ActionInput& input);
