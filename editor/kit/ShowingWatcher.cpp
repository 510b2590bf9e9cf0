/*
 * Turns a component's hierarchy and visibility changes into onShown calls; these can repeat while
 * it stays on screen, so the handler must tolerate being called again.
 */
#include "kit/ShowingWatcher.h"

ShowingWatcher::ShowingWatcher (juce::Component& watched)
    : juce::ComponentMovementWatcher (&watched)
{
}

void ShowingWatcher::componentParentHierarchyChanged (juce::Component& changed)
{
    juce::ComponentMovementWatcher::componentParentHierarchyChanged (changed);
    componentVisibilityChanged();
}

void ShowingWatcher::componentVisibilityChanged()
{
    if (auto* watched = getComponent(); watched != nullptr && watched->isShowing() && onShown)
        onShown();
}
