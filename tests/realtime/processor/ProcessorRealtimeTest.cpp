// The processor's audio callback as a host's audio thread drives it, while effects go live,
// bypass turns on and off and the safety guard mutes an effect. In the real-time build a lock,
// allocation or blocking call below processBlock ends the process.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace processortest;
using BuildState = TonquillProcessor::BuildState;

#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #define TONQUILL_TEST_REALTIME 1
 #endif
#endif

namespace
{
// The host's audio thread: blocks of every size the test asks for, stereo or mono, until stopped.
class AudioThread
{
public:
    AudioThread (TonquillProcessor& p, TestPlayHead& head) : processor (p), playHead (head)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<float> input { 0.5f };
    std::atomic<bool> mono { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> badSamples { 0 };

private:
    void run()
    {
        // Everything the callback touches is made before it runs.
        juce::AudioBuffer<float> stereo (2, 1024), single (1, 1024), none (0, 64);
        juce::MidiBuffer midi;
        const int sizes[] = { 256, 1, 17, 256, 1024, 0, 128 };
        int next = 0;

        while (! stop)
        {
            const auto n = sizes[next++ % 7];
            auto& buffer = mono ? single : stereo;
            const auto level = input.load();

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, n);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, n);

            if (next % 5 == 0)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            if (next % 11 == 0)
                processor.processBlock (none, midi);

            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (block.getSample (c, i)) || std::abs (block.getSample (c, i)) > 1.0f)
                        ++badSamples;

            playHead.info.setPpqPosition (playHead.info.getPpqPosition().orFallback (0.0) + 0.01);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }

    TonquillProcessor& processor;
    TestPlayHead& playHead;
    std::atomic<bool> stop { false };
    std::thread thread;
};

void waitForBlocks (AudioThread& audio, int count)
{
    const auto target = audio.blocks.load() + count;
    ASSERT_TRUE (waitUntil ([&] { return audio.blocks.load() >= target; }, 60000));
}
} // namespace

class ProcessorRealtime : public ProcessorTest
{
};

TEST_F (ProcessorRealtime, CallbackWhileEffectsGoLiveBypassTogglesAndTheGuardTrips)
{
    TestPlayHead head;
    head.info.setBpm (128.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    head.info.setIsPlaying (true);
    processor->setPlayHead (&head);
    prepare (48000.0, 256);

    AudioThread audio (*processor, head);
    waitForBlocks (audio, 20);

    // Builds from the build thread, one after another and in quick succession.
    EXPECT_EQ (build (effects::gain, "gain").state, BuildState::Ready);
    waitForBlocks (audio, 50);
    onMessageThread ([this] {
        for (int i = 0; i < 10; ++i)
            processor->requestBuild (i % 2 == 0 ? effects::half : effects::threeControls, "quick");
    });
    EXPECT_EQ (settled().state, BuildState::Ready);
    waitForBlocks (audio, 50);

    // A restore goes live on this thread; mono blocks meanwhile.
    audio.mono = true;
    juce::XmlElement xml ("TonquillState");
    xml.setAttribute ("source", effects::quarter);
    xml.setAttribute ("effectName", "Quarter");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor->status().state, BuildState::Ready);
    waitForBlocks (audio, 50);
    audio.mono = false;

    // Bypass on and off, and knobs moving.
    for (int i = 0; i < 6; ++i)
    {
        processor->getBypassParameter()->setValueNotifyingHost (i % 2 == 0 ? 1.0f : 0.0f);
        processor->getParameters()[0]->setValueNotifyingHost ((float) i / 5.0f);
        waitForBlocks (audio, 10);
    }

    // The guard mutes an effect that blows up.
    EXPECT_EQ (build (effects::blowsUpOnLoudInput, "fragile").state, BuildState::Ready);
    waitForBlocks (audio, 50);
    audio.input = 0.95f;
    EXPECT_TRUE (waitUntil ([this] { return processor->status().state == BuildState::GuardTripped; }, 10000));
    audio.input = 0.5f;

    // Cleared, and built again.
    onMessageThread ([this] { processor->clearEffect(); });
    waitForBlocks (audio, 20);
    EXPECT_EQ (build (effects::half, "half").state, BuildState::Ready);
    waitForBlocks (audio, 50);

    EXPECT_EQ (audio.badSamples.load(), 0);
}

#ifdef TONQUILL_TEST_REALTIME

namespace
{
void* volatile sink = nullptr;

void allocatesOnTheAudioThread() TONQUILL_NONBLOCKING;

void allocatesOnTheAudioThread()
{
    sink = std::malloc (64);
}
} // namespace

TEST (ProcessorRealtimeCheck, ThisBuildCatchesAnAllocation)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (allocatesOnTheAudioThread(), testing::ExitedWithCode (43), "RealtimeSanitizer");
}

#endif
