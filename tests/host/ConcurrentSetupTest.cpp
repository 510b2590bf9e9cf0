// Hosts call setActive, setupProcessing and the bus calls from whatever thread they like, some
// while another thread is still processing. A block must never run on buffers those calls are
// replacing: each block either plays the effect or comes out silent, and playing goes on as before
// once the calls stop. Also built and run under the thread and address sanitizers.

#include "ProcessorHostSupport.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/common/memorystream.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tonquill::testhost;
using namespace Steinberg;

namespace
{
constexpr float kGain = 0.5f;

// Gives the component a saved state that plays the gain effect.
bool loadGainEffect (RawPlugin& plugin)
{
    auto stream = owned (new MemoryStream());

    if (plugin.component->getState (stream) != kResultOk)
        return false;

    auto xml = pluginStateXml (juce::MemoryBlock (stream->getData(), (size_t) stream->getSize()));

    if (xml == nullptr)
        return false;

    xml->setAttribute ("source", processorhost::gainSource (kGain));
    xml->setAttribute ("effectName", "Test");

    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*xml, data);
    return plugin.component->setState (streamOf (data)) == kResultOk;
}

enum class Block { effect, silent, wrong };

// What one block of the gain effect came out as.
Block judge (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    bool silent = true, effect = true;

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto y = output.getSample (c, i);
            silent = silent && y == 0.0f;
            effect = effect && std::abs (y - kGain * input.getSample (c, i)) <= 1.0e-6f;
        }
    }

    return effect ? Block::effect : silent ? Block::silent : Block::wrong;
}

Block playBlock (RawPlugin& plugin, int numSamples, juce::int64 seed)
{
    const auto input = noise (2, numSamples, seed);
    juce::AudioBuffer<float> output (2, numSamples);
    output.clear();
    uint64 flags = 0;

    if (plugin.process (input, output, 0, flags) != kResultOk)
        return Block::wrong;

    return judge (input, output);
}
} // namespace

TEST (ConcurrentSetup, SetUpOnOneThreadWhileAnotherProcesses)
{
    processorhost::usePrivateFolders();

    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());
    ASSERT_TRUE (plugin.start (48000.0, 512));
    ASSERT_TRUE (loadGainEffect (plugin));

    // Past the effect's fade-in, every block is the effect.
    for (int i = 0; i < 12; ++i)
        playBlock (plugin, 512, i);

    ASSERT_EQ (playBlock (plugin, 512, 100), Block::effect);

    std::atomic<bool> stop { false };
    std::atomic<int> played { 0 }, silent { 0 }, wrong { 0 };

    // Sizes under, at and over each prepared maximum below; over it the block is split.
    std::thread audio ([&]
    {
        const int sizes[] = { 512, 1, 300, 1500, 64 };

        for (juce::int64 n = 0; ! stop.load(); ++n)
        {
            const auto result = playBlock (plugin, sizes[n % 5], 1000 + n);
            (result == Block::effect ? played : result == Block::silent ? silent : wrong)++;
        }
    });

    struct Setup { double rate; int32 maxBlock; int32 mode; };
    const Setup setups[] = { { 44100.0, 128, Vst::kRealtime }, { 96000.0, 1024, Vst::kOffline },
                             { 48000.0, 512, Vst::kRealtime }, { 48000.0, 64, Vst::kPrefetch } };

    auto& component = *plugin.component;
    auto& processor = *plugin.processor;
    int calls = 0;

    // A host reconfiguring: deactivate, set the buses and the processing, activate again; now and
    // then a new setup while still active, as some hosts do. Between two rounds the other thread
    // plays at least one block, so the calls keep landing on blocks in progress.
    for (; calls < 300; ++calls)
    {
        const auto before = played.load();
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;

        while (played.load() == before && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        auto setup = setups[calls % 4];
        Vst::ProcessSetup processSetup { setup.mode, Vst::kSample32, setup.maxBlock, setup.rate };

        if (calls % 5 == 4)
        {
            processor.setupProcessing (processSetup);
        }
        else
        {
            Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kStereo;
            processor.setProcessing (false);
            component.setActive (false);
            processor.setBusArrangements (&in, 1, &out, 1);
            component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
            component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
            processor.setupProcessing (processSetup);
            component.setActive (true);
            processor.setProcessing (true);
        }
    }

    stop = true;
    audio.join();

    RecordProperty ("blocks_played", played.load());
    RecordProperty ("blocks_silent", silent.load());
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GE (played.load(), calls);

    // Set up once more, on this thread alone: the effect plays on, whole.
    ASSERT_TRUE (plugin.stop());
    ASSERT_TRUE (plugin.start (48000.0, 512));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (playBlock (plugin, 512, 2000 + i), Block::effect);
}
