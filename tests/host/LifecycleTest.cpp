// Activation, suspend/resume, terminate/initialise, many instances, and the tail a host sees.

#include "TestHost.h"

#include <gtest/gtest.h>

using namespace tonquill::testhost;
using namespace Steinberg;

namespace
{
void expectPlaysThrough (juce::AudioPluginInstance& instance, int numSamples, int blockSize, juce::int64 seed)
{
    const auto input = noise (instance.getTotalNumInputChannels(), numSamples, seed);
    juce::String where;
    EXPECT_EQ (firstDifference (input, render (instance, input, { blockSize }), 0.0f, &where), -1) << where;
}

void expectRawPlaysThrough (RawPlugin& plugin, int numSamples, juce::int64 seed)
{
    const auto input = noise (2, numSamples, seed);
    juce::AudioBuffer<float> output (2, numSamples);
    uint64 flags = 0;
    ASSERT_EQ (plugin.process (input, output, 0, flags), kResultOk);

    juce::String where;
    EXPECT_EQ (firstDifference (input, output, 0.0f, &where), -1) << where;
}
} // namespace

TEST (Lifecycle, SuspendAndResume)
{
    auto instance = createInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr);

    struct Step { double rate; int block; };
    const Step steps[] = { { 48000.0, 256 }, { 96000.0, 4096 }, { 96000.0, 4096 }, { 44100.0, 1 }, { 48000.0, 1024 } };

    juce::int64 seed = 1;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.rate) + " Hz, " + juce::String (step.block));
        instance->releaseResources();
        instance->prepareToPlay (step.rate, step.block);
        expectPlaysThrough (*instance, 3000, step.block, ++seed);

        // prepareToPlay again without a release in between, then a reset (setActive false/true).
        instance->prepareToPlay (step.rate, step.block);
        instance->reset();
        expectPlaysThrough (*instance, 3000, step.block, ++seed);
    }

    // Released twice, then resumed.
    instance->releaseResources();
    instance->releaseResources();
    instance->prepareToPlay (48000.0, 512);
    expectPlaysThrough (*instance, 1000, 512, ++seed);
}

TEST (Lifecycle, ActivationTransitions)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    auto& component = *plugin.component;
    auto& processor = *plugin.processor;

    // Deactivating an inactive component and toggling activation without processing are allowed.
    EXPECT_EQ (component.setActive (false), kResultOk);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (component.setActive (true), kResultOk);
        EXPECT_EQ (component.setActive (false), kResultOk);
    }

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ASSERT_TRUE (plugin.start (rate, 1024));

        // setProcessing toggled while active.
        for (int i = 0; i < 3; ++i)
        {
            const auto off = processor.setProcessing (false), on = processor.setProcessing (true);
            EXPECT_TRUE (off == kResultOk || off == kNotImplemented);
            EXPECT_TRUE (on == kResultOk || on == kNotImplemented);
        }

        expectRawPlaysThrough (plugin, 1024, (juce::int64) rate);
        ASSERT_TRUE (plugin.stop());
    }
}

TEST (Lifecycle, TerminateAndInitialise)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE (cycle);
        ASSERT_TRUE (plugin.start (48000.0, 512));
        expectRawPlaysThrough (plugin, 512, cycle + 1);
        ASSERT_TRUE (plugin.terminate());
        ASSERT_TRUE (plugin.initialise());
    }

    ASSERT_TRUE (plugin.start (96000.0, 64));
    expectRawPlaysThrough (plugin, 64, 10);
}

TEST (Lifecycle, ManyInstancesCreatedAndDestroyed)
{
    // One after another, each played briefly.
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        auto instance = createInstance (48000.0, 128);
        ASSERT_NE (instance, nullptr);
        expectPlaysThrough (*instance, 256, 128, i);
    }

    // Several alive at once, played in turn and destroyed in another order than made.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (int i = 0; i < 4; ++i)
    {
        instances.push_back (createInstance (44100.0 * (i + 1) / 2, 64 << i));
        ASSERT_NE (instances.back(), nullptr);
    }

    for (int round = 0; round < 2; ++round)
        for (auto& instance : instances)
            expectPlaysThrough (*instance, 500, instance->getBlockSize(), round);

    instances.erase (instances.begin() + 1);
    instances.erase (instances.begin() + 2);
    instances.clear();

    // The module loaded and unloaded directly, beside and without hosted instances.
    for (int i = 0; i < 3; ++i)
    {
        Module module;
        RawPlugin plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.start (48000.0, 256));
        expectRawPlaysThrough (plugin, 256, i);
    }
}

TEST (Lifecycle, TailSeenByTheHost)
{
    // The host reads the tail in samples and divides by the rate it prepared, so the plug-in must
    // count the samples at that rate.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto instance = createInstance (rate, 512);
        ASSERT_NE (instance, nullptr);

        const auto seconds = instance->getTailLengthSeconds();
        const auto samples = query<Vst::IAudioProcessor> (*instance)->getTailSamples();
        RecordProperty ("tail_seconds_at_" + std::to_string ((int) rate), juce::String (seconds, 6).toStdString());

        EXPECT_NEAR (seconds, 10.0, 1.0e-9);
        EXPECT_EQ (samples, (uint32) juce::roundToInt (10.0 * rate));

        // The same after a change of rate on the same instance, and on a directly driven one.
        const auto otherRate = rate == 96000.0 ? 44100.0 : 96000.0;
        instance->releaseResources();
        instance->prepareToPlay (otherRate, 512);
        EXPECT_NEAR (instance->getTailLengthSeconds(), 10.0, 1.0e-9);

        Module module;
        RawPlugin plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.start (rate, 512));
        EXPECT_EQ (plugin.processor->getTailSamples(), (uint32) juce::roundToInt (10.0 * rate));
    }
}
