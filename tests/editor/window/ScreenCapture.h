#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pixels of an area of the screen as the display shows them, OpenGL windows included;
    empty without a display. */
juce::Image captureScreen (juce::Rectangle<int> area);

/** Xlib locking for the render thread beside the message thread; call before the first display
    connection. */
void makeXlibThreadSafe();
