#pragma once

// Helpers for the processor's tests: a private environment (library, preset and settings
// folders), JUCE's message loop on a thread of its own as the plug-in client runs it on Linux,
// a play head the tests set, and small effects to build.

#include "MessageThread.h"
#include "PluginProcessor.h"
#include "ScopedEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace processortest
{

// Small effects, each with two inputs and two outputs.
namespace effects
{
    inline const char* const half = "process = *(0.5), *(0.5);";
    inline const char* const quarter = "process = *(0.25), *(0.25);";
    inline const char* const gain = "g = hslider(\"Gain\", 0.5, 0, 1, 0.01);\nprocess = *(g), *(g);";
    inline const char* const threeControls =
        "a = hslider(\"A\", 0.25, 0, 1, 0.01);\nb = hslider(\"B\", 20, 0, 100, 1);\n"
        "c = checkbox(\"C\");\nprocess = *(a * (1 + b * 0.001) * (1 - c * 0.5)), *(a);";
    inline const char* const doesNotCompile = "process = undefinedThing;";
    inline const char* const tooLoud = "process = *(10), *(10);";
    // Passes the safety test (its signals stay at 0.5) and blows up on input above 0.9.
    inline const char* const blowsUpOnLoudInput =
        "process = par(i, 2, \\(x).(select2(abs(x) > 0.9, x, 2000.0)));";

    inline juce::String withControls (int count)
    {
        juce::String source;
        juce::String sum = "0";

        for (int i = 0; i < count; ++i)
        {
            source << "k" << i << " = hslider(\"K" << juce::String (i).paddedLeft ('0', 2) << "\", 0.5, 0, 1, 0.01);\n";
            sum << " + k" << i;
        }

        source << "g = (" << sum << ") * 0.05;\nprocess = *(g), *(g);";
        return source;
    }
}

//==============================================================================
// Set up once per process when a test first needs it: folders in a scratch place, JUCE, and the
// message thread. Torn down after the last test, while the framework's statics still live.
class Environment
{
public:
    static Environment& get()
    {
        if (instance() == nullptr)
            instance().reset (new Environment());

        return *instance();
    }

    static void tearDown() { instance().reset(); }

    ~Environment()
    {
        messageThread.reset();
        initialiser.reset();
    }

private:
    static std::unique_ptr<Environment>& instance()
    {
        static std::unique_ptr<Environment> environment;
        return environment;
    }

    Environment()
    {
        for (auto* name : { "config", "presets", "settings" })
            (scratch / name).createDirectory();

        ::setenv ("XDG_CONFIG_HOME", (scratch / "config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TONQUILL_PRESET_DIR", (scratch / "presets").getFullPathName().toRawUTF8(), 1);
        ::setenv ("TONQUILL_SETTINGS_DIR", (scratch / "settings").getFullPathName().toRawUTF8(), 1);

        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        messageThread = std::make_unique<MessageThread>();
    }

    ScratchFolder scratch; // removed after the framework is shut down
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    std::unique_ptr<MessageThread> messageThread;
};

struct EnvironmentTearDown : testing::Environment
{
    void TearDown() override { processortest::Environment::tearDown(); }
};

inline const auto* const environmentTearDown = testing::AddGlobalTestEnvironment (new EnvironmentTearDown());

// Runs the function on the message thread and returns its result.
template <typename Function>
auto onMessageThread (Function&& function) -> decltype (function())
{
    using Result = decltype (function());
    std::packaged_task<Result()> task (std::forward<Function> (function));
    auto result = task.get_future();
    juce::MessageManager::callAsync ([&task] { task(); });
    return result.get();
}

// Polls until the condition holds; false after the time limit.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 120000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

//==============================================================================
// A knob parameter's value, and setting it as the host does.
inline float knob (TonquillProcessor& processor, int index)
{
    return processor.getParameters()[index]->getValue();
}

inline void setKnob (TonquillProcessor& processor, int index, float value)
{
    processor.getParameters()[index]->setValueNotifyingHost (value);
}

//==============================================================================
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! reportsPosition)
            return {};

        return info;
    }

    PositionInfo info;
    bool reportsPosition = true;
};

// A processor made, prepared and torn down on the test's behalf.
class ProcessorTest : public testing::Test
{
protected:
    ProcessorTest()
    {
        Environment::get();
        processor = std::make_unique<TonquillProcessor>();
    }

    ~ProcessorTest() override
    {
        processor.reset();
    }

    void prepare (double rate = 48000.0, int block = 512)
    {
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    // Requests a build on the message thread and waits until the status leaves Building.
    TonquillProcessor::Status build (const juce::String& source, const juce::String& request = "a test effect",
                                     std::optional<TonquillProcessor::Knobs> knobs = std::nullopt,
                                     std::optional<TonquillProcessor::Identity> identity = std::nullopt)
    {
        onMessageThread ([&] { processor->requestBuild (source, request, knobs, identity); });
        return settled();
    }

    TonquillProcessor::Status settled()
    {
        EXPECT_TRUE (waitUntil ([this] { return processor->status().state != TonquillProcessor::BuildState::Building; }));
        // The change message and everything queued before it have been delivered once this returns.
        onMessageThread ([] {});
        return processor->status();
    }

    // Runs a buffer through processBlock in blocks of the given size.
    void play (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processor->processBlock (block, midi);
        }
    }

    static juce::AudioBuffer<float> constant (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);

        return buffer;
    }

    // Plays enough of a constant stereo signal for any crossfade to end and returns the last sample.
    float settledOutput (float input)
    {
        auto buffer = constant (2, 9600, input);
        play (buffer, 480);
        return buffer.getSample (0, buffer.getNumSamples() - 1);
    }

    std::unique_ptr<TonquillProcessor> processor;
};

} // namespace processortest
