#pragma once

#include "ProcessorRecords.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <string>

// Conversions the processor's sources share.
namespace ProcessorText
{
inline juce::String knobId (int index)
{
    return "knob" + juce::String (index + 1);
}

inline juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

inline std::string toUtf8 (const juce::String& text)
{
    return text.toStdString();
}

// A knob position as the processor accepts it: not finite becomes 0, the rest is held to 0 … 1.
inline float saneKnob (double value)
{
    if (! std::isfinite (value))
        return 0.0f;

    return (float) juce::jlimit (0.0, 1.0, value) + 0.0f; // no negative zero
}
} // namespace ProcessorText
