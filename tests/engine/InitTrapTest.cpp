// Integer divisions by zero in an effect's init: Faust works out its constants there from the
// sample rate, so an effect may start at one rate and trap at another.

#include "ArithmeticTrap.h"
#include "BuildPipeline.h"
#include "LiveEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tonquill;

namespace
{
const LiveEngine::Knobs noKnobs {};

// Each source traps on both back ends at the rates marked, in its init only.
struct Divider
{
    const char* name;
    std::string source;
    bool trapsAt44100, trapsAt48000, trapsAt96000;
    float leftGain;    // where it starts
};

const std::vector<Divider>& dividers()
{
    static const std::vector<Divider> table {
        { "below 96 kHz", test::withStdfaust ("process = _ * (1000 % int(ma.SR / 96000)), _;"), true, true, false, 0.0f },
        { "below 48 kHz", test::withStdfaust ("process = _ * (1000 % int(ma.SR / 48000)), _;"), true, false, false, 0.0f },
        { "at 44.1 kHz only", test::withStdfaust ("process = _ * (float(1000 % (int(ma.SR) - 44100)) * 0.002), _;"),
          true, false, false, 2.0f },
    };
    return table;
}

bool trapsAt (const Divider& d, double rate)
{
    return rate == 44100.0 ? d.trapsAt44100 : rate == 48000.0 ? d.trapsAt48000 : d.trapsAt96000;
}

// Traps no one holds: a jump that skipped a release would leave one taken for good.
int freeTraps()
{
    std::vector<ArithmeticTrap*> taken;
    while (auto* trap = ArithmeticTrap::claim())
        taken.push_back (trap);
    for (auto* trap : taken)
        trap->release();
    return (int) taken.size();
}

// A signal that changes from sample to sample, so dry output is recognised.
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t length) : left (length), right (length)
    {
        for (size_t i = 0; i < length; ++i)
        {
            left[i] = 0.001f * (float) (i % 97);
            right[i] = -0.002f * (float) (i % 89);
        }
    }
};

Stereo play (LiveEngine& engine, size_t length)
{
    Stereo signal (length);
    for (size_t start = 0; start < length; start += 512)
    {
        float* channels[] = { signal.left.data() + start, signal.right.data() + start };
        engine.process (channels, 2, (int) std::min<size_t> (512, length - start), noKnobs, false, {});
    }
    return signal;
}
} // namespace

TEST (InitTrap, AnEffectThatDividesByZeroAtTheRateDoesNotStart)
{
    for (const auto backend : test::bothBackends())
    {
        for (const auto& d : dividers())
        {
            SCOPED_TRACE (std::string (backendName (backend)) + ", " + d.name);
            const auto compiled = CompiledEffect::compile (d.source, backend, test::libraryDir());
            ASSERT_NE (compiled.effect, nullptr) << compiled.error;

            for (const double rate : { 44100.0, 48000.0, 96000.0 })
            {
                std::string error;
                const auto instance = compiled.effect->createInstance (rate, error);
                if (trapsAt (d, rate))
                {
                    EXPECT_EQ (instance, nullptr) << rate;
                    EXPECT_EQ (error, startTrapMessage (rate));
                }
                else
                {
                    ASSERT_NE (instance, nullptr) << rate << ": " << error;
                    EXPECT_FALSE (instance->broken);
                }
            }

            // The dsp of each failed start is deleted with it.
            EXPECT_EQ (compiled.effect.use_count(), 1);
        }
    }

    EXPECT_EQ (startTrapMessage (44100.0), "The effect would crash the host when it starts at 44100 Hz: it divides an integer by zero. "
                                           "Keep every integer divisor, such as the right side of %, at 1 or more at every sample rate.");
    EXPECT_EQ (freeTraps(), ArithmeticTrap::capacity);
}

TEST (InitTrap, TheBuildStopsAtInstanceCreation)
{
    for (const auto backend : test::bothBackends())
    {
        for (const auto& d : dividers())
        {
            for (const double rate : { 44100.0, 48000.0 })
            {
                SCOPED_TRACE (std::string (backendName (backend)) + ", " + d.name + ", " + std::to_string (rate));
                BuildRequest request;
                request.source = d.source;
                request.backend = backend;
                request.sampleRate = rate;
                request.libraryDir = test::libraryDir();
                request.checkCpu = false;
                const auto result = buildEffect (request);

                EXPECT_EQ (result.ok, ! trapsAt (d, rate));
                if (trapsAt (d, rate))
                {
                    EXPECT_EQ (result.stage, 2);
                    EXPECT_EQ (result.error, startTrapMessage (rate));
                    EXPECT_EQ (result.instance, nullptr);
                }
                else
                {
                    ASSERT_NE (result.instance, nullptr) << result.error;
                    EXPECT_EQ (result.stage, 3);
                }
            }
        }
    }
}

