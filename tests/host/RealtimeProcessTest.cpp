// The audio thread must never wait on the heap: once warmed up, a process call makes no heap call,
// whatever the block holds (parameter changes, transport, sizes under, at and over the prepared one).

#include "HeapCalls.h"
#include "TestHost.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace tonquill::testhost;
using namespace Steinberg;

namespace
{
// A host-side object of one interface whose lifetime is the test's: reference counting is a no-op.
template <typename Interface>
class TestOwned : public Interface
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<Interface*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Host-side parameter queues with fixed room, so that the test itself never allocates while
// counting.
class ValueQueue final : public TestOwned<Vst::IParamValueQueue>
{
public:
    void reset (Vst::ParamID newId) noexcept { id = newId; numPoints = 0; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override         { return numPoints; }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= numPoints)
            return kResultFalse;

        offset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        if (numPoints == (int32) points.size())
            return kResultFalse;

        index = numPoints++;
        points[(size_t) index] = { offset, value };
        return kResultTrue;
    }

private:
    struct Point { int32 offset; Vst::ParamValue value; };

    Vst::ParamID id = 0;
    int32 numPoints = 0;
    std::array<Point, 16> points {};
};

class ParameterChanges final : public TestOwned<Vst::IParameterChanges>
{
public:
    void clear() noexcept { numQueues = 0; }

    int32 PLUGIN_API getParameterCount() override { return numQueues; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < numQueues ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (index = 0; index < numQueues; ++index)
            if (queues[(size_t) index].getParameterId() == id)
                return &queues[(size_t) index];

        if (numQueues == (int32) queues.size())
            return nullptr;

        index = numQueues++;
        queues[(size_t) index].reset (id);
        return &queues[(size_t) index];
    }

private:
    int32 numQueues = 0;
    std::array<ValueQueue, 256> queues;
};
} // namespace

// Without this the test below could pass by not seeing the bundle's heap calls at all.
TEST (RealtimeSafety, HeapCallsInsideTheBundleAreCounted)
{
    Module module;
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    const auto parameters = plugin.parameters();
    ASSERT_FALSE (parameters.empty());

    // Making a value's text builds strings inside the bundle.
    Vst::String128 text {};
    const auto calls = heapcalls::during ([&] { plugin.controller->getParamStringByValue (parameters.front().id, 1.0, text); });
    EXPECT_GT (calls, 0);
}

// JUCE 7.0.5's VST3 client copied each input bus's channel mapping, a vector, on every block: a
// malloc and a free per block on the audio thread.
TEST (RealtimeSafety, ProcessMakesNoHeapCalls)
{
    constexpr int prepared = 512;
    constexpr double sampleRate = 48000.0;

    // Flushes without audio (0), under, at and over the prepared size (those go in sub-blocks).
    const int blockSizes[] = { prepared, 0, 64, 1, prepared - 1, prepared + 1, 2 * prepared, 3 * prepared - 37 };
    constexpr int longest = 3 * prepared - 37;
    constexpr int measuredRounds = 2;

    for (const auto numChannels : { 2, 1 })
    {
        SCOPED_TRACE (numChannels == 2 ? "stereo" : "mono");
        Module module;
        RawPlugin plugin (module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (plugin.start (sampleRate, prepared, numChannels));

        std::vector<Vst::ParamID> ids;

        for (const auto& info : plugin.parameters())
            if ((info.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
                ids.push_back (info.id);

        ASSERT_FALSE (ids.empty());

        const auto input = noise (numChannels, longest);
        juce::AudioBuffer<float> output (numChannels, longest);
        std::array<float*, 2> inputChannels {}, outputChannels {};

        for (int c = 0; c < numChannels; ++c)
        {
            inputChannels[(size_t) c] = const_cast<float*> (input.getReadPointer (c));
            outputChannels[(size_t) c] = output.getWritePointer (c);
        }

        Vst::AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = outputBus.numChannels = numChannels;
        inputBus.channelBuffers32 = inputChannels.data();
        outputBus.channelBuffers32 = outputChannels.data();

        ParameterChanges inputChanges, outputChanges;

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kSystemTimeValid
                      | Vst::ProcessContext::kContTimeValid | Vst::ProcessContext::kProjectTimeMusicValid
                      | Vst::ProcessContext::kBarPositionValid | Vst::ProcessContext::kTempoValid
                      | Vst::ProcessContext::kTimeSigValid;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;

        int blockIndex = 0;

        // The first round warms up: whatever happens once per thread or once per kind of block.
        for (int round = 0; round <= measuredRounds; ++round)
        {
            for (const auto numSamples : blockSizes)
            {
                // Several points per parameter across the block; the last one alternates low and
                // high, so that every block changes every parameter (and toggles the bypass).
                inputChanges.clear();
                const auto last = blockIndex % 2 == 0 ? 0.8 : 0.2;

                for (size_t p = 0; p < ids.size(); ++p)
                {
                    int32 index = 0;
                    auto* queue = inputChanges.addParameterData (ids[p], index);
                    ASSERT_NE (queue, nullptr);

                    for (const auto offset : { 0, numSamples / 3, (2 * numSamples) / 3 })
                        queue->addPoint (offset, std::fmod (0.37 * (double) (p + 1) + 0.11 * offset, 1.0), index);

                    queue->addPoint (juce::jmax (0, numSamples - 1), last, index);
                }

                outputChanges.clear();
                output.clear();

                Vst::ProcessData data;
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = numSamples;
                data.numInputs = numSamples > 0 ? 1 : 0;
                data.numOutputs = numSamples > 0 ? 1 : 0;
                data.inputs = numSamples > 0 ? &inputBus : nullptr;
                data.outputs = numSamples > 0 ? &outputBus : nullptr;
                data.inputParameterChanges = &inputChanges;
                data.outputParameterChanges = &outputChanges;
                data.processContext = &context;

                tresult result = kResultFalse;
                const auto calls = heapcalls::during ([&] { result = plugin.processor->process (data); });

                EXPECT_EQ (result, kResultTrue) << numSamples << " samples";

                if (round > 0)
                    EXPECT_EQ (calls, 0) << "heap calls while processing " << numSamples << " samples, round " << round;

                context.projectTimeSamples += numSamples;
                context.continousTimeSamples += numSamples;
                context.projectTimeMusic += numSamples * context.tempo / (60.0 * sampleRate);
                context.systemTime += (int64) (numSamples * 1.0e9 / sampleRate);
                ++blockIndex;
            }
        }

        EXPECT_TRUE (plugin.stop());
    }
}
