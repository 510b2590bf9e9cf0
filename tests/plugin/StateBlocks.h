#pragma once

// State blocks as the host hands them over: saved from a processor, wrapped from XML, or raw text;
// and the parameter values a restore sets.

#include "PluginProcessor.h"
#include "StateXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace stateblocks
{

inline juce::MemoryBlock saved (TonquillProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Read as the processor reads it (the framework's reader takes minutes over large escaped texts).
inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return StateXml::read (block.getData(), block.getSize());
}

inline juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline void restore (TonquillProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The knob parameters and bypass, as the host reads them.
inline std::vector<float> parameterValues (TonquillProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

// XML text in the framework's binary wrapping, as it is, well-formed or not.
inline juce::MemoryBlock wrapText (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("\x56\x43\x32\x21", 4);
    const auto length = (juce::uint32) text.size();
    block.append (&length, 4);
    block.append (text.data(), text.size());
    return block;
}

inline std::string repeated (const std::string& text, int count)
{
    std::string result;
    result.reserve (text.size() * (size_t) count);

    for (int i = 0; i < count; ++i)
        result += text;

    return result;
}

} // namespace stateblocks