// The host moves to 44.1 kHz while an effect plays: its new init traps, and the engine mutes it
// as if it had faulted, for good.
TEST (InitTrap, PreparingTheEngineAtARateThatTrapsMutesThePlayingEffect)
{
    for (const auto backend : test::bothBackends())
    {
        for (const auto& d : dividers())
        {
            if (d.trapsAt48000)
                continue;

            SCOPED_TRACE (std::string (backendName (backend)) + ", " + d.name);
            auto built = test::build (d.source, backend, 48000.0);
            ASSERT_TRUE (built) << built.error;
            auto compiled = built.compiled.effect;
            built.compiled.effect.reset();

            LiveEngine engine;
            engine.submit (std::move (built.instance));
            engine.prepare (48000.0, 512);
            auto out = play (engine, 1024);
            EXPECT_NEAR (out.left[1000], Stereo (1024).left[1000] * d.leftGain, 1.0e-6f);

            for (const double rate : { 44100.0, 48000.0 })
            {
                engine.prepare (rate, 512);
                const Stereo dry (2048);
                out = play (engine, 2048);
                EXPECT_EQ (out.left, dry.left) << rate;
                EXPECT_EQ (out.right, dry.right) << rate;
                EXPECT_EQ (engine.faultCount.load(), 1) << rate;
            }

            // The broken effect makes way for the next as any muted one does.
            std::string error;
            engine.submit (compiled->createInstance (48000.0, error));
            engine.prepare (48000.0, 512);
            out = play (engine, 1024);
            EXPECT_NEAR (out.left[1000], Stereo (1024).left[1000] * d.leftGain, 1.0e-6f);
            EXPECT_TRUE (engine.collectGarbage());
            EXPECT_EQ (compiled.use_count(), 2);
        }
    }
    EXPECT_EQ (freeTraps(), ArithmeticTrap::capacity);
}

// Going live at the host's rate: the instance is prepared before it is handed over, and the
// engine fades from the playing effect to the dry signal as for an effect that faults at once.
TEST (InitTrap, AnEffectWhosePrepareTrappedIsMutedWhenHandedOver)
{
    for (const auto backend : test::bothBackends())
    {
        for (const auto& d : dividers())
        {
            if (d.trapsAt48000)
                continue;

            SCOPED_TRACE (std::string (backendName (backend)) + ", " + d.name);
            auto divider = test::build (d.source, backend, 48000.0);
            auto gain = test::build ("process = *(2), *(3);", backend, 44100.0);
            ASSERT_TRUE (divider && gain) << divider.error << gain.error;

            divider.instance->prepare (44100.0);
            EXPECT_TRUE (divider.instance->broken);
            divider.instance->prepare (48000.0);
            EXPECT_TRUE (divider.instance->broken) << "broken for good";

            LiveEngine engine;
            engine.submit (std::move (gain.instance));
            engine.prepare (44100.0, 512);
            play (engine, 512);
            engine.submit (std::move (divider.instance));

            constexpr int fade = 2205;    // 50 ms
            const Stereo dry (fade + 600);
            const auto out = play (engine, fade + 600);
            for (int i = 0; i < fade + 600; ++i)
            {
                const float t = std::min ((float) i / (float) fade, 1.0f);
                const auto at = (size_t) i;
                ASSERT_NEAR (out.left[at], 2.0f * dry.left[at] + (dry.left[at] - 2.0f * dry.left[at]) * t, 1.0e-6f) << i;
                ASSERT_NEAR (out.right[at], 3.0f * dry.right[at] + (dry.right[at] - 3.0f * dry.right[at]) * t, 1.0e-6f) << i;
            }
            EXPECT_EQ (engine.faultCount.load(), 1);

            EXPECT_TRUE (engine.collectGarbage());
            EXPECT_EQ (gain.compiled.effect.use_count(), 1);
        }
    }
    EXPECT_EQ (freeTraps(), ArithmeticTrap::capacity);
}
