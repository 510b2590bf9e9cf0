/*
 * Runs the editor window's clock: each tick reads the time once, lets followHost() end it early,
 * then moves the opening, the fold and the background picture on and polls the processor, the
 * library and the clipboard. The opening and the fold work out their position from a start time in
 * seconds, so a changed timer rate alters how smooth they are, not how long they take; the picture
 * adds up dt instead. The opening runs before the picture because it sets the intro value the
 * picture is drawn with.
 */
#include "PluginEditor.h"

#include "kit/EditorText.h"
#include "kit/Painting.h"

#include <cmath>

using BuildState = TonquillProcessor::BuildState;

namespace
{
float clamp01 (double u)
{
    return (float) juce::jlimit (0.0, 1.0, u);
}

// The background's context gets this long, once the window shows, to become ready.
constexpr double backgroundGrace = 2.0;
} // namespace

double TonquillEditor::now()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void TonquillEditor::timerCallback()
{
    const auto t = now();

    if (! followHost (t))
        return;

    // Capped so that a late tick, or one after ticks that ended early, doesn't make the motion
    // jump: a gap of 3 s counts as 0.25 s.
    const auto dt = (float) juce::jlimit (0.0, 0.25, t - lastTick);
    lastTick = t;

    if (currentTheme().look != appliedLook)
        applyTheme();

    if ((int) drawingVersion() != drawingVersionSeen)
        followDrawingSettings();

    checkBackground (t);

    // The guide opens before the window shows; once it does, the guide's keys need the focus.
    if (! focusTaken && isShowing())
    {
        focusTaken = true;

        if (guide.isVisible())
            guide.grabKeyboardFocus();
    }

    if (opening)
        advanceOpening (t);

    advanceFold (t);
    advanceFrame (dt);
    pollProcessor (t);

    // The phase runs from 0 to 1 every 1.6 s, so t = 4.0 gives 0.5. The isPulsing() half lets a
    // call through after the mode has changed, which passes false to the button.
    if (actionMode == ActionMode::PasteReply || actionButton.isPulsing())
        actionButton.setPulse ((float) (std::fmod (t, 1.6) / 1.6), actionMode == ActionMode::PasteReply);

    // The level bars stand still at their floor while no audio flows.
    if (status.busy || (status.live && audioActive))
        indicator.repaint();

    if (lastState == BuildState::Building)
        repaint (160, 16, 460, 34);

    if (explorer.isVisible() && audioActive)
        explorer.setPlaying (shownPresetId, true);

    if (callout.isVisible() && t >= calloutUntil)
        hideCallout();

    if (toast.isVisible() && t >= toastUntil)
        toast.setVisible (false);

    // What the library has to say (settings it couldn't write, presets it left out), once no
    // other toast is up.
    if (! toast.isVisible())
        if (const auto notice = library.takeNotice(); notice.isNotEmpty())
            showToast (notice);

    if (promptCopied && t >= nextClipboardPoll)
    {
        nextClipboardPoll = t + 0.6;
        checkClipboard();
    }

    adaptFrameRate();
    pollStatusLine (t);
}

// On a first opening loaderHold starts at 1.4 s and openFade is 1.3 s, so o is 0 until 1.4, 0.5 at
// 2.05 and 1 at 2.7. A build still running past 1.4 s drags loaderHold along with elapsed, which
// keeps o at 0, for up to 6 s.
void TonquillEditor::advanceOpening (double t)
{
    const auto elapsed = t - openStart;

    // The first window holds its loader while a restored effect is still building.
    if (firstOpening && lastState == BuildState::Building && elapsed < 6.0)
        loaderHold = juce::jmax (loaderHold, elapsed);

    loadProgress = loaderHold <= 0.0 ? 1.0f : clamp01 (elapsed / juce::jmax (loaderHold, 1.4));
    const auto o = clamp01 ((elapsed - loaderHold) / openFade);

    frame.intro = geometry::easeInOutCubic (o);
    loaderAlpha = firstOpening ? 1.0f - painting::smoothstep (o / 0.35f) : 0.0f;
    uiAlpha = painting::smoothstep ((o - 0.4f) / 0.6f);
    setChildAlpha (uiAlpha);
    layoutComposer();
    repaint();

    if (o >= 1.0f)
        finishOpening();
}

// Covers any distance in half a second. The last step assigns foldTarget itself, so no rounding
// remainder keeps the check above it busy.
void TonquillEditor::advanceFold (double t)
{
    if (std::abs (fold - foldTarget) <= 0.0001f)
        return;

    const auto k = clamp01 ((t - foldStart) * 2.0);
    fold = k < 1.0f ? foldFrom + (foldTarget - foldFrom) * k : foldTarget;
    layoutComposer();
    repaint();
}

DiscFrame TonquillEditor::stillFrame (float intro, int look)
{
    DiscFrame still;
    still.time = 2.0f;
    still.intro = intro;
    still.spin = 0.6f;
    still.look = look;
    return still;
}

