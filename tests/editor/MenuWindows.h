#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pop-up menu window on screen (the framework names it "menu"), or null. */
inline juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            return c;

    return nullptr;
}
