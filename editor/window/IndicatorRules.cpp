/*
 * Turns one set of inputs into everything the status indicator and the badge show.
 * describeStatus() starts from a default view, lets describeRow() pick the one message that fits,
 * then works out the save button, the badge and the examples from the same input. Nothing is kept
 * between calls. Tones stay symbolic in the view until toneColour() looks them up in a theme.
 */
#include "window/IndicatorRules.h"

#include "kit/EditorText.h"
#include "looks/Theme.h"

using editortext::quoted;

using BuildState = ProcessorRecords::BuildState;

juce::Colour toneColour (const Theme& theme, Tone tone)
{
    switch (tone)
    {
        case Tone::muted: return theme.muted;
        case Tone::danger: return theme.danger;
        case Tone::success: return theme.success;
        case Tone::ink: break;
    }

    // Ink lands here by its break, and so would a value outside the enum, so every path returns a
    // colour.
    return theme.ink;
}

namespace
{
void set (IndicatorView& view, const char* title, const juce::String& headline, const juce::String& detail, Tone tone)
{
    view.title = title;
    view.headline = headline;
    view.detail = detail;
    view.tone = tone;
}

// Takes the first case that matches, so the order is the priority: a running build, a copied
// prompt, a stopped or failed effect, the effect itself, then the request steps. With Failed and
// promptCopied both set, the row reads Step 3 of 3 while the badge still says Didn't build. It
// turns live and busy on but never off, so it needs a fresh view.
void describeRow (const IndicatorInput& in, IndicatorView& view)
{
    const auto effectHeadline = in.name + (in.modified ? "*" : "");

    if (in.state == BuildState::Building)
    {
        set (view, "Building", "Checking and testing your effect",
             in.hasEffect ? "Your current effect keeps playing until the new one passes every test."
                          : "Every effect is checked and tested before you hear it.",
             Tone::ink);
        view.busy = true;
    }
    else if (in.promptCopied && in.replyReady)
    {
        set (view, "Step 3 of 3", "The reply is ready", "Press Build reply below to check, test and play it.", Tone::ink);
    }
    else if (in.promptCopied)
    {
        set (view, "Step 3 of 3", "Waiting for the reply",
             "Paste the prompt into your chat. Copy the whole reply, then press the green button.", Tone::ink);
    }
    else if (in.state == BuildState::GuardTripped)
    {
        set (view, "Stopped", "The safety guard stopped this effect",
             "You're hearing the original sound. Ask for a fix, or describe a new effect.", Tone::danger);
    }
    else if (in.state == BuildState::Failed)
    {
        // The first piece is wrapped in a juce::String because two bare character pointers can't
        // be added.
        const juce::String detail = juce::String (in.hasEffect ? "Your previous effect is still playing. " : "")
                                    + (in.fixPromptOffered ? "Press Copy fix prompt below and paste it into your chat."
                                                           : "Press Copy prompt below to send your new request.");
        set (view, "Didn't build", "That code didn't pass", detail, Tone::danger);
    }
    else if (in.hasEffect && in.bypassed)
    {
        // Tested before modified, so an edited effect that is bypassed shows this row, its
        // asterisk kept in the headline.
        set (view, "Bypassed", effectHeadline,
             "You're hearing the original sound. Press Hear original again to switch back.", Tone::muted);
    }
    else if (in.hasEffect && in.modified)
    {
        set (view, "Changed", effectHeadline,
             "You've changed this preset. Save it as a new version, " + quoted (in.versionName) + ", and "
                 + quoted (in.name) + " stays as it was.",
             Tone::success);
        view.live = true;
    }
    else if (in.hasEffect)
    {
        juce::String detail = "Play your track to hear it. Shape it with the controls below.";

        if (in.audioActive)
            detail = in.hasPresetId ? "Shape it with the controls below, or describe a change in the box."
                                    : "Shape it with the controls below, then save it as a preset.";

        set (view, "Effect on", effectHeadline, detail, Tone::success);
        view.live = true;
    }
    else if (in.typed)
    {
        set (view, "Step 2 of 3", "Copy the prompt", "Press Copy prompt, then paste it into your chat.", Tone::ink);
    }
    else
    {
        set (view, "Step 1 of 3", "Describe a sound", "Type what you want to hear in the box at the bottom.", Tone::ink);
    }
}
} // namespace

IndicatorView describeStatus (const IndicatorInput& in)
{
    IndicatorView view;
    describeRow (in, view);

    // Only an effect on show offers to save it; a saved, unchanged preset offers nothing.
    const bool effectRow = in.hasEffect && ! in.promptCopied
                           && (in.state == BuildState::Idle || in.state == BuildState::Ready);

    // Modified wins whether or not there is a preset id. Unmodified, a missing id gives Save
    // preset and a present one leaves the text empty.
    if (effectRow && in.modified)
        view.buttonText = "Save new version";
    else if (effectRow && ! in.hasPresetId)
        view.buttonText = "Save preset";

    // The badge follows the build state alone, except that Ready also looks at bypassed.
    switch (in.state)
    {
        case BuildState::Idle: view.badge = "Off"; view.badgeTone = Tone::muted; break;
        case BuildState::Building: view.badge = "Building"; view.badgeTone = Tone::ink; break;
        case BuildState::Ready:
            view.badge = in.bypassed ? "Bypassed" : "On";
            view.badgeTone = in.bypassed ? Tone::muted : Tone::success;
            break;
        case BuildState::Failed: view.badge = "Didn't build"; view.badgeTone = Tone::danger; break;
        case BuildState::GuardTripped: view.badge = "Stopped"; view.badgeTone = Tone::danger; break;
    }

    // typed plays no part, so the examples stay up from step 1 into step 2 and go once the prompt
    // is copied.
    view.examplesVisible = ! in.hasEffect && ! in.promptCopied
                           && (in.state == BuildState::Idle || in.state == BuildState::Ready);
    return view;
}
