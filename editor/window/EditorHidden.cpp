#include "PluginEditor.h"

namespace
{
// While hidden the timer only asks, this often, whether the window shows again, in case the
// display doesn't say so itself.
constexpr int hiddenTickHz = 4;
} // namespace

bool TonquillEditor::followHost (double t)
{
    auto* peer = getPeer();
    const auto shown = isShowing() && peer != nullptr && mapState.isViewable (peer->getNativeHandle());

    if (shown == hiddenByHost)
    {
        if (shown)
            resumeShown (t);
        else
            pauseWhileHidden (t);
    }

    return shown;
}

void TonquillEditor::pauseWhileHidden (double t)
{
    hiddenByHost = true;
    hiddenAt = t;

    if (drawing.fps == 0)
        glContext.setContinuousRepainting (false);

    // A knob the host automates would repaint its card, and every repaint draws a frame.
    for (auto& card : cards)
        card->setVisible (false);

    startTimerHz (hiddenTickHz);
}

void TonquillEditor::resumeShown (double t)
{
    hiddenByHost = false;

    // The animations go on where they were.
    const auto away = t - hiddenAt;
    openStart += away;
    foldStart += away;
    calloutUntil += away;
    toastUntil += away;
    lastTick = t;
    glAttachedAt = t;

    if (drawing.fps == 0)
        glContext.setContinuousRepainting (true);

    startTimerHz (timerHz);
    refreshFromProcessor(); // shows the cards again
    glContext.triggerRepaint();
}
