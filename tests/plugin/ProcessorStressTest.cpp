// Many processors and many requests at once, and processors destroyed while they build.

#include "EffectCache.h"
#include "ProcessorTestSupport.h"

#include <faust/dsp/llvm-dsp.h>

using namespace processortest;
using BuildState = TonquillProcessor::BuildState;

namespace
{
// Plays blocks of a sine through the processor on a thread of its own until stopped.
class AudioThread
{
public:
    explicit AudioThread (TonquillProcessor& p) : processor (p)
    {
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            int phase = 0;

            while (! stop)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) phase));

                processor.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 1.0f)
                            ++badSamples;

                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> badSamples { 0 };
    std::atomic<int> blocks { 0 };

private:
    TonquillProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

juce::String gainEffect (int number)
{
    return "process = *(" + juce::String (0.001 * number, 3) + "), *(" + juce::String (0.001 * number, 3) + ");";
}

std::unique_ptr<TonquillProcessor> preparedProcessor()
{
    auto processor = std::make_unique<TonquillProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    return processor;
}

// Lets the timers collect retired effects, forgets the effects kept for later builds of the
// same sources, then counts libfaust's live factories.
size_t liveFactories()
{
    juce::Thread::sleep (300);
    onMessageThread ([] {});
    tonquill::EffectCache::shared().clear();
    return getAllDSPFactories().size();
}
} // namespace

class ProcessorStress : public testing::Test
{
protected:
    ProcessorStress() { Environment::get(); }
};

TEST_F (ProcessorStress, TwoProcessorsBuildHundredsOfRequestsWhilePlaying)
{
    {
        auto first = preparedProcessor();
        auto second = preparedProcessor();
        AudioThread firstAudio (*first), secondAudio (*second);

        // Both build at once, each a stream of different effects; requests come faster than builds.
        for (int i = 1; i <= 300; ++i)
        {
            onMessageThread ([&] {
                first->requestBuild (gainEffect (i), "first " + juce::String (i));
                second->requestBuild (gainEffect (1000 - i), "second " + juce::String (i));
            });

            if (i % 50 == 25)
                onMessageThread ([&] { first->clearEffect(); });

            juce::Thread::sleep (i % 7);
        }

        for (auto* p : { first.get(), second.get() })
            ASSERT_TRUE (waitUntil ([p] { return p->status().state != BuildState::Building; }));

        onMessageThread ([] {});
        juce::Thread::sleep (300);

        EXPECT_EQ (first->status().state, BuildState::Ready);
        EXPECT_EQ (first->activeSource(), gainEffect (300));
        EXPECT_EQ (first->request(), "first 300");
        EXPECT_EQ (second->status().state, BuildState::Ready);
        EXPECT_EQ (second->activeSource(), gainEffect (700));
        EXPECT_EQ (firstAudio.badSamples.load(), 0);
        EXPECT_EQ (secondAudio.badSamples.load(), 0);
        EXPECT_GT (firstAudio.blocks.load(), 0);
    }

    EXPECT_EQ (liveFactories(), 0u) << "every effect was deleted";
}

TEST_F (ProcessorStress, ProcessorsDestroyedMidBuild)
{
    for (int round = 0; round < 12; ++round)
    {
        auto processor = preparedProcessor();
        auto audio = std::make_unique<AudioThread> (*processor);

        onMessageThread ([&] { processor->requestBuild (gainEffect (round + 1), "round"); });

        switch (round % 4)
        {
            case 0: break; // at once, while the job starts
            case 1: juce::Thread::sleep (20); break; // while it compiles or tests
            case 2:
                // With the message thread busy, so the finished build waits for its update.
                juce::MessageManager::callAsync ([] { juce::Thread::sleep (400); });
                juce::Thread::sleep (300);
                break;
            default:
                // After it went live, with retired effects waiting for the timer.
                ASSERT_TRUE (waitUntil ([&] { return processor->status().state == BuildState::Ready; }));
                onMessageThread ([&] { processor->requestBuild (gainEffect (500), "again"); });
                juce::Thread::sleep (5);
                break;
        }

        audio.reset();
        processor.reset();
    }

    EXPECT_EQ (liveFactories(), 0u) << "every effect was deleted";
}

TEST_F (ProcessorStress, ProcessorDestroyedOnTheMessageThreadWhileBuilding)
{
    auto processor = preparedProcessor();
    onMessageThread ([&] { processor->requestBuild (gainEffect (3), "r"); });
    juce::Thread::sleep (10);
    onMessageThread ([&] { processor.reset(); });
    EXPECT_EQ (liveFactories(), 0u);
}
