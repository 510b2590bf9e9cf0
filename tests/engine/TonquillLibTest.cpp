/*
 * Compiles short Faust programs that call the tql functions, renders known signals through them,
 * and compares the output with values worked out by hand or by a simple formula. A source string
 * goes through build, directly or by way of run, and the instance it yields goes to render;
 * helpers such as peak, steadyGains and reverbTime turn the samples into the number being checked.
 * An instance keeps its filters, envelopes and control values between renders, so tests either
 * continue on one instance on purpose or make a new one from the same compiled effect. Controls
 * are set before the render they should affect.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>

using namespace tonquill;
using tonquill::test::bothBackends;
using tonquill::test::build;
using tonquill::test::render;
using tonquill::test::withStdfaust;

namespace
{
using Channels = std::pair<std::vector<float>, std::vector<float>>;

// A control fixed at v, so the value reaches the code at run time instead of as a constant.
std::string arg (double v)
{
    // The counter gives each call its own label, a0, a1 and so on. Two arguments with the same
    // value would otherwise be one identical Faust expression and collapse into one control.
    static int count = 0;
    std::ostringstream s;
    // 17 significant digits carry a double through text unchanged, so rounding in the source
    // cannot eat into the test tolerances.
    s.precision (17);
    s << "nentry(\"a" << count++ << "\", " << v << ", -1e9, 1e9, 0)";
    return s.str();
}

// Builds a source on one back end and renders the inputs through it; fails the test on error.
Channels run (const std::string& source, Backend backend, std::vector<float> left, std::vector<float> right, int blockSize = 64)
{
    // The import line is added here, so callers pass only their own definitions and a process
    // line.
    auto built = build (withStdfaust (source), backend);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // The source is printed with the error since many tests build it in a loop.
    EXPECT_TRUE (built) << backendName (backend) << ": " << built.error << "\n" << source;
    // Silence of the input lengths lets the caller index the result as usual after a failed build;
    // the failure has already been recorded.
    if (! built)
        return { std::vector<float> (left.size()), std::vector<float> (right.size()) };
    return render (*built.instance, std::move (left), std::move (right), blockSize);
}

// For programs that discard their inputs and produce values of their own; the silence only sets
// how many samples are rendered.
Channels runSilent (const std::string& source, Backend backend, size_t length)
{
    return run (source, backend, std::vector<float> (length), std::vector<float> (length));
}

std::vector<float> constant (size_t length, float value)
{
    return std::vector<float> (length, value);
}

std::vector<float> noise (size_t length, float gain, unsigned seed)
{
    // The fixed seed makes the signal repeatable, so both back ends get the same samples. Tests
    // use different seeds where the two channels should be unrelated.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = gain * uniform (random);
    return v;
}

// The frequency holds for rendering at 48 kHz, the default rate of build, because the sample rate
// is fixed in the formula. A phase of pi/4 starts the wave at about 0.707 of its peak.
std::vector<float> sine (size_t length, double hz, float gain, double phase = 0.0)
{
    std::vector<float> v (length);
    for (size_t i = 0; i < length; ++i)
        v[i] = gain * static_cast<float> (std::sin (phase + 2.0 * M_PI * hz * static_cast<double> (i) / 48000.0));
    return v;
}

// Amplitude to decibels: 0.5 gives about -6.02. Zero gives minus infinity, so callers pass levels
// of signals that are not silent.
double db (double linear)
{
    return 20.0 * std::log10 (linear);
}

// Largest magnitude from the given index to the end. A start at or past the end gives 0.
float peak (const std::vector<float>& v, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}
} // namespace

// Checks the small arithmetic helpers. Strength is 1 - 1/ratio, so a ratio of 4 gives 0.75 and 1 /
// (1 - 0.75) gives 4 back; full strength maps to a large finite ratio instead of dividing by zero.
TEST (TonquillLib, ReductionsAndConversions)
{
    // Each output is a value read from the first sample.
    struct Case
    {
        // A Faust expression with no inputs and exactly one output, since it fills the left
        // channel of the process line below.
        std::string expression;
        double expected;
    };
    // The overshoot cases take the knee width first, then the dB above the threshold. With a 6 dB
    // knee at the threshold itself the result is (0 + 3)^2 / (2 * 6) = 0.75; at -3 the knee has
    // just begun, giving 0; at 3.5 the knee is over and the input comes back as it is.
    const std::vector<Case> cases = {
        { "(" + arg (0.1) + ", " + arg (0.7) + ", " + arg (-2) + ", " + arg (0.3) + " : tql.max_n(4))", 0.7 },
        { "(" + arg (1) + ", " + arg (2) + ", " + arg (3) + " : tql.min_n(3))", 1.0 },
        { "(" + arg (1) + ", " + arg (2) + ", " + arg (3) + " : tql.mean_n(3))", 2.0 },
        { "(" + arg (1) + ", " + arg (10) + ", " + arg (100) + ", " + arg (1000) + ", " + arg (10000) + " : tql.sum_n(5))", 11111.0 },
        // The tree shows with a non-associative operator: (1 - 10) - (100 - (1000 - 10000)).
        { "(" + arg (1) + ", " + arg (10) + ", " + arg (100) + ", " + arg (1000) + ", " + arg (10000) + " : tql.reduce_n(-, 5))", -9109.0 },
        { "(" + arg (3) + ", " + arg (4) + " : tql.rms_n(2))", std::sqrt (12.5) },
        { "tql.ratio_to_strength(" + arg (4) + ")", 0.75 },
        { "tql.ratio_to_strength(" + arg (1) + ")", 0.0 },
        { "tql.ratio_to_strength(" + arg (0.5) + ")", 0.0 },
        { "tql.ratio_to_strength(" + arg (1e9) + ")", 1.0 },
        { "tql.strength_to_ratio(" + arg (0.75) + ")", 4.0 },
        { "tql.strength_to_ratio(" + arg (1) + ")", 1000000.0 },
        { "tql.strength_to_ratio(" + arg (3) + ")", 1000000.0 },
        { "tql.clip01(" + arg (1.5) + ") + tql.clip01(" + arg (-0.5) + ")", 1.0 },
        { "tql.overshoot(" + arg (6) + ", " + arg (0) + ")", 0.75 },
        { "tql.overshoot(" + arg (6) + ", " + arg (-3) + ")", 0.0 },
        { "tql.overshoot(" + arg (6) + ", " + arg (3.5) + ")", 3.5 },
        { "tql.overshoot(" + arg (0) + ", " + arg (0.25) + ")", 0.25 },
    };
    for (auto backend : bothBackends())
        for (const auto& c : cases)
        {
            // The two cuts swallow the stereo input, the expression becomes the left output and
            // the constant 0 fills the right one.
            const auto out = runSilent ("process = !, !, " + c.expression + ", 0;", backend, 4);
            // The tolerance is relative, so a case that expects 0 has a tolerance of 0 and must
            // match exactly.
            EXPECT_NEAR (out.first[0], c.expected, std::abs (c.expected) * 1e-6) << backendName (backend) << ": " << c.expression;
        }
}

// No setHost call is made here, so the programs run on the defaults of the host inputs.
TEST (TonquillLib, TempoDefaultsAre120BpmFourFourPlaying)
{
    const size_t length = 96000;    // two seconds: four beats, one bar
    for (auto backend : bothBackends())
    {
        // Packs several values into each output at separate decimal places. Left is 120 + 1000 * 4
        // + 100000 * 1 = 104120. Right is 0.5 s for a one-beat note plus 10 times the 8 Hz of a
        // quarter-beat note, 80.5.
        const auto values = runSilent ("process = !, !, (tql.bpm + 1000 * tql.bar_beats + 100000 * tql.playing), "
                                       "(tql.note_seconds(1) + 10 * tql.note_hz(0.25));",
                                       backend, 4);
        EXPECT_FLOAT_EQ (values.first[0], 120.0f + 4000.0f + 100000.0f) << backendName (backend);
        EXPECT_FLOAT_EQ (values.second[0], 0.5f + 80.0f) << backendName (backend);

        // The ramps and phases need two programs because each has only two outputs. Both start
        // from a new instance, so sample i means the same moment in each.
        const auto ramps = runSilent ("process = !, !, tql.beats, tql.note_trigger(1);", backend, length);
        const auto phases = runSilent ("process = !, !, tql.bar_phase, tql.beat_phase(0.5);", backend, length);
        std::vector<size_t> triggers;
        for (size_t i = 0; i < length; ++i)
        {
            // At 120 BPM and 48 kHz one beat lasts 24000 samples.
            const double beats = static_cast<double> (i) / 24000.0;
            ASSERT_NEAR (ramps.first[i], beats, 1e-4) << backendName (backend) << " sample " << i;
            ASSERT_NEAR (phases.first[i], beats / 4.0, 1e-4) << backendName (backend) << " sample " << i;
            // The expected phase of a half-beat note, which wraps every 12000 samples. Close to a
            // wrap, rounding can put the output on either side, near 0 or near 1, so those samples
            // are left out of the comparison.
            const double half = beats * 2.0 - std::floor (beats * 2.0);
            if (half > 1e-3 && half < 1.0 - 1e-3)
                ASSERT_NEAR (phases.second[i], half, 1e-4) << backendName (backend) << " sample " << i;
            if (ramps.second[i] != 0.0f)
            {
                // A trigger is exactly 1 and lasts one sample; a longer pulse would add extra
                // entries and break the count below.
                EXPECT_EQ (ramps.second[i], 1.0f);
                triggers.push_back (i);
            }
        }
        // Triggers fall near samples 24000, 48000 and 72000. Beat 0 gives none, and beat 4 would
        // land on sample 96000, just past the end.
        ASSERT_EQ (triggers.size(), 3u) << backendName (backend);
        for (size_t k = 0; k < triggers.size(); ++k)
            EXPECT_NEAR (static_cast<double> (triggers[k]), 24000.0 * static_cast<double> (k + 1), 1.0) << backendName (backend);
    }
}

// Feeds a host position in by setHost and checks that the position runs on from it within a block
// and across blocks.
TEST (TonquillLib, TempoHelpersFollowTheHost)
{
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust ("process = !, !, tql.beats, tql.bar_phase;"), backend);
        ASSERT_TRUE (built) << built.error;
        auto& instance = *built.instance;

        // 90 BPM in 3/4, two and a half beats into a bar that starts at beat 6.
        HostState host;
        // With these values the bar is 3 beats long and the position is 8.5 - 6 = 2.5 beats into
        // it, so the bar phase starts at 2.5 / 3, about 0.833.
        host.bpm = 90.0;
        host.ppq = 8.5;
        host.barStartPpq = 6.0;
        host.timeSigNum = 3;
        host.timeSigDen = 4;
        instance.setHost (host);
        // 128 samples are two blocks of 64 with a single setHost before them, so the second block
        // must carry on from where the first ended.
        auto out = render (instance, constant (128, 0.0f), constant (128, 0.0f));
        // Beats per sample: 90 / 2880000 = 0.00003125. The 128 samples cover only 0.004 beats, so
        // neither the bar nor the beat position wraps here.
        const double step = 90.0 / (60.0 * 48000.0);
        for (size_t i = 0; i < 128; ++i)
        {
            EXPECT_NEAR (out.first[i], 8.5 + step * static_cast<double> (i), 1e-5) << i;
            EXPECT_NEAR (out.second[i], (2.5 + step * static_cast<double> (i)) / 3.0, 1e-5) << i;
        }

        // A jump (a loop back) is taken on the next block.
        host.ppq = 6.0;
        // The new position equals the bar start, so the bar phase must be 0 at once, with no glide
        // from the old position. Tempo and time signature are unchanged.
        instance.setHost (host);
        out = render (instance, constant (64, 0.0f), constant (64, 0.0f));
        EXPECT_FLOAT_EQ (out.first[0], 6.0f);
        EXPECT_FLOAT_EQ (out.second[0], 0.0f);
        EXPECT_NEAR (out.first[63], 6.0 + 63 * step, 1e-5);

        // The host inputs are host zones with the declared ranges, never knobs.
        EXPECT_TRUE (instance.params.empty());
        // A kind the instance does not have reads as a 0 to 0 range from the map, which matches
        // none of the expected ranges and so fails the test.
        std::map<EffectInstance::HostInput, std::pair<float, float>> ranges;
        for (const auto& zone : instance.hostZones)
            ranges[zone.kind] = { zone.min, zone.max };
        EXPECT_EQ (ranges[EffectInstance::HostInput::Bpm], std::make_pair (20.0f, 999.0f));
        // 48 is also the length after which tql.beats wraps; the long-running position test relies
        // on the same number.
        EXPECT_EQ (ranges[EffectInstance::HostInput::Beat], std::make_pair (0.0f, 48.0f));
        EXPECT_EQ (ranges[EffectInstance::HostInput::BarBeat], std::make_pair (0.0f, 64.0f));
        EXPECT_EQ (ranges[EffectInstance::HostInput::BarLength], std::make_pair (0.25f, 64.0f));
    }
}

// Runs past 2^24 = 16777216 samples, above which a float can no longer hold every whole number.
// 4200 blocks of 4096 are 17203200 samples, about 358 seconds.
TEST (TonquillLib, SongPositionStaysSmoothWhileTheHostPositionStandsStill)
{
    // Six minutes without a new position, past where a float sample count loses whole samples.
    auto built = build (withStdfaust ("process = !, !, tql.beats, 0;"), Backend::Compiled);
    ASSERT_TRUE (built) << built.error;
    const int block = 4096;
    std::vector<float> in (block), beats (block), unused (block);
    // Both channels can share one silent buffer because the program discards its inputs.
    float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { beats.data(), unused.data() };
    const double step = 1.0 / 24000.0;
    // One step before zero, so the first sample, beat 0, passes the same difference check as the
    // others.
    auto previous = static_cast<float> (-step);
    for (int b = 0; b < 4200; ++b)
    {
        // Calls process directly and reuses the buffers, so the 17 million samples are checked
        // block by block without being stored.
        built.instance->process (inputs, outputs, block);
        for (int i = 0; i < block; ++i)
        {
            double diff = static_cast<double> (beats[(size_t) i]) - previous;
            if (diff < -40.0)
                diff += 48.0;    // the wrap at 48 beats
            // A step is about 4.17e-5 beats. The tolerance is under half of that, so a repeated
            // sample (difference 0) or a skipped one (two steps) fails, while float rounding near
            // 48, about 4e-6, passes.
            ASSERT_NEAR (diff, step, 2e-5) << "sample " << b * block + i;
            previous = beats[(size_t) i];
        }
    }
}

namespace
{
// Peak of the signal between samples, from an 8-times band-limited interpolation.
double truePeak (const std::vector<float>& v, size_t from)
{
    // Each estimate uses 48 input samples on either side, at 8 positions per sample.
    const int taps = 48, over = 8;
    double p = 0.0;
    // Starting and stopping 48 samples inside the range keeps the interpolation window within the
    // vector.
    for (size_t i = from + taps; i + taps < v.size(); ++i)
        for (int k = 0; k < over; ++k)
        {
            // The position between sample i and the next: k = 4 is halfway, and k = 0 gives back
            // the sample itself.
            const double t = static_cast<double> (k) / over;
            double sum = 0.0;
            for (int j = -taps + 1; j <= taps; ++j)
            {
                const double x = static_cast<double> (j) - t;
                // The sinc is 0/0 at its centre, where its limit is 1.
                const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
                // A Hann window that falls to 0 at 48 samples from the centre, so cutting the sinc
                // off there causes little error.
                const double w = 0.5 + 0.5 * std::cos (M_PI * x / taps);
                // The index is added as a signed number because j is negative for the left half of
                // the window.
                sum += v[(size_t) ((long) i + j)] * sinc * w;
            }
            p = std::max (p, std::abs (sum));
        }
    return p;
}
} // namespace

// Drives the limiters far over the ceiling. The left channel is loud throughout; the right one
// stays under the ceiling until a sudden burst in the middle, which tests the attack on material
// that needed no reduction before.
TEST (TonquillLib, LimiterNeverExceedsItsCeiling)
{
    const size_t length = 24000;
    auto left = noise (length, 4.0f, 1);
    auto right = noise (length, 0.5f, 2);
    const auto burst = sine (length, 997.0, 8.0f);
    for (size_t i = 10000; i < 15000; ++i)
        right[i] += burst[i];
    // -1 dB as an amplitude, about 0.891.
    const float ceiling = static_cast<float> (std::pow (10.0, -1.0 / 20.0));

    for (auto backend : bothBackends())
    {
        for (const char* limiter : { "tql.limiter(-1, 0.05)", "tql.maximizer(12, -1, 0.2)",
                                     "tql.limiter_ext(2, 0.002, -1, 0, 0.01, 0)" })
        {
            // Blocks of 100 samples instead of the default 64, so the bound is also checked at a
            // length that is not a power of two.
            const auto out = run ("process = " + std::string (limiter) + ";", backend, left, right, 100);
            EXPECT_LE (peak (out.first), ceiling) << backendName (backend) << " " << limiter;
            EXPECT_LE (peak (out.second), ceiling) << backendName (backend) << " " << limiter;
            // Without a lower bound, an effect that put out silence would pass the two checks
            // above.
            EXPECT_GT (peak (out.first), ceiling * 0.7f) << backendName (backend) << " " << limiter;
        }

        // The bounds hold at other sample rates.
        auto built = build (withStdfaust ("process = tql.limiter(-1, 0.05);"), backend);
        ASSERT_TRUE (built) << built.error;
        for (double rate : { 44100.0, 192000.0 })
        {
            // The compiled effect does not depend on a sample rate; each instance gets its own, so
            // one compile serves both rates.
            auto instance = built.compiled.effect->createInstance (rate, built.error);
            ASSERT_NE (instance, nullptr) << built.error;
            const auto out = render (*instance, left, right);
            EXPECT_LE (peak (out.first), ceiling) << backendName (backend) << " at " << rate;
            EXPECT_LE (peak (out.second), ceiling) << backendName (backend) << " at " << rate;
        }

        // With true peak the peaks between the samples stay close to the ceiling too.
        const auto tone = sine (6000, 12000.0, 4.0f, M_PI / 4);
        const auto tp = run ("process = tql.limiter(-1, 0.05);", backend, tone, tone);
        const auto sampled = run ("process = tql.limiter_ext(2, 0.005, -1, 0.002, 0.05, 0);", backend, tone, tone);
        EXPECT_LE (db (truePeak (tp.first, 2000)), -1.0 + 0.3) << backendName (backend);
        // The counterpart with the last argument at 0: holding only the samples at -1 dB leaves a
        // true peak near +2 dB. This proves that the tone and truePeak can tell the two modes
        // apart.
        EXPECT_GT (db (truePeak (sampled.first, 2000)), -1.0 + 0.3) << backendName (backend);
    }
}

TEST (TonquillLib, LimiterPassesQuietSignalsFromTheStart)
{
    // Latency: the 5 ms lookahead (240 samples at 48 kHz) plus 16.
    const auto in = sine (4800, 440.0, 0.5f);
    for (auto backend : bothBackends())
    {
        // The input peaks at about -6 dB, under the ceiling, so the limiter must act as a pure
        // delay with a gain of 1 from the first sample on.
        const auto out = run ("process = tql.limiter(-1, 0.05);", backend, in, in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out.first[i], i < 256 ? 0.0f : in[i - 256], 1e-6) << backendName (backend) << " sample " << i;
    }
}

namespace
{
// Sets the control with this label; fails the test when there is none.
void setControl (EffectInstance& instance, const std::string& name, float value)
{
    // The entries of params and zones correspond by index: zones[i] points to the value the
    // running code reads for params[i]. The value is written as it is, without clamping to the
    // control's range, and applies from the next render.
    for (size_t i = 0; i < instance.params.size(); ++i)
        if (instance.params[i].name == name)
        {
            *instance.zones[i] = value;
            return;
        }
    ADD_FAILURE() << "no control " << name;
}

// Gain in dB from both channels at a steady level, measured on the last sample.
std::pair<double, double> steadyGains (EffectInstance& instance, double leftDb, double rightDb, double seconds = 0.3)
{
    // The render must be long enough for the envelopes to settle, as only the last sample counts.
    // State carries over between calls on one instance, which tests use to play a sequence of
    // levels.
    const auto length = static_cast<size_t> (seconds * 48000.0);
    const auto l = static_cast<float> (std::pow (10.0, leftDb / 20.0));
    const auto r = static_cast<float> (std::pow (10.0, rightDb / 20.0));
    const auto out = render (instance, constant (length, l), constant (length, r));
    // Output over input, so 0 means unchanged and -9 means 9 dB of reduction. The levels must be
    // finite, or the division would be by zero.
    return { db (out.first.back() / l), db (out.second.back() / r) };
}

// Writes one definition per entry, such as knee = nentry("knee", 0, -1000, 1000, 0); the name
// serves both as the variable in the process line and as the label setControl looks for. One
// compile then covers many settings.
std::string controls (const std::vector<std::pair<std::string, double>>& list)
{
    std::string s;
    for (const auto& [name, init] : list)
    {
        std::ostringstream line;
        line.precision (17);
        line << name << " = nentry(\"" << name << "\", " << init << ", -1000, 1000, 0);\n";
        s += line.str();
    }
    return s;
}
} // namespace

// Checks the settled gain of the compressor against its curve. Attack and release are 1 ms, so the
// 0.3 s of steadyGains leaves nothing of the transient.
TEST (TonquillLib, CompressorStaticCurves)
{
    const std::string source = controls ({ { "strength", 0.75 }, { "thresh", -20 }, { "knee", 0 }, { "link", 1 },
                                           { "detector", 0 }, { "placement", 0 }, { "feedback", 0 }, { "keyHighpass", 0 },
                                           { "makeup", 0 }, { "mix", 1 } })
                               + "process = tql.compressor_ext(2, strength, thresh, 0.001, 0.001, knee, link, detector, "
                                 "placement, feedback, 0, keyHighpass, 0, makeup, mix);";
    struct Case
    {
        std::vector<std::pair<std::string, float>> settings;
        // Input level in dB, the same on both channels.
        double level;
        // Expected gain in dB. At -8 the level is 12 dB over the threshold and 12 * 0.75 = 9 dB
        // come off. In the middle of the 6 dB knee the overshoot counts as 0.75 dB, giving 0.5625.
        // With feedback the detector sees the output: at 0 dB in and 19 dB of reduction, the
        // output is 1 dB over, and 1 * 19 holds the balance. Makeup is part of the wet signal, so
        // mix 0 removes it.
        double gain;
    };
    // Each case starts from the defaults above.
    const std::vector<Case> cases = {
        { {}, -8, -9 },                                       // 12 dB over at 4:1
        { {}, -25, 0 },                                       // below the threshold
        { { { "knee", 6 } }, -20, -0.5625 },                 // the middle of a 6 dB knee
        { { { "knee", 6 } }, -23.5, 0 },                     // below the knee
        { { { "knee", 6 } }, -10, -7.5 },                    // above the knee
        { { { "strength", 1 } }, 0, -20 },                   // limiting
        { { { "strength", 2 } }, -10, -20 },                 // over-compression
        { { { "strength", -1 } }, -10, 0 },                  // negative strength does nothing
        { { { "placement", 1 } }, -8, -9 },                  // level-domain smoothing, same curve
        { { { "detector", 1 } }, -8, -9 },                   // RMS of a steady level
        { { { "feedback", 1 } }, -8, -9 },                   // feedback with the same static curve
        { { { "feedback", 1 }, { "strength", 1 } }, 0, -19 },// feedback strength 19: 1 dB over remains
        { { { "makeup", 6 } }, -8, -3 },
        { { { "mix", 0 }, { "makeup", 6 } }, -8, 0 },
        { { { "keyHighpass", 90 } }, -8, 0 },                // a steady level does not reach the key
    };
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust (source), backend);
        ASSERT_TRUE (built) << built.error;
        for (const auto& c : cases)
        {
            // A new instance for each case restores the default settings and empties the
            // envelopes, so no case depends on the one before.
            auto instance = built.compiled.effect->createInstance (48000.0, built.error);
            ASSERT_NE (instance, nullptr) << built.error;
            std::string label;
            for (const auto& [name, value] : c.settings)
            {
                setControl (*instance, name, value);
                label += name + "=" + std::to_string (value) + " ";
            }
            const auto gains = steadyGains (*instance, c.level, c.level);
            EXPECT_NEAR (gains.first, c.gain, 0.01) << backendName (backend) << ": " << label << "at " << c.level;
            EXPECT_NEAR (gains.second, c.gain, 0.01) << backendName (backend) << ": " << label << "at " << c.level;
        }

        // Linking: the quiet channel takes part of the loud one's reduction.
        for (const auto& [link, expected] : std::vector<std::pair<float, double>> { { 1.0f, -9 }, { 0.5f, -4.5 }, { 0.0f, 0 } })
        {
            auto instance = built.compiled.effect->createInstance (48000.0, built.error);
            setControl (*instance, "link", link);
            // The quiet channel is 10 dB under the threshold, so its own reduction is 0. Any
            // reduction there comes through the link: half of 9 dB at 0.5.
            const auto gains = steadyGains (*instance, -8, -30);
            EXPECT_NEAR (gains.first, -9, 0.01) << backendName (backend) << " link " << link;
            EXPECT_NEAR (gains.second, expected, 0.01) << backendName (backend) << " link " << link;
        }

        // Mix 0 is the dry input exactly; mix 0.5 adds half of each.
        auto instance = built.compiled.effect->createInstance (48000.0, built.error);
        setControl (*instance, "mix", 0);
        // Noise up to +6 dB keeps the compressor working hard, so an exact match shows that none
        // of the wet signal leaks in.
        const auto in = noise (4800, 2.0f, 3);
        const auto dry = render (*instance, in, in);
        EXPECT_EQ (dry.first, in);
        EXPECT_EQ (dry.second, in);
    }
}

// Compares how much reduction is left a quarter second after a long loud passage, with the
// program-dependent release off and on.
TEST (TonquillLib, ProgramDependentReleaseHoldsSustainedCompression)
{
    const std::string source = controls ({ { "autoRelease", 0 } })
                               + "process = tql.compressor_ext(2, 0.75, -20, 0.001, 0.05, 0, 1, 0, 0, 0, autoRelease, 0, 0, 0, 1);";
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust (source), backend);
        ASSERT_TRUE (built) << built.error;
        // Index 0 holds the result with autoRelease at 0, index 1 with it at 1, in the order of
        // the loop.
        std::vector<double> reductionAfter;
        for (float autoRelease : { 0.0f, 1.0f })
        {
            auto instance = built.compiled.effect->createInstance (48000.0, built.error);
            setControl (*instance, "autoRelease", autoRelease);
            // Only run for its effect on the state: two seconds at 12 dB over the threshold give
            // the slow branch time to fill. The next call must use the same instance.
            steadyGains (*instance, -8, -8, 2.0);
            // 0.25 s after the level drops below the threshold.
            reductionAfter.push_back (steadyGains (*instance, -30, -30, 0.25).first);
        }
        // Five release times against a quarter of the one-second slow branch.
        EXPECT_NEAR (reductionAfter[0], -9 * std::exp (-5.0), 0.01) << backendName (backend);
        // On the slow branch, 0.25 s leaves 9 * exp(-0.25), about 7.01 dB.
        EXPECT_NEAR (reductionAfter[1], -9 * std::exp (-0.25), 0.05) << backendName (backend);
    }
}

TEST (TonquillLib, LookaheadDelaysTheAudio)
{
    // 1 ms is 48 samples; the reduction is the same.
    for (auto backend : bothBackends())
    {
        // The noise peaks near -26 dB, under the compressor's -20 dB threshold and far above the
        // expander's -80, so both gains stay at 1 and only the delay shows.
        const auto in = noise (2000, 0.05f, 4);
        // The input pair is split to both processors, and the final selector keeps the
        // compressor's left and the expander's right channel, so one render checks both.
        const auto out = run ("process = _, _ <: tql.compressor_ext(2, 0.75, -20, 0.01, 0.1, 0, 1, 0, 0, 0, 0, 0, 0.001, 0, 1), "
                              "tql.expander_ext(2, 1, -80, 20, 0.01, 0, 0.1, 0, 0, 1, 0, 0, 0.001) : _, !, !, _;",
                              backend, in, in);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (out.first[i], i < 48 ? 0.0f : in[i - 48]) << backendName (backend) << " sample " << i;
            ASSERT_NEAR (out.second[i], i < 48 ? 0.0f : in[i - 48], 1e-6) << backendName (backend) << " sample " << i;
        }
    }
}

// The gate opens at -40 dB but closes only some dB lower, so the same level can give either state
// depending on what came before.
TEST (TonquillLib, GateOpensAboveAndClosesBelowTheHysteresis)
{
    const std::string source = controls ({ { "hold", 0.005 } }) + "process = tql.gate(-40, 60, 0.001, hold, 0.001);";
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust (source), backend);
        ASSERT_TRUE (built) << built.error;

        // Steady levels in sequence and the gain each settles to.
        const std::vector<std::pair<double, double>> steps = {
            { -50, -60 }, { -38, 0 }, { -42, 0 }, { -43, 0 }, { -46, -60 }, { -42, -60 }, { -39, 0 }
        };
        // The instance is shared by all the steps, because hysteresis shows only in a sequence:
        // -42 stays open after -38 but stays closed after -46.
        auto instance = built.compiled.effect->createInstance (48000.0, built.error);
        for (const auto& [level, gain] : steps)
            EXPECT_NEAR (steadyGains (*instance, level, level, 0.1).first, gain, 0.01) << backendName (backend) << " at " << level;

        // Closed from the start: the empty history does not count as a loud level.
        instance = built.compiled.effect->createInstance (48000.0, built.error);
        // 5 ms is shorter than the 10 ms minimum hold, so a gate that took its empty history for a
        // loud level would still be open here.
        const auto start = steadyGains (*instance, -50, -50, 0.005);
        EXPECT_LT (start.first, -40) << backendName (backend);

        // After a drop the level is held for the hold time, at least 10 ms, then the gate closes.
        for (const auto& [hold, heldSamples] : std::vector<std::pair<float, size_t>> { { 0.005f, 480 }, { 0.05f, 2400 } })
        {
            instance = built.compiled.effect->createInstance (48000.0, built.error);
            setControl (*instance, "hold", hold);
            // Opens the gate first, so the render that follows starts with a drop from -30 to -70
            // dB at its first sample.
            steadyGains (*instance, -30, -30, 0.1);
            const auto quiet = static_cast<float> (std::pow (10.0, -70.0 / 20.0));
            const auto out = render (*instance, constant (6000, quiet), constant (6000, quiet));
            // Two samples before the hold runs out the gain is still 1. A hold of 0.005 s is
            // raised to 10 ms, 480 samples; 0.05 s gives 2400.
            EXPECT_NEAR (out.first[heldSamples - 2] / quiet, 1.0f, 1e-5) << backendName (backend) << " hold " << hold;
            // With a 1 ms release, 20 samples after the hold are enough to lose more than half the
            // amplitude.
            EXPECT_LT (out.first[heldSamples + 20] / quiet, 0.5f) << backendName (backend) << " hold " << hold;
            EXPECT_NEAR (db (out.first.back() / quiet), -60, 0.01) << backendName (backend) << " hold " << hold;
        }
    }
}

TEST (TonquillLib, ExpandersScaleTheLevelBelowTheThreshold)
{
    // The left output carries the expander and the right one the upward compressor, so steadyGains
    // returns one gain from each.
    const std::string source = controls ({ { "ratio", 2 }, { "range", 30 } })
                               + "process = _, _ <: tql.expander(ratio, -40, range, 0.001, 0.001), "
                                 "tql.upward_compressor(ratio, -40, range, 0.001, 0.001) : _, !, !, _;";
    struct Case
    {
        float ratio, range;
        // Level and expected gains in dB. For d dB below the threshold the expander takes off d *
        // (ratio - 1) and the upward compressor adds d * (1 - 1 / ratio), both limited by the
        // range. At ratio 4 and d = 10 that is 30 down and 7.5 up.
        double level, expanded, raised;
    };
    const std::vector<Case> cases = {
        { 2, 30, -50, -10, 5 },       // 10 dB below: 1:2 expansion down, 2:1 compression up
        { 2, 30, -30, 0, 0 },         // above the threshold nothing changes
        { 2, 30, -80, -30, 20 },      // down limited by the range
        { 2, 12, -80, -12, 12 },      // up limited by the range
        { 4, 30, -50, -30, 7.5 },
        { 0.5, 30, -50, 0, 0 },       // ratios below 1 count as 1
    };
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust (source), backend);
        ASSERT_TRUE (built) << built.error;
        for (const auto& c : cases)
        {
            auto instance = built.compiled.effect->createInstance (48000.0, built.error);
            setControl (*instance, "ratio", c.ratio);
            setControl (*instance, "range", c.range);
            const auto gains = steadyGains (*instance, c.level, c.level);
            EXPECT_NEAR (gains.first, c.expanded, 0.01) << backendName (backend) << " ratio " << c.ratio << " at " << c.level;
            EXPECT_NEAR (gains.second, c.raised, 0.01) << backendName (backend) << " ratio " << c.ratio << " at " << c.level;
        }
    }
}

TEST (TonquillLib, SidechainExpanderListensToTheKeys)
{
    // The keys are the audio 60 dB down: loud audio, quiet keys, closed gate.
    const std::string source = "process = _, _ <: _, _, *(0.001), *(0.001) "
                               ": tql.expander_sc(2, 40, -40, 50, 0.001, 0, 0.001, 1, 0, 1, 0, 0, 0);";
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust (source), backend);
        ASSERT_TRUE (built) << built.error;
        // The keys are at -70 dB, 30 below the threshold, so the gain falls to the full 50 dB
        // range. The audio itself, at -10, would have kept the gate open.
        EXPECT_NEAR (steadyGains (*built.instance, -10, -10).first, -50, 0.01) << backendName (backend);
        // Raising the audio to +30 dB brings the keys to -30, above the threshold, and the same
        // instance opens.
        EXPECT_NEAR (steadyGains (*built.instance, 30, 30).first, 0, 0.01) << backendName (backend);
    }
}

namespace
{
// The reverb time from the slope of 10 ms energies after the first 0.1 s of an impulse response.
double reverbTime (const Channels& out)
{
    // Sums for a least-squares line through time in seconds and energy in dB. At least two windows
    // are needed, or the slope is 0/0.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    for (size_t w = 4800; w + 480 <= out.first.size(); w += 480)
    {
        double e = 0;
        for (size_t i = w; i < w + 480; ++i)
            e += out.first[i] * out.first[i] + out.second[i] * out.second[i];
        // The tiny added energy keeps the logarithm finite for a silent window.
        const double x = static_cast<double> (w) / 48000.0, y = 10.0 * std::log10 (e + 1e-30);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++m;
    }
    // The fraction is the slope in dB per second; a slope of -20 gives 60 / 20 = 3 seconds to fall
    // by 60 dB.
    return -60.0 / ((m * sxy - sx * sy) / (m * sxx - sx * sx));
}

// Energy of the sample-to-sample differences against the energy, over the left channel.
double brightness (const std::vector<float>& v, size_t from)
{
    // Slow signals change little from one sample to the next and score near 0; a signal that flips
    // sign at each sample scores close to 4. The start must be at least 1, since the sample before
    // it is read, and the range must not be silent.
    double d = 0, e = 0;
    for (size_t i = from; i < v.size(); ++i)
    {
        d += (v[i] - v[i - 1]) * (v[i] - v[i - 1]);
        e += v[i] * v[i];
    }
    return d / e;
}

std::vector<float> impulse (size_t length)
{
    // The length must be at least 1, as the first sample is written without a check.
    std::vector<float> v (length);
    v[0] = 1.0f;
    return v;
}
} // namespace

// The mix defaults to 1, so the checks that leave it alone see only the reverb. The other controls
// start without damping, modulation or pre-delay, and each check changes only what it needs.
TEST (TonquillLib, LoopReverbSettings)
{
    const std::string source = controls ({ { "decay", 1 }, { "damping", 0 }, { "size", 1 }, { "modulation", 0 },
                                           { "predelay", 0 }, { "mix", 1 } })
                               + "process = tql.loop_reverb(decay, damping, size, modulation, predelay, mix);";
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust (source), backend);
        ASSERT_TRUE (built) << built.error;
        auto renderWith = [&] (const std::vector<std::pair<std::string, float>>& settings, const std::vector<float>& in)
        {
            // Starting from empty delay lines each time makes two renders comparable sample for
            // sample.
            auto instance = built.compiled.effect->createInstance (48000.0, built.error);
            for (const auto& [name, value] : settings)
                setControl (*instance, name, value);
            return render (*instance, in, in);
        };

        // Mix 0 gives back the dry input exactly.
        const auto dry = noise (9600, 1.0f, 5);
        // A long decay and full modulation keep the reverb busy, so equality shows that mix 0
        // really shuts it out.
        const auto mixed = renderWith ({ { "mix", 0 }, { "decay", 5 }, { "modulation", 1 } }, dry);
        EXPECT_EQ (mixed.first, dry) << backendName (backend);
        EXPECT_EQ (mixed.second, dry) << backendName (backend);

        // Settings beyond their ranges act as the range's end.
        const std::vector<std::pair<std::string, std::pair<float, float>>> clamps = {
            { "decay", { 40, 30 } }, { "size", { 3, 2 } }, { "predelay", { 1, 0.5f } }, { "decay", { 0.01f, 0.1f } },
            { "size", { 0.1f, 0.25f } }, { "damping", { 2, 1 } }, { "modulation", { -1, 0 } }, { "mix", { 1.5f, 1 } },
        };
        for (const auto& [name, values] : clamps)
        {
            // The longest pre-delay, 0.5 s, is 24000 samples. With a shorter input both renders
            // would be silent and match whatever the clamp did.
            const auto in = impulse (name == "predelay" ? 30000 : 9600);
            // Compares both channels bit for bit, the value outside the range against the end of
            // the range.
            EXPECT_EQ (renderWith ({ { name, values.first } }, in), renderWith ({ { name, values.second } }, in))
                << backendName (backend) << " " << name << " " << values.first;
        }

        // Decay is the reverb time; damping darkens the tail; pre-delay holds the reverb back.
        for (float decay : { 1.0f, 3.0f })
        {
            // The tail is rendered for about 1.2 s at a decay of 1 and 3 s at a decay of 3, so the
            // line is fitted over most of the 60 dB fall in both cases.
            const auto rt = reverbTime (renderWith ({ { "decay", decay } }, impulse (static_cast<size_t> (48000 * (0.9 * decay + 0.3)))));
            EXPECT_NEAR (rt, decay, 0.1 * decay) << backendName (backend);
        }
        const auto bright = renderWith ({ { "damping", 0 } }, impulse (24000));
        const auto dark = renderWith ({ { "damping", 1 } }, impulse (24000));
        // Full damping must cut the score to less than a fifth; the first 0.1 s is skipped so that
        // the early echoes do not count.
        EXPECT_LT (brightness (dark.first, 4800) * 5, brightness (bright.first, 4800)) << backendName (backend);
        const auto late = renderWith ({ { "predelay", 0.1f } }, impulse (9600));
        // 0.1 s is 4800 samples. At mix 1 there is no dry signal, so the output before that point
        // must be exactly 0.
        EXPECT_EQ (peak (std::vector<float> (late.first.begin(), late.first.begin() + 4800)), 0.0f) << backendName (backend);
        EXPECT_GT (peak (late.first, 4800), 0.0f) << backendName (backend);

        // The longest, largest, most modulated setting stays bounded.
        const auto longest = renderWith ({ { "decay", 30 }, { "size", 2 }, { "modulation", 1 } }, impulse (96000));
        EXPECT_LT (peak (longest.first), 2.0f) << backendName (backend);
        EXPECT_LT (peak (longest.second), 2.0f) << backendName (backend);
        // The tail must still sound after almost two seconds; an output that had died away would
        // pass the two upper bounds as well.
        EXPECT_GT (peak (longest.first, 90000), 0.001f) << backendName (backend);
    }
}

// Ties each short form to the general function by rendering both from one input in one program.
// The tables also show how ratios become strengths: the expander's ratio 3 is strength 2, and the
// upward compressor's ratio 4 is 1 / 4 - 1 = -0.75.
TEST (TonquillLib, StereoFormsUseTheirPresetTables)
{
    // Each form against the general function with the settings of its table; the difference is 0.
    const std::vector<std::pair<std::string, std::string>> forms = {
        { "tql.compressor(3, -18, 0.005, 0.1, 4, 2, 0.8)",
          "tql.compressor_ext(2, tql.ratio_to_strength(3), -18, 0.005, 0.1, 4, 1, 0, 0, 0, 0, 0, 0, 2, 0.8)" },
        { "tql.bus_compressor(3, -18, 0.005, 0.1, 2, 0.8)",
          "tql.compressor_ext(2, tql.ratio_to_strength(3), -18, 0.005, 0.1, 6, 1, 0.5, 0, 0, 1, 90, 0, 2, 0.8)" },
        { "tql.vintage_compressor(3, -18, 0.005, 0.1, 2, 0.8)",
          "tql.compressor_ext(2, tql.ratio_to_strength(3), -18, 0.005, 0.1, 10, 1, 1, 1, 1, 0.5, 0, 0, 2, 0.8)" },
        { "tql.gate(-30, 50, 0.002, 0.03, 0.1)", "tql.expander_ext(2, 40, -30, 50, 0.002, 0.03, 0.1, 1, 4, 1, 0, 0, 0)" },
        { "tql.expander(3, -30, 40, 0.002, 0.1)", "tql.expander_ext(2, 2, -30, 40, 0.002, 0.01, 0.1, 6, 2, 1, 0, 0, 0)" },
        { "tql.upward_compressor(4, -30, 12, 0.002, 0.1)",
          "tql.expander_ext(2, 1 / 4 - 1, -30, 12, 0.002, 0, 0.1, 6, 0, 1, 0, 0, 0)" },
        { "tql.limiter(-2, 0.08)", "tql.limiter_ext(2, 0.005, -2, 0.002, 0.08, 1)" },
        { "tql.maximizer(6, -2, 0.08)", "par(i, 2, *(pow(10, 6 / 20))) : tql.limiter_ext(2, 0.005, -2, 0.002, 0.08, 1)" },
    };
    // Loud, then louder, then far below every threshold.
    auto left = noise (24000, 0.3f, 6), right = noise (24000, 0.02f, 7);
    // The left channel peaks near 0.3, then 2.4 from sample 4800, then 0.0003 (about -70 dB) from
    // 14400, so attack, release, hold and range all take part. The right channel stays quiet
    // throughout, which brings in the channel linking.
    for (size_t i = 4800; i < 24000; ++i)
        left[i] *= i < 14400 ? 8.0f : 0.001f;
    for (const auto& [form, general] : forms)
    {
        // Left out: the summed difference of both channels. Right out: the form's left channel.
        const auto out = run ("process = _, _ <: (" + form + "), (" + general
                                  + ") : \\(a1, a2, b1, b2).(abs(a1 - b1) + abs(a2 - b2), a1);",
                              Backend::Compiled, left, right);
        // Exactly 0 is required, so any setting that differs audibly between form and table shows
        // up.
        EXPECT_EQ (peak (out.first), 0.0f) << form;
        // The form must also change the signal; two processors that merely passed the input
        // through would agree with each other too.
        EXPECT_NE (out.second, left) << form;
    }
}
