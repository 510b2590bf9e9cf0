// Audio through the plug-in at the usual rates and every kind of block. A fresh instance has no
// effect yet and must give back its input unchanged.

#include "TestHost.h"

#include <gtest/gtest.h>

using namespace tonquill::testhost;
using namespace Steinberg;

namespace
{
void expectUnchanged (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    juce::String where;
    EXPECT_EQ (firstDifference (input, output, 0.0f, &where), -1) << where;
}
} // namespace

TEST (Processing, PassesAudioAtEveryRateAndBlockSize)
{
    struct Case { int prepared; std::vector<int> blocks; };

    const Case cases[] = {
        { 4096, blockSizeRamp (4096) },
        { 4096, { 4096, 1, 4095, 17 } },
        { 512, { 512, 511, 1, 256, 3 } },
        { 1, { 1 } },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, prepared for " + juce::String (c.prepared));
            auto instance = createInstance (rate, c.prepared);
            ASSERT_NE (instance, nullptr);

            const auto input = noise (2, c.prepared == 1 ? 300 : 12000, (juce::int64) rate + c.prepared);
            expectUnchanged (input, render (*instance, input, c.blocks));
        }
    }
}

// JUCE 7.0.5's VST3 client copied each block into scratch buffers sized for the prepared maximum,
// so a longer block overwrote the heap (513 samples after preparing 512 mixed the right channel into
// the left; 4096 crashed). Such a block must sound exactly as the same audio in prepared-size blocks
// (with no effect, the parameter changes on the way alter nothing).
TEST (Processing, BlockLargerThanPrepared)
{
    struct Case { int prepared, oversized; };

    const Case cases[] = {
        { 512, 513 }, { 512, 1024 }, { 512, 1543 }, { 512, 4096 }, { 64, 4096 }, { 1, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.oversized) + " samples after preparing " + juce::String (c.prepared));
        auto reference = createInstance (48000.0, c.prepared);
        auto instance = createInstance (48000.0, c.prepared);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (instance, nullptr);

        const auto input = noise (2, 3 * c.oversized + c.prepared + 100, c.oversized);
        const auto expected = render (*reference, input, { c.prepared });

        const auto& parameters = instance->getParameters();
        juce::Random random (c.oversized);
        const auto output = render (*instance, input, { c.prepared, c.oversized, 100 }, [&] (juce::int64, int)
        {
            parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
        });

        juce::String where;
        EXPECT_EQ (firstDifference (expected, output, 0.0f, &where), -1) << where;
    }
}

TEST (Processing, LongBlocksThroughTheComponent)
{
    // Mono and stereo, straight through IAudioProcessor::process.
    for (const auto numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        Module module;
        RawPlugin plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.start (44100.0, 256, numChannels));

        for (const auto numSamples : { 257, 1000, 256 * 9 })
        {
            SCOPED_TRACE (numSamples);
            const auto input = noise (numChannels, numSamples, numSamples);
            juce::AudioBuffer<float> output (numChannels, numSamples);
            output.clear();
            uint64 flags = 0;
            ASSERT_EQ (plugin.process (input, output, 0, flags), kResultOk);
            expectUnchanged (input, output);
        }

        EXPECT_TRUE (plugin.stop());
    }

    // A host that passes more channels than the arrangement it set gets silence, whatever the
    // block's length, and nothing is written outside its buffers.
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.start (44100.0, 256, 2));

    for (const auto numSamples : { 200, 1000 })
    {
        SCOPED_TRACE (numSamples);
        const auto input = noise (6, numSamples);
        juce::AudioBuffer<float> output (6, numSamples);

        for (int ch = 0; ch < 6; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), 0.25f, numSamples);

        uint64 flags = 0;
        plugin.process (input, output, 0, flags);
        EXPECT_TRUE (isSilent (output));
    }

    EXPECT_TRUE (plugin.stop());
}

TEST (Processing, ZeroLengthBlocks)
{
    auto instance = createInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    const auto input = noise (2, 1000);
    expectUnchanged (input, render (*instance, input, { 0, 256, 0, 0, 100, 0 }));
}

TEST (Processing, SilenceInGivesSilenceOut)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto instance = createInstance (rate, 512);
        ASSERT_NE (instance, nullptr);

        juce::AudioBuffer<float> silence (2, (int) rate);
        silence.clear();
        const auto output = render (*instance, silence, { 512, 100 });
        EXPECT_TRUE (isSilent (output));
    }
}

TEST (Processing, SilenceFlags)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.start (48000.0, 512));

    struct Case { const char* name; juce::AudioBuffer<float> input; uint64 inputFlags; };

    juce::AudioBuffer<float> silence (2, 512), leftOnly = noise (2, 512);
    silence.clear();
    leftOnly.clear (1, 0, 512);

    const Case cases[] = {
        { "silent input flagged", silence, 0b11 },
        { "silent input not flagged", silence, 0 },
        { "right channel silent and flagged", leftOnly, 0b10 },
        { "signal", noise (2, 512, 7), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Junk in the output buffer shows a channel the plug-in forgot to write.
        juce::AudioBuffer<float> output (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), 0.25f, 512);

        uint64 outputFlags = 0;
        ASSERT_EQ (plugin.process (c.input, output, c.inputFlags, outputFlags), kResultOk);
        expectUnchanged (c.input, output);

        // Flags only for existing channels, and only for channels that are silent.
        EXPECT_EQ (outputFlags >> 2, 0u);

        for (int ch = 0; ch < 2; ++ch)
            if ((outputFlags >> ch) & 1)
                EXPECT_EQ (output.getMagnitude (ch, 0, 512), 0.0f) << "channel " << ch << " flagged silent but is not";
    }

    EXPECT_TRUE (plugin.stop());
}

TEST (Processing, ParameterFlushWithoutBuffers)
{
    // Hosts call process with no samples and no buses to deliver parameter changes alone.
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.start (44100.0, 256));

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    EXPECT_EQ (plugin.processor->process (data), kResultOk);

    // Audio still plays afterwards.
    const auto input = noise (2, 256);
    juce::AudioBuffer<float> output (2, 256);
    uint64 flags = 0;
    ASSERT_EQ (plugin.process (input, output, 0, flags), kResultOk);
    expectUnchanged (input, output);
}

TEST (Processing, WithOrWithoutTransportFromTheHost)
{
    auto instance = createInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    TestPlayHead playHead;
    playHead.info.setBpm (97.0);
    playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    playHead.info.setIsPlaying (true);
    instance->setPlayHead (&playHead);

    const auto input = noise (2, 4000);
    expectUnchanged (input, render (*instance, input, { 256, 77 }, [&] (juce::int64, int n) { playHead.advance (n, 48000.0); }));
    EXPECT_GT (*playHead.info.getPpqPosition(), 0.0);

    playHead.reportsPosition = false;
    expectUnchanged (input, render (*instance, input, { 256 }));

    instance->setPlayHead (nullptr);
    expectUnchanged (input, render (*instance, input, { 256 }));
}
