#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Calls onShown when a component comes on screen: made visible itself, a parent shown, or its
    window put on the desktop or shown. A window counts its components as showing just before it
    appears, so onShown comes again once it has; a component can take the keyboard focus only
    then. */
class ShowingWatcher : private juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher (juce::Component& component);

    std::function<void()> onShown;

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentParentHierarchyChanged (juce::Component&) override;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;
};
