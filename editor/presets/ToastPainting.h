#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The toast: a rounded card in the panel colour with its text in ink, at most two lines. */
void paintToast (juce::Graphics& g, const juce::Component& panel, const juce::String& text);
