/*
 * Checks the ring buffer that takes in audio, the Fourier transform, and the analyser that turns
 * the newest samples into band levels, a spectrum and a kick value. The analyser tests push
 * samples into a fresh tap, call update with a time step, and compare the result with smoothing
 * worked out from the same rates. Order matters: update works on what the tap holds at that moment
 * and builds on the values of earlier calls, so a test either counts its steps from rest or runs
 * until the values have settled.
 */
#include "VisualTap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using tonquill::VisualAnalyser;
using tonquill::VisualTap;

namespace
{
constexpr double pi = 3.14159265358979323846;

void pushMono (VisualTap& tap, const std::vector<float>& samples)
{
    const float* channels[] = { samples.data() };
    tap.push (channels, 1, (int) samples.size());
}

// A sine centred on an analysis bin (48 kHz, 2048-point window).
std::vector<float> binSine (int bin, float amplitude, int numSamples, int64_t start = 0)
{
    std::vector<float> out ((size_t) numSamples);
    // Bin b makes b whole cycles in 2048 samples, so bin 3 is 3 * 48000 / 2048 = 70.3 Hz. Passing
    // the running sample count as start keeps the phase continuous from block to block; a jump
    // would spread energy into other bins.
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * bin * (double) (start + i) / 2048.0);
    return out;
}

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

float maxSpec (const VisualAnalyser::Output& out)
{
    return *std::max_element (out.spec.begin(), out.spec.end());
}

// Every bin of the analysis sees the same level: one impulse at the
// window's centre, scaled so that each bin reads `db` after windowing.
std::vector<float> flatSpectrumFrame (float db)
{
    constexpr double windowSum = 1023.5; // sum of the 2048-point Hann window
    // The symmetric window peaks between samples 1023 and 1024, so the weight here is just under
    // 1: 0.5 - 0.5 cos (2 pi * 1023 / 2047) equals this expression.
    const double centreWeight = 0.5 + 0.5 * std::cos (pi / 2047.0);
    std::vector<float> frame (2048, 0.0f);
    // An impulse gives every bin the same magnitude, its height times its window weight. A sine of
    // amplitude 1 gives its bin half the window sum, hence the factor 2. For -55 dB the height is
    // about 0.00178 * 1023.5 / 2 = 0.91.
    frame[1023] = (float) (dbToGain (db) * windowSum / (2.0 * centreWeight));
    return frame;
}
} // namespace

//==============================================================================
TEST (VisualTap, MonoIsStoredUnchangedAndStereoAsTheMean)
{
    VisualTap tap;
    const std::vector<float> left { 0.25f, -1.0f, 0.75f };
    const std::vector<float> right { 0.75f, 1.0f, 0.0f };

    pushMono (tap, left);
    const float* stereo[] = { left.data(), right.data() };
    tap.push (stereo, 2, 3);

    // The count is in frames: a stereo push of three adds 3, not 6.
    EXPECT_EQ (tap.written.load(), 6u);

    float out[6] {};
    tap.read (out, 6);
    const float expected[] { 0.25f, -1.0f, 0.75f, 0.5f, 0.0f, 0.375f };
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (out[i], expected[i]) << i;
}

TEST (VisualTap, EmptyPushesChangeNothing)
{
    VisualTap tap;
    const std::vector<float> samples { 1.0f, 2.0f };
    const float* channels[] = { samples.data() };

    tap.push (channels, 0, 2);
    tap.push (channels, 1, 0);
    tap.push (channels, -1, 2);
    tap.push (nullptr, 1, 2);

    EXPECT_EQ (tap.written.load(), 0u);
    // Filled with a value the tap never held, to prove that read writes the zeros itself.
    float out[2] { 9.0f, 9.0f };
    tap.read (out, 2);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
}

