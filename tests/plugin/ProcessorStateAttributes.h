#pragma once

// The attributes the processor adds to its saved state, in the order it writes them; shared by the
// processor's own tests and the host tests of the built bundle.

#include <juce_core/juce_core.h>

namespace processorstate
{

inline const juce::StringArray kAttributes { "source", "request", "effectName", "presetId", "category", "uses",
                                             "history", "baseSource", "baseKnobs", "unsaved", "homeKnobs" };

inline juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;

    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));

    return names;
}

} // namespace processorstate
