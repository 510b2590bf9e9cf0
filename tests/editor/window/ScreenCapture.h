#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pixels of an area of the screen as the display shows them, OpenGL windows included;
    empty without a display. */
juce::Image captureScreen (juce::Rectangle<int> area);

/** Gives the window the display's keyboard focus now; hosts and window managers do this when the
    user clicks into a window. Afresh, the focus first leaves the window, so that a focus event
    arrives even when it had the focus already. */
void focusWindow (void* nativeWindow, bool afresh = false);

/** Moves the display's pointer to a point on the screen. */
void movePointer (juce::Point<int> screen);
