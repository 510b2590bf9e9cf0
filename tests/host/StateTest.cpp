// Saved state: round trips through the component and through the host's wrapping, and bad blocks
// that must change nothing.

#include "TestHost.h"

#include <gtest/gtest.h>

using namespace tonquill::testhost;
using namespace Steinberg;

namespace
{
// Moves every parameter away from its default (a stepped one to its first step) and plays one
// block so the changes reach the component.
void moveEveryParameter (juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const auto steps = parameter->getNumSteps();
        const auto stepped = steps > 1 && steps < 0x7fffffff;
        const auto value = stepped ? 1.0f / (float) (steps - 1)
                                   : (float) (i + 1) / (float) (parameters.size() + 2);
        parameter->setValue (parameter->getDefaultValue() == value ? 0.0f : value);
    }

    render (instance, noise (2, 64), { 64 });
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (auto* parameter : instance.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::MemoryBlock block (size);
    juce::Random random (seed);
    random.fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

juce::MemoryBlock prefix (const juce::MemoryBlock& block, size_t size)
{
    return { block.getData(), juce::jmin (size, block.getSize()) };
}

juce::MemoryBlock xmlBlock (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    return block;
}

// Blocks that are not a state this plug-in wrote, built around a good one.
std::vector<std::pair<juce::String, juce::MemoryBlock>> badBlocks (const juce::MemoryBlock& good)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> blocks {
        { "empty", {} },
        { "one byte", randomBytes (1, 1) },
        { "random 16", randomBytes (16, 2) },
        { "random 333", randomBytes (333, 3) },
        { "random 4096", randomBytes (4096, 4) },
        { "random 100000", randomBytes (100000, 5) },
        { "zeros", juce::MemoryBlock (2048, true) },
        { "another root element", xmlBlock ("<Other a=\"1\"><PARAM id=\"knob1\" value=\"0.3\"/></Other>") },
        { "text instead of binary", juce::MemoryBlock ("<TonquillState/>", 16) },
    };

    for (const auto size : { (size_t) 4, (size_t) 8, (size_t) 9, good.getSize() / 2 })
        blocks.push_back ({ "good state cut to " + juce::String ((int) size), prefix (good, size) });

    // The XML block's header claims more text than there is.
    auto lying = prefix (good, 8);
    lying.append ("<Tonq", 5);
    blocks.push_back ({ "header longer than data", lying });

    return blocks;
}

// Gives the instance each named block through restore (the component's or the host's state): its
// state and parameters must stay as they were, and it must still play.
template <typename Blocks, typename Restore>
void expectNoBlockChangesAnything (juce::AudioPluginInstance& instance, const Blocks& blocks, Restore restore)
{
    const auto before = componentState (instance);
    const auto values = parameterValues (instance);

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        restore (instance, block);
        EXPECT_EQ (componentState (instance), before);
        EXPECT_EQ (parameterValues (instance), values);
    }

    const auto input = noise (2, 512);
    EXPECT_TRUE (allFinite (render (instance, input, { 512 })));
}
} // namespace

TEST (State, ComponentStateRoundTrips)
{
    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    moveEveryParameter (*source);
    const auto saved = componentState (*source);
    ASSERT_GT (saved.getSize(), 0u);

    // Saving twice gives the same bytes.
    EXPECT_EQ (componentState (*source), saved);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (setComponentState (*restored, saved), kResultOk);
    EXPECT_EQ (componentState (*restored), saved);
}

TEST (State, HostStateWrapsTheComponentState)
{
    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    moveEveryParameter (*source);

    const auto saved = hostState (*source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VST3PluginState");
    EXPECT_EQ (componentStateIn (saved), componentState (*source));

    // Another instance given the host state comes back with the same parameters and state.
    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    setHostState (*restored, saved);
    EXPECT_EQ (parameterValues (*restored), parameterValues (*source));
    EXPECT_EQ (componentState (*restored), componentState (*source));
    EXPECT_EQ (hostState (*restored), saved);

    // A host state rebuilt around the component state alone restores the same.
    auto rebuilt = createInstance();
    ASSERT_NE (rebuilt, nullptr);
    setHostState (*rebuilt, hostStateWith (componentStateIn (saved)));
    EXPECT_EQ (parameterValues (*rebuilt), parameterValues (*source));
    EXPECT_EQ (componentState (*rebuilt), componentState (*source));
}

TEST (State, BadComponentStatesChangeNothing)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    moveEveryParameter (*instance);

    expectNoBlockChangesAnything (*instance, badBlocks (componentState (*instance)), setComponentState);
}

TEST (State, BadHostStatesChangeNothing)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    moveEveryParameter (*instance);

    auto blocks = badBlocks (hostState (*instance));

    for (auto& [name, block] : badBlocks (componentState (*instance)))
        blocks.push_back ({ "wrapped " + name, hostStateWith (block) });

    blocks.push_back ({ "no component state", xmlBlock ("<VST3PluginState/>") });
    blocks.push_back ({ "component state not base64", xmlBlock ("<VST3PluginState><IComponent>!!*&amp;</IComponent></VST3PluginState>") });

    expectNoBlockChangesAnything (*instance, blocks, setHostState);
}

// JUCE 7.0.5's VST3 client trusted the length stored before its "JUCEPrivateData" trailer (8 zero
// bytes, private data, its length, the identifier), so a block whose trailer claims more bytes than
// the block holds made it read outside the block: the state changed, or the host crashed.
TEST (State, TrailerClaimingMoreThanTheBlock)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    moveEveryParameter (*instance);

    const auto before = componentState (*instance);
    const juce::String magic ("JUCEPrivateData");
    const auto magicSize = (size_t) magic.length();
    ASSERT_GT (before.getSize(), magicSize + 2 * sizeof (juce::uint64));
    const auto lengthStart = before.getSize() - magicSize - sizeof (juce::uint64);
    ASSERT_EQ (juce::String ((const char*) before.getData() + lengthStart + sizeof (juce::uint64), magicSize), magic);

    // The most the length can claim: the whole block less the zero bytes, the length and the identifier.
    const auto fits = (juce::uint64) (before.getSize() - magicSize - 2 * sizeof (juce::uint64));

    const auto withLength = [&] (juce::uint64 claimed)
    {
        auto block = before;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (claimed);
        block.copyFrom (&littleEndian, (int) lengthStart, sizeof (littleEndian));
        return block;
    };

    const auto trailerOnly = [&] (size_t zeroBytes)
    {
        juce::MemoryBlock block (zeroBytes + sizeof (juce::uint64), true);
        block.append (magic.toRawUTF8(), magicSize);
        return block;
    };

    auto lastByteChanged = before;
    static_cast<char*> (lastByteChanged.getData())[before.getSize() - 1] = '\xf0';

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "length one more than fits", withLength (fits + 1) },
        { "length of the whole block", withLength (before.getSize()) },
        { "length past 32 bits", withLength (((juce::uint64) 1 << 32) + 16) },
        { "length 2^40", withLength ((juce::uint64) 1 << 40) },
        { "length 2^47 - 1", withLength (0x7fffffffffff) },
        { "length all ones", withLength (~(juce::uint64) 0) },
        { "length taking all the data", withLength (fits) },
        { "length and identifier only", trailerOnly (0) },
        { "zero bytes, length and identifier only", trailerOnly (sizeof (juce::uint64)) },
        { "identifier ending in a UTF-8 lead byte", lastByteChanged },
    };

    expectNoBlockChangesAnything (*instance, cases, setComponentState);
}
