/*
 * Checks describeStatus, which turns the state of the build, the prompt, the effect and its preset
 * into the indicator's texts, tones and marks. The first test builds one input per rule, often by
 * copying another and changing a flag, and compares the texts with a table. The second covers what
 * the table leaves out: busy, live, the badge's tone and whether the examples show. The badge
 * follows the build state and bypass on its own, so it can disagree with the title beside it.
 */
#include "window/IndicatorRules.h"

#include <gtest/gtest.h>

namespace
{
using State = ProcessorRecords::BuildState;

// UTF-8 bytes wrapped in CharPointer_UTF8, since juce::String's plain char constructor expects
// ASCII. Having the quotes as strings also lets the long detail text below be joined with +.
const juce::String openQuote (juce::CharPointer_UTF8 ("\xe2\x80\x9c"));
const juce::String closeQuote (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));

// A loaded effect with every other flag at its default; the tests switch on just what their row
// needs.
IndicatorInput effect (State state = State::Ready)
{
    IndicatorInput in;
    in.state = state;
    in.hasEffect = true;
    in.name = "Tape Echo";
    return in;
}

// The badge is listed separately from the title because the two come from different rules: a
// waiting prompt after a failure reads "Step 3 of 3" while its badge still says "Didn't build".
struct Case
{
    const char* what;
    IndicatorInput in;
    const char* title;
    juce::String headline;
    juce::String detail;
    Tone tone;
    const char* button;
    const char* badge;
};
} // namespace

TEST (IndicatorRulesTest, TheFirstMatchingRowDecidesTheTexts)
{
    auto building = effect (State::Building);
    auto firstBuild = IndicatorInput();
    firstBuild.state = State::Building;
    firstBuild.promptCopied = true; // a build outranks a prompt that is out

    // The failed state stays underneath, so these two inputs show that a prompt that is out
    // outranks the failure in the title, detail and tone.
    auto waiting = effect (State::Failed);
    waiting.promptCopied = true;
    auto ready = waiting;
    ready.replyReady = true;

    // Three failures differ by two flags. fixPromptOffered picks which button the detail tells the
    // user to press, and hasEffect decides whether the sentence about the previous effect still
    // playing comes first.
    auto failedFix = effect (State::Failed);
    failedFix.fixPromptOffered = true;
    auto failedEdited = effect (State::Failed);
    IndicatorInput failedAlone;
    failedAlone.state = State::Failed;
    failedAlone.fixPromptOffered = true;

    auto guard = effect (State::GuardTripped);

    // Bypass is combined with a changed preset to show that it takes over the title and tone,
    // while the star on the name and the "Save new version" button remain.
    auto bypassed = effect();
    bypassed.bypassed = true;
    bypassed.modified = true;
    bypassed.hasPresetId = true;

    // A preset id without changes offers nothing to save. Once modified is set, the headline gains
    // a star and the button appears; the detail quotes the plain name without the star, next to
    // versionName.
    auto factory = effect();
    factory.hasPresetId = true;
    factory.audioActive = true;
    auto changed = factory;
    changed.modified = true;
    changed.versionName = "Tape Echo 2";

    // No preset id, so the button reads "Save preset" rather than "Save new version". audioActive
    // changes the detail alone: without audio it asks the user to play the track first.
    auto fresh = effect();
    auto freshPlaying = effect();
    freshPlaying.audioActive = true;

    IndicatorInput typed;
    typed.typed = true;
    IndicatorInput nothing;

    // An empty button string means that the row offers no button. The order of rows here is for
    // reading; precedence is proved by inputs that satisfy more than one rule, such as firstBuild,
    // waiting and bypassed.
    const Case cases[] = {
        { "building over an effect", building, "Building", "Checking and testing your effect",
          "Your current effect keeps playing until the new one passes every test.", Tone::ink, "", "Building" },
        { "first build", firstBuild, "Building", "Checking and testing your effect",
          "Every effect is checked and tested before you hear it.", Tone::ink, "", "Building" },
        { "waiting for the reply", waiting, "Step 3 of 3", "Waiting for the reply",
          "Paste the prompt into your chat. Copy the whole reply, then press the green button.", Tone::ink, "",
          "Didn't build" },
        { "reply ready", ready, "Step 3 of 3", "The reply is ready", "Press Build reply below to check, test and play it.",
          Tone::ink, "", "Didn't build" },
        { "guard", guard, "Stopped", "The safety guard stopped this effect",
          "You're hearing the original sound. Ask for a fix, or describe a new effect.", Tone::danger, "", "Stopped" },
        { "failed, fix offered", failedFix, "Didn't build", "That code didn't pass",
          "Your previous effect is still playing. Press Copy fix prompt below and paste it into your chat.", Tone::danger,
          "", "Didn't build" },
        { "failed, request edited", failedEdited, "Didn't build", "That code didn't pass",
          "Your previous effect is still playing. Press Copy prompt below to send your new request.", Tone::danger, "",
          "Didn't build" },
        { "failed without an effect", failedAlone, "Didn't build", "That code didn't pass",
          "Press Copy fix prompt below and paste it into your chat.", Tone::danger, "", "Didn't build" },
        { "bypassed", bypassed, "Bypassed", "Tape Echo*",
          "You're hearing the original sound. Press Hear original again to switch back.", Tone::muted,
          "Save new version", "Bypassed" },
        { "factory preset, untouched", factory, "Effect on", "Tape Echo",
          "Shape it with the controls below, or describe a change in the box.", Tone::success, "", "On" },
        { "factory preset, changed", changed, "Changed", "Tape Echo*",
          "You've changed this preset. Save it as a new version, " + openQuote + "Tape Echo 2" + closeQuote + ", and " + openQuote
              + "Tape Echo" + closeQuote + " stays as it was.",
          Tone::success, "Save new version", "On" },
        { "new effect, no audio", fresh, "Effect on", "Tape Echo",
          "Play your track to hear it. Shape it with the controls below.", Tone::success, "Save preset", "On" },
        { "new effect, audio", freshPlaying, "Effect on", "Tape Echo",
          "Shape it with the controls below, then save it as a preset.", Tone::success, "Save preset", "On" },
        { "typed", typed, "Step 2 of 3", "Copy the prompt", "Press Copy prompt, then paste it into your chat.", Tone::ink,
          "", "Off" },
        { "nothing", nothing, "Step 1 of 3", "Describe a sound", "Type what you want to hear in the box at the bottom.",
          Tone::ink, "", "Off" },
    };

    // Each message carries the row's name, and EXPECT rather than ASSERT lets the remaining fields
    // and rows report too.
    for (const auto& c : cases)
    {
        const auto view = describeStatus (c.in);
        EXPECT_EQ (view.title, c.title) << c.what;
        EXPECT_EQ (view.headline, c.headline) << c.what;
        EXPECT_EQ (view.detail, c.detail) << c.what;
        EXPECT_EQ (view.tone, c.tone) << c.what;
        EXPECT_EQ (view.buttonText, c.button) << c.what;
        EXPECT_EQ (view.badge, c.badge) << c.what;
    }
}

