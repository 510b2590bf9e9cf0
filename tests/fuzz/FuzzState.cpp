// libFuzzer target: any bytes as the state block a host hands back, read as setStateInformation
// reads it. A state that loads is saved again (with the framework's wrapping), and that saved
// state loads and saves to the same bytes, unless it grew beyond what a state may hold.
#include "FuzzFiles.h"
#include "StateXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

juce::MemoryBlock saved (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;

    if (const auto xml = tree.createXml())
    {
        const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
        const auto length = (juce::uint32) text.getNumBytesAsUTF8();
        block.append ("\x56\x43\x32\x21", 4);
        block.append (&length, 4);
        block.append (text.toRawUTF8(), length + 1);
    }

    return block;
}

juce::ValueTree loaded (const void* data, size_t size)
{
    const auto xml = StateXml::read (data, size);

    if (xml == nullptr || ! xml->hasTagName ("TonquillState"))
        return {};

    return juce::ValueTree::fromXml (*xml);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = loaded (data, size);

    if (! tree.isValid())
        return 0;

    const auto first = saved (tree);
    FUZZ_CHECK (first.getSize() > 8);

    if (first.getSize() > StateXml::maxBytes)
        return 0;

    const auto again = loaded (first.getData(), first.getSize());
    FUZZ_CHECK (again.isValid());
    FUZZ_CHECK (saved (again) == first);
    return 0;
}