TEST (VisualTap, ReadGivesTheLatestSamplesOldestFirst)
{
    VisualTap tap;

    // Before the stream start: zeros, then the samples.
    pushMono (tap, { 1.0f, 2.0f, 3.0f });
    float shortRead[5];
    std::fill (std::begin (shortRead), std::end (shortRead), 9.0f);
    tap.read (shortRead, 5);
    const float expectedShort[] { 0.0f, 0.0f, 1.0f, 2.0f, 3.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (shortRead[i], expectedShort[i]) << i;

    // After wrapping several times the ring holds the last 8192.
    std::vector<float> ramp (20000);
    // Carries on from 1, 2, 3, so that each sample's value is its position in the stream, counted
    // from 1.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) (i + 4);
    pushMono (tap, ramp);
    EXPECT_EQ (tap.written.load(), 20003u);

    std::vector<float> all (10000, -1.0f);
    tap.read (all.data(), (int) all.size());
    // The oldest sample kept is 20003 - 8192 + 1 = 11812, and the newest is 20003.
    for (int i = 0; i < VisualTap::ringSize; ++i)
        ASSERT_EQ (all[(size_t) i], (float) (20003 - VisualTap::ringSize + i + 1)) << i;
    EXPECT_EQ (all[(size_t) VisualTap::ringSize], -1.0f); // past min(n, 8192): untouched
}

//==============================================================================
TEST (Fft, MatchesADirectTransform)
{
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const size_t n : { 2u, 8u, 64u })
    {
        std::vector<std::complex<float>> data (n);
        for (auto& x : data)
            x = { value (random), value (random) };

        // The transform works in place; the untouched input is needed for the direct sum.
        auto transformed = data;
        tonquill::fft (transformed);

        for (size_t k = 0; k < n; ++k)
        {
            std::complex<double> sum;
            // Summed in double, so the reference adds next to nothing to the tolerance. It also
            // fixes the convention: negative exponent, no scaling by n.
            for (size_t t = 0; t < n; ++t)
                sum += std::complex<double> (data[t]) * std::polar (1.0, -2.0 * pi * (double) (k * t) / (double) n);
            EXPECT_NEAR (transformed[k].real(), sum.real(), 1.0e-4) << n << " " << k;
            EXPECT_NEAR (transformed[k].imag(), sum.imag(), 1.0e-4) << n << " " << k;
        }
    }
}

TEST (Fft, LeavesShortAndUnevenLengthsAlone)
{
    for (const size_t n : { 0u, 1u, 3u, 12u })
    {
        std::vector<std::complex<float>> data (n, { 0.5f, -0.25f });
        const auto before = data;
        tonquill::fft (data);
        EXPECT_EQ (data, before) << n;
    }
}

//==============================================================================
TEST (VisualAnalyser, SilenceGivesZeros)
{
    VisualTap tap;
    VisualAnalyser analyser;

    for (int frame = 0; frame < 30; ++frame)
    {
        // 1600 samples are 1/30 s at 48 kHz, matching the time step.
        pushMono (tap, std::vector<float> (1600, 0.0f));
        const auto& out = analyser.update (tap, 1.0f / 30.0f);
        EXPECT_EQ (out.low, 0.0f);
        EXPECT_EQ (out.mid, 0.0f);
        EXPECT_EQ (out.high, 0.0f);
        EXPECT_EQ (out.level, 0.0f);
        EXPECT_EQ (out.kick, 0.0f);
        EXPECT_EQ (maxSpec (out), 0.0f);
    }
}

TEST (VisualAnalyser, BinLevelMapsMinus90To0AndMinus20To1)
{
    struct Case
    {
        float db;
        float level;
    };

    // The level is (db + 90) / 70, clamped to 0..1: -55 dB gives 35 / 70 = 0.5, while -6 dB would
    // give 1.2 and is held at 1.
    for (const auto& c : { Case { -6.0f, 1.0f }, Case { -20.0f, 1.0f }, Case { -55.0f, 0.5f },
                           Case { -90.0f, 0.0f }, Case { -110.0f, 0.0f } })
    {
        VisualTap tap;
        VisualAnalyser analyser;
        const VisualAnalyser::Output* out = nullptr;

        // A 2343.75 Hz sine: bin 100.
        for (int frame = 0; frame < 6; ++frame)
        {
            pushMono (tap, binSine (100, dbToGain (c.db), 2048, frame * 2048));
            // Six steps of 0.25 s leave 0.55^90 of the starting gap, so the spectrum has settled
            // by the time it is compared.
            out = &analyser.update (tap, 0.25f);
        }

        EXPECT_NEAR (maxSpec (*out), c.level, 1.0e-3) << c.db;
    }
}

