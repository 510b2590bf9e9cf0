#pragma once

#include "ProcessorRecords.h"

#include <juce_graphics/juce_graphics.h>

struct Theme;

/** A colour by its role in the current theme, resolved when painting so a change of look
    needs only a repaint. */
enum class Tone : int
{
    ink = 0,
    muted = 1,
    danger = 2,
    success = 3
};

juce::Colour toneColour (const Theme& theme, Tone tone);

/** What the status indicator and the top bar's badge are decided from. */
struct IndicatorInput
{
    ProcessorRecords::BuildState state = ProcessorRecords::BuildState::Idle;
    bool promptCopied = false;
    bool replyReady = false;
    bool fixPromptOffered = false; // the main button offers the fix prompt
    bool hasEffect = false;
    bool bypassed = false;
    bool modified = false;
    bool audioActive = false;
    bool hasPresetId = false;
    bool typed = false; // the request, trimmed, is not empty
    juce::String name;
    juce::String versionName; // the name a new version would be saved under
};

struct IndicatorView
{
    juce::String title;
    juce::String headline;
    juce::String detail;
    Tone tone = Tone::ink;
    bool live = false; // level bars
    bool busy = false; // spinner
    juce::String buttonText;
    juce::String badge;
    Tone badgeTone = Tone::muted;
    bool examplesVisible = false;
};

IndicatorView describeStatus (const IndicatorInput& input);