TEST (IndicatorRulesTest, MarksBadgeAndExamplesFollowTheState)
{
    auto building = effect (State::Building);
    EXPECT_TRUE (describeStatus (building).busy);
    // The input has an effect loaded, yet a build in progress takes away the live mark and shows
    // busy instead.
    EXPECT_FALSE (describeStatus (building).live);
    EXPECT_EQ (describeStatus (building).badgeTone, Tone::ink);

    auto on = effect();
    EXPECT_TRUE (describeStatus (on).live);
    EXPECT_EQ (describeStatus (on).badgeTone, Tone::success);

    auto bypassed = effect();
    bypassed.bypassed = true;
    EXPECT_FALSE (describeStatus (bypassed).live) << "a plain dot while bypassed";
    EXPECT_EQ (describeStatus (bypassed).badgeTone, Tone::muted);

    EXPECT_EQ (describeStatus (effect (State::Failed)).badgeTone, Tone::danger);
    EXPECT_EQ (describeStatus (effect (State::GuardTripped)).badgeTone, Tone::danger);

    // Examples: no effect, no prompt out, idle or ready.
    IndicatorInput idle;
    // One input is changed step by step from here, so each check depends on the lines before it.
    EXPECT_TRUE (describeStatus (idle).examplesVisible);
    idle.state = State::Ready;
    EXPECT_TRUE (describeStatus (idle).examplesVisible);
    idle.promptCopied = true;
    EXPECT_FALSE (describeStatus (idle).examplesVisible);
    // Taken back before the state changes; otherwise the prompt would hide the examples and the
    // Failed check would prove nothing.
    idle.promptCopied = false;
    idle.state = State::Failed;
    EXPECT_FALSE (describeStatus (idle).examplesVisible);
    // Here the state is Ready and no prompt is out, so the loaded effect alone hides them.
    EXPECT_FALSE (describeStatus (effect()).examplesVisible);
}