TEST (VisualAnalyser, FlatSpectrumGivesTheBandGainsAndSmoothing)
{
    VisualTap tap;
    VisualAnalyser analyser;
    const auto frame = flatSpectrumFrame (-55.0f); // every bin at level 0.5

    // One frame from rest: each step of smoothing is visible.
    constexpr float c = 1.0f / 30.0f;
    pushMono (tap, frame);
    // A copy, not a reference, so that the loop below can assign to it.
    auto out = analyser.update (tap, c);

    // Bins are smoothed first: 0.55^2 = 0.3025 of the gap remains, giving 0.349 of the final 0.5.
    const float magnitude = 0.5f * (1.0f - std::pow (0.55f, 60.0f * c));
    // The overall level comes from the samples before windowing. With a single non-zero sample the
    // RMS is its height over sqrt (2048).
    const float rms = frame[1023] / std::sqrt (2048.0f);
    // Bands take the already smoothed bins and are smoothed once more, each at its own rate: low
    // is 0.487 * 0.349 * 1.15, about 0.195.
    EXPECT_NEAR (out.low, (1.0f - std::exp (-20.0f * c)) * magnitude * 1.15f, 1.0e-4f);
    EXPECT_NEAR (out.mid, (1.0f - std::exp (-14.0f * c)) * magnitude * 1.3f, 1.0e-4f);
    EXPECT_NEAR (out.high, (1.0f - std::exp (-20.0f * c)) * magnitude * 1.6f, 1.0e-4f);
    EXPECT_NEAR (out.level, (1.0f - std::exp (-14.0f * c)) * rms * 3.2f, 1.0e-4f);
    for (float value : out.spec)
        ASSERT_NEAR (value, magnitude, 1.0e-4f);

    // Settled.
    for (int i = 0; i < 8; ++i)
    {
        pushMono (tap, frame);
        out = analyser.update (tap, 0.25f);
    }
    // With smoothing done only the gains remain, such as 0.5 * 1.15 = 0.575.
    EXPECT_NEAR (out.low, 0.575f, 1.0e-4f);
    EXPECT_NEAR (out.mid, 0.65f, 1.0e-4f);
    EXPECT_NEAR (out.high, 0.8f, 1.0e-4f);
    EXPECT_NEAR (out.level, rms * 3.2f, 1.0e-4f);
    for (float value : out.spec)
        ASSERT_NEAR (value, 0.5f, 1.0e-4f);
}

TEST (VisualAnalyser, SineInTheHighBandLeavesTheOthersDark)
{
    VisualTap tap;
    VisualAnalyser analyser;
    VisualAnalyser::Output out;

    // 7031.25 Hz at -6 dB, already running, then one second at 30 frames a second.
    pushMono (tap, binSine (300, 0.5f, 2048));
    for (int frame = 0; frame < 30; ++frame)
    {
        // Each window still holds 448 samples of the block before, so the sine must continue
        // without a step or the low and mid bands would light up.
        pushMono (tap, binSine (300, 0.5f, 1600, 2048 + frame * 1600));
        out = analyser.update (tap, 1.0f / 30.0f);
    }

    EXPECT_EQ (out.low, 0.0f);
    EXPECT_EQ (out.mid, 0.0f);
    EXPECT_GT (out.high, 0.0f);
    EXPECT_LT (out.high, 0.1f); // a few of its 428 bins
    // The RMS 0.354 * 3.2 gives 1.13. The cap comes before the smoothing, so after one second the
    // value is 1 - exp (-14), not 1.
    EXPECT_NEAR (out.level, 1.0f - std::exp (-14.0f), 1.0e-4f); // the level 1.13 is capped at 1
    EXPECT_EQ (out.kick, 0.0f);
    EXPECT_NEAR (maxSpec (out), 1.0f, 1.0e-4f);
}

TEST (VisualAnalyser, KickFiresOnALowBurstAndHolds140Ms)
{
    VisualTap tap;
    VisualAnalyser analyser;
    constexpr float c = 1.0f / 30.0f;
    const float decay = std::exp (-6.5f * c);

    for (int frame = 0; frame < 10; ++frame)
    {
        pushMono (tap, std::vector<float> (1600, 0.0f));
        ASSERT_EQ (analyser.update (tap, c).kick, 0.0f);
    }

    // A steady 70 Hz thump from here on: the low band keeps rising for a
    // while, but kicks come at least 0.14 s apart.
    std::vector<int> fired;
    float previous = 0.0f;
    for (int frame = 0; frame < 30; ++frame)
    {
        pushMono (tap, binSine (3, 0.8f, 1600, frame * 1600));
        const float kick = analyser.update (tap, c).kick;
        // Between kicks the value can only fall, so a rise marks a new one. It is set to 1 and
        // decays within the same update, so the first value seen is exp (-6.5 / 30), about 0.805.
        if (kick > previous)
        {
            fired.push_back (frame);
            EXPECT_FLOAT_EQ (kick, decay);
        }
        else
        {
            EXPECT_FLOAT_EQ (kick, previous * decay);
        }
        previous = kick;
    }

    ASSERT_GE (fired.size(), 2u) << "the rise should last long enough to retrigger";
    EXPECT_EQ (fired.front(), 0);
    // At 30 frames a second four frames are 0.133 s, too short, so the closest allowed kicks are
    // five frames apart.
    for (size_t i = 1; i < fired.size(); ++i)
        EXPECT_GE ((float) (fired[i] - fired[i - 1]) * c, 0.14f);
}