void TonquillEditor::advanceFrame (float dt)
{
    const auto& out = analyser.update (processorRef.visualTap, dt);

    frame.time += dt;
    frame.low = out.low;
    frame.mid = out.mid;
    frame.high = out.high;
    frame.level = out.level;
    frame.kick = out.kick;
    frame.spec = out.spec;

    const auto active = out.level > 0.02f || processorRef.reportedPlaying.load();
    const auto busyTarget = lastState == BuildState::Building ? 1.0f : 0.0f;
    // Eases towards the target at the same speed whatever the tick rate: a dt of 0.1 s closes
    // about 26% of the gap.
    frame.busy += (1.0f - std::exp (-3.0f * dt)) * (busyTarget - frame.busy);
    // An angle in radians, wrapped at one full turn so that it stays small enough for float steps
    // to remain fine. With no sound, build or opening it gains 0.35 a second, a turn in about 18
    // s.
    frame.spin = std::fmod (frame.spin
                                + dt * (frame.kick * 4.0f + frame.busy * 3.0f + (1.0f - frame.intro) * 5.0f
                                        + (active ? 2.15f : 0.35f)),
                            6283.1855f);
    frame.look = (int) appliedLook;

    renderer.setFrame (drawing.still ? stillFrame (frame.intro, frame.look) : frame);

    if (active != audioActive)
    {
        audioActive = active;
        updateIndicator();

        if (explorer.isVisible())
            explorer.setPlaying (shownPresetId, audioActive);
    }
}

// refreshFromProcessor() stores both values compared here, so one difference leads to one refresh.
void TonquillEditor::pollProcessor (double t)
{
    if (t < nextChangePoll)
        return;

    nextChangePoll = t + 0.15;

    if (processorRef.isModified() != lastModified || processorRef.knobsMoved() != knobsMovedShown)
        refreshFromProcessor();
}

void TonquillEditor::pollStatusLine (double t)
{
    if (t < nextStatusPoll)
        return;

    nextStatusPoll = t + 0.5;
    const auto line = processorRef.hostSummary() + editortext::kDot() + processorRef.status().backend;

    if (line != statusLine)
    {
        statusLine = line;
        repaint (composerBounds.getX(), composerBounds.getY() - 34, composerBounds.getWidth(), 24);
    }
}

// With fps 30 and idleFps 10, a silent window ticks at 10 and goes to 30 for sound or an
// animation; a still picture ignores the sound. An fps of 0 means continuous repainting, and the
// timer keeps the rate setDrawing() gave it.
void TonquillEditor::adaptFrameRate()
{
    if (drawing.fps > 0)
    {
        const auto animating = std::abs (fold - foldTarget) > 0.0001f || opening || lastState == BuildState::Building;
        const auto idle = drawing.idleFps > 0 ? drawing.idleFps : drawing.fps;
        const auto rate = animating || (audioActive && ! drawing.still) ? drawing.fps : idle;

        if (rate != timerHz)
        {
            timerHz = rate;
            startTimerHz (rate);
        }
    }

    if (! drawing.still || opening)
        glContext.triggerRepaint();
}

// Waits until the context is ready or the grace runs out, whichever comes first; backgroundSettled
// then ends the checks.
void TonquillEditor::checkBackground (double t)
{
    if (! glAttached || backgroundSettled)
        return;

    if (renderer.isContextReady())
    {
        backgroundSettled = true;
        return;
    }

    // The clock starts once the window is on screen, where the context is made.
    if (! isShowing())
    {
        glAttachedAt = t;
        return;
    }

    if (t - glAttachedAt < backgroundGrace)
        return;

    // No context in time: without one the framework would paint nothing at all.
    glContext.detach();
    glAttached = false;
    backgroundSettled = true;
    repaint();
}

bool TonquillEditor::backgroundOnGpu() const
{
    return glAttached && renderer.isContextReady();
}

//==============================================================================
void TonquillEditor::setChildAlpha (float alpha)
{
    for (auto* child : getChildren())
        if (child != &explorer && child != &composer && child != &expandButton && child != &editRequestButton)
            child->setAlpha (alpha);
}

void TonquillEditor::finishOpening()
{
    opening = false;
    frame.intro = 1.0f;
    uiAlpha = 1.0f;
    loaderAlpha = 0.0f;
    setChildAlpha (1.0f);
    layoutComposer();
    repaint();
}

void TonquillEditor::finishAnimations()
{
    fold = foldFrom = foldTarget;
    layoutComposer();
    repaint();
}

// Starts from wherever the fold is now, so turning back halfway doesn't jump. Repeating the
// current target is ignored, as it would restart the clock.
void TonquillEditor::setFoldTarget (float target)
{
    if (std::abs (target - foldTarget) < 0.001f)
        return;

    foldFrom = fold;
    foldTarget = target;
    foldStart = now();
}