TEST (VisualAnalyser, QuietLowSoundDoesNotKick)
{
    VisualTap tap;
    VisualAnalyser analyser;
    VisualAnalyser::Output out;

    // -46 dB in the low band lights it up, but the overall level stays under 0.02.
    for (int frame = 0; frame < 30; ++frame)
    {
        // The RMS is 0.0035, times 3.2 about 0.011: under the 0.02 needed for a kick, whatever the
        // low band does.
        pushMono (tap, binSine (3, 0.005f, 1600, frame * 1600));
        out = analyser.update (tap, 1.0f / 30.0f);
        ASSERT_EQ (out.kick, 0.0f);
    }
    EXPECT_GT (out.low, 0.2f); // a rise far past the threshold of 0.06
}

TEST (VisualAnalyser, HoldsFor100MsAfterTheTapStopsThenDecays)
{
    VisualTap tap;
    VisualAnalyser analyser;
    const auto frame = flatSpectrumFrame (-55.0f);

    for (int i = 0; i < 10; ++i)
    {
        pushMono (tap, frame);
        analyser.update (tap, 0.25f);
    }

    // No new samples: the last window is analysed again for up to 0.1 s.
    auto before = analyser.update (tap, 0.05f);
    // This brings the time without samples to 0.1 s, which still counts as held; only going beyond
    // it starts the fall.
    auto held = analyser.update (tap, 0.05f);
    EXPECT_NEAR (held.low, before.low, 1.0e-6f);
    EXPECT_NEAR (held.level, before.level, 1.0e-6f);

    // Past 0.1 s: silence, falling at each value's own rate.
    auto decayed = analyser.update (tap, 0.05f);
    // The level falls at rate 4 though it rises at 14, so this step keeps exp (-0.2), about 82
    // percent.
    EXPECT_NEAR (decayed.level, held.level * std::exp (-4.0f * 0.05f), 1.0e-5f);
    EXPECT_LT (decayed.mid, held.mid);
    EXPECT_LT (decayed.low, held.low);

    // Samples again: analysed at once, and the stall timer starts over.
    pushMono (tap, frame);
    auto resumed = analyser.update (tap, 0.05f);
    EXPECT_GT (resumed.level, decayed.level);
    // No push before this one: had the timer kept its old total, the level would fall here instead
    // of rising.
    const auto again = analyser.update (tap, 0.05f);
    EXPECT_GT (again.level, resumed.level); // still rising toward the held window
}

TEST (VisualAnalyser, TimeStepIsClampedTo0To250Ms)
{
    const auto frame = flatSpectrumFrame (-40.0f);

    auto run = [&frame] (float dt)
    {
        VisualTap tap;
        VisualAnalyser analyser;
        pushMono (tap, frame);
        // Leaves the values partway to their targets. Were they settled, different second steps
        // could give the same result and the comparison would prove nothing.
        analyser.update (tap, 0.1f);
        pushMono (tap, frame);
        return analyser.update (tap, dt);
    };

    const auto longStep = run (1.0f);
    const auto quarter = run (0.25f);
    EXPECT_EQ (longStep.low, quarter.low);
    EXPECT_EQ (longStep.level, quarter.level);
    EXPECT_EQ (longStep.spec, quarter.spec);

    // Unclamped, a negative step would make the exponential factors exceed 1 and drive the values
    // away from their targets.
    const auto negative = run (-1.0f);
    const auto zero = run (0.0f);
    EXPECT_EQ (negative.mid, zero.mid);
    EXPECT_EQ (negative.level, zero.level);
    EXPECT_EQ (negative.spec, zero.spec);
}

TEST (VisualAnalyser, ShortStreamIsAnalysedWithLeadingZeros)
{
    VisualTap tap;
    VisualAnalyser analyser;
    pushMono (tap, std::vector<float> (100, 1.0f));

    const auto& out = analyser.update (tap, 0.25f);
    // The mean is over the whole window, not the 100 samples present: sqrt (100 / 2048) * 3.2 is
    // about 0.71.
    const float target = std::sqrt (100.0f / 2048.0f) * 3.2f;
    EXPECT_NEAR (out.level, (1.0f - std::exp (-14.0f * 0.25f)) * target, 1.0e-5f);
}

TEST (VisualAnalyser, NonFiniteSamplesDoNotPoisonTheDisplay)
{
    VisualTap tap;
    VisualAnalyser analyser;
    // 3.0e38 is finite, but its square overflows a float, so it tests the sums as well as the
    // samples.
    pushMono (tap, { NAN, INFINITY, -INFINITY, 3.0e38f });
    analyser.update (tap, 0.1f);

    // 4096 zeros push the bad samples out of the 2048-sample window. What could still go wrong is
    // a NaN kept in the smoothed values, which no later input would clear.
    pushMono (tap, std::vector<float> (4096, 0.0f));
    for (int i = 0; i < 40; ++i)
        analyser.update (tap, 0.25f);
    const auto& out = analyser.update (tap, 0.25f);

    for (float value : { out.low, out.mid, out.high, out.level, out.kick, maxSpec (out) })
    {
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_LT (value, 1.0e-3f);
    }
}
