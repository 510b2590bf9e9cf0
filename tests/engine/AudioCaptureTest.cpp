/*
 * Checks the way from audio blocks to text: a capture keeps the newest seconds in a ring, snapshot
 * copies them out with their rate, analyseAudio turns them into an AudioProfile and describeAudio
 * words it. The AudioAnalysis tests run generated signals through some or all of that chain and
 * compare with fixed figures. The AudioCapture tests look at the ring, with values simple enough
 * to average by hand. Nothing is kept until prepare has run, so prepare comes before push except
 * where that rule is tested.
 */
#include "AudioCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using tonquill::analyseAudio;
using tonquill::AudioCapture;
using tonquill::AudioProfile;
using tonquill::describeAudio;

namespace
{
constexpr double kPi = 3.14159265358979323846;
using Samples = std::vector<float>;

// The whole description when nothing counts as heard, whether the input was silent, too short, a
// default profile or a capture without prepare.
const std::string kNoAudio = "- No audio has played through the plugin yet, so there are no measurements.\n";

Samples sine (double freq, double amp, double seconds, double rate = 48000.0)
{
    Samples out (static_cast<std::size_t> (seconds * rate));
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = static_cast<float> (amp * std::sin (2.0 * kPi * freq * static_cast<double> (n) / rate));
    return out;
}

Samples silence (double seconds)
{
    return Samples (static_cast<std::size_t> (seconds * 48000.0), 0.0f);
}

Samples negated (Samples s)
{
    for (auto& x : s)
        x = -x;
    return s;
}

Samples joined (Samples a, const Samples& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// C4, E4, G4 and C5 at 0.1 each, summed in double.
Samples majorChord (double seconds)
{
    Samples out (static_cast<std::size_t> (seconds * 48000.0));
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        double total = 0.0;
        // Note 69 is 440 Hz and each step is a twelfth of an octave, so 60 gives about 261.6 Hz
        // and 72 twice that. Only the top note lies above 500 Hz, which is why the expected bands
        // split 75% to 25%.
        for (int note : { 60, 64, 67, 72 })
            total += 0.1 * std::sin (2.0 * kPi * (440.0 * std::pow (2.0, (note - 69) / 12.0)) * static_cast<double> (n) / 48000.0);
        out[n] = static_cast<float> (total);
    }
    return out;
}

// Uniform noise in [-0.25, 0.25) from a fixed LCG, left and right drawn in turn.
void noise (double seconds, Samples& left, Samples& right)
{
    const auto n = static_cast<std::size_t> (seconds * 48000.0);
    left.resize (n);
    right.resize (n);
    std::uint32_t state = 12345;
    const auto draw = [&state]
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits give a fraction from 0 up to but not including 1, which is then
        // stretched to the range: a shifted state of 0 gives -0.25, and 8388608 gives 0.
        return static_cast<float> ((static_cast<double> (state >> 8) / 16777216.0 * 2.0 - 1.0) * 0.25);
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        left[i] = draw();
        right[i] = draw();
    }
}

// Feeds the audio in host-sized blocks through a capture and describes what it kept.
std::string describeCaptured (const Samples& left, const Samples& right, double sampleRate = 48000.0)
{
    AudioCapture capture;
    capture.prepare (sampleRate, 6.0);
    // Only the left length is looked at, so right must be at least as long. A 2 s signal at 48 kHz
    // is 187 full blocks and a last one of 256 samples.
    for (std::size_t start = 0; start < left.size(); start += 512)
    {
        const auto count = static_cast<int> (std::min<std::size_t> (512, left.size() - start));
        capture.push (left.data() + start, right.data() + start, count);
    }
    Samples l, r;
    // The analysis must get the rate that snapshot returns, not sampleRate: after a 96 kHz prepare
    // the kept samples are at 48 kHz, and the wrong rate would double the measured frequencies.
    const auto rate = capture.snapshot (l, r);
    return describeAudio (analyseAudio (l, r, rate), 6.0);
}

std::string measuredLine (const char* seconds)
{
    return std::string ("- Measured from ") + seconds
           + " s of audio heard in the last 6 s (only these numbers are shared, never the audio)\n";
}
} // namespace

// Expected lines from a separate numpy/scipy computation (K-weighting from the BS.1770 table
// at 48 kHz, numpy's FFT, numpy's correlation); see fixtures/audio-reference.py.
TEST (AudioAnalysis, DescribesGeneratedSignals)
{
    const auto tone = sine (997.0, 0.1, 2.0);
    const auto chord = majorChord (2.0);
    // The peak is 20 log10(0.005) = -46.0 dBFS, yet the loudness is expected at its -200 floor.
    // The 2 s still count as heard, so the activity check and the loudness gate must stay
    // separate.
    const auto hum = sine (5.0, 0.005, 2.0);
    // Fills the 6 s ring exactly. Its loudness must be that of the tone alone, -6.0, and only 4.0
    // s may be reported, so the silence is not averaged in.
    const auto loud = joined (sine (997.0, 0.5, 4.0), silence (2.0));
    const auto blip = joined (sine (997.0, 0.5, 0.3), silence (1.7));
    Samples noiseL, noiseR;
    noise (2.0, noiseL, noiseR);

    const std::string monoSine = "- Energy by band: under 150 Hz 0%, 150-500 Hz 0%, 500 Hz-2 kHz 100%, 2-6 kHz 0%, over 6 kHz 0%; spectral centre 997 Hz\n"
                                 "- Stereo: correlation 1.00, width 0% (essentially mono)\n"
                                 "- Key: none clear (likely drums, noise or unpitched sound)\n";
    struct Case
    {
        const char* name;
        Samples left, right;
        std::string expected;
    };
    // The inverted pair keeps its loudness but cancels when summed, so bands, centre and key have
    // nothing to work on. For the noise, a peak of 0.25 is -12.0 dBFS and the RMS is 0.25 /
    // sqrt(3), a crest of 4.8 dB. Its correlation is slightly negative, shown as -0.00; a slightly
    // positive one would change the wording to wide.
    const Case cases[] = {
        { "997 Hz sine at 0.1", tone, tone,
          measuredLine ("2.0")
              + "- Loudness -20.0 LUFS, peak -20.0 dBFS, crest factor 3.0 dB (dense, compressed or sustained)\n"
              + monoSine },
        { "997 Hz sine, right inverted", tone, negated (tone),
          measuredLine ("2.0")
              + "- Loudness -20.0 LUFS, peak -20.0 dBFS, crest factor 3.0 dB (dense, compressed or sustained)\n"
                "- Energy by band: under 150 Hz 0%, 150-500 Hz 0%, 500 Hz-2 kHz 0%, 2-6 kHz 0%, over 6 kHz 0%; spectral centre 0 Hz\n"
                "- Stereo: correlation -1.00, width 100% (very wide or out of phase)\n"
                "- Key: none clear (likely drums, noise or unpitched sound)\n" },
        { "digital silence", silence (2.0), silence (2.0), kNoAudio },
        { "0.3 s of tone", blip, blip, kNoAudio },
        { "uniform noise, independent channels", noiseL, noiseR,
          measuredLine ("2.0")
              + "- Loudness -10.6 LUFS, peak -12.0 dBFS, crest factor 4.8 dB (dense, compressed or sustained)\n"
                "- Energy by band: under 150 Hz 1%, 150-500 Hz 2%, 500 Hz-2 kHz 6%, 2-6 kHz 17%, over 6 kHz 75%; spectral centre 11955 Hz\n"
                "- Stereo: correlation -0.00, width 50% (very wide or out of phase)\n"
                "- Key: none clear (likely drums, noise or unpitched sound)\n" },
        { "C major chord", chord, chord,
          measuredLine ("2.0")
              + "- Loudness -14.7 LUFS, peak -8.5 dBFS, crest factor 8.5 dB (dense, compressed or sustained)\n"
                "- Energy by band: under 150 Hz 0%, 150-500 Hz 75%, 500 Hz-2 kHz 25%, 2-6 kHz 0%, over 6 kHz 0%; spectral centre 377 Hz\n"
                "- Stereo: correlation 1.00, width 0% (essentially mono)\n"
                "- Key: probably C major (match 0.79)\n" },
        { "4 s of tone, then 2 s of silence", loud, loud,
          measuredLine ("4.0")
              + "- Loudness -6.0 LUFS, peak -6.0 dBFS, crest factor 3.0 dB (dense, compressed or sustained)\n"
              + monoSine },
        { "5 Hz hum, below the loudness gate", hum, hum,
          measuredLine ("2.0")
              + "- Loudness -200.0 LUFS, peak -46.0 dBFS, crest factor 3.0 dB (dense, compressed or sustained)\n"
                "- Energy by band: under 150 Hz 100%, 150-500 Hz 0%, 500 Hz-2 kHz 0%, 2-6 kHz 0%, over 6 kHz 0%; spectral centre 24 Hz\n"
                "- Stereo: correlation 1.00, width 0% (essentially mono)\n"
                "- Key: probably C# minor (match 0.86)\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describeCaptured (c.left, c.right), c.expected) << c.name;
}

TEST (AudioAnalysis, NinetySixKilohertzIsAveragedInPairs)
{
    // Averaging two neighbours at 96 kHz scales a 997 Hz tone by cos(pi * 997 / 96000), about
    // 0.9995 or -0.005 dB, so the lines match those at 48 kHz.
    const auto tone = sine (997.0, 0.1, 2.0, 96000.0);
    EXPECT_EQ (describeCaptured (tone, tone, 96000.0),
               measuredLine ("2.0")
                   + "- Loudness -20.0 LUFS, peak -20.0 dBFS, crest factor 3.0 dB (dense, compressed or sustained)\n"
                     "- Energy by band: under 150 Hz 0%, 150-500 Hz 0%, 500 Hz-2 kHz 100%, 2-6 kHz 0%, over 6 kHz 0%; spectral centre 997 Hz\n"
                     "- Stereo: correlation 1.00, width 0% (essentially mono)\n"
                     "- Key: none clear (likely drums, noise or unpitched sound)\n");
}

TEST (AudioAnalysis, FullScaleSineInOneChannelReadsMinusThreeLkfs)
{
    // A mean square of 0.5 in one channel is 10 log10(0.5) = -3.01 dB, and the silent channel adds
    // nothing.
    const auto tone = sine (997.0, 1.0, 10.0);
    const auto profile = analyseAudio (tone, Samples (tone.size(), 0.0f), 48000.0);
    EXPECT_NEAR (profile.lufs, -3.01, 0.005);
    EXPECT_NEAR (profile.peakDbfs, 0.0, 0.001);

    // A tenth of the level, on both channels: -20 dB, +3.01 dB for the second channel.
    const auto quiet = sine (997.0, 0.1, 10.0);
    EXPECT_NEAR (analyseAudio (quiet, quiet, 48000.0).lufs, -20.0, 0.005);
}

TEST (AudioAnalysis, ActivityGateNeedsHalfASecond)
{
    for (const auto& [seconds, active] : { std::pair { 0.4, false }, std::pair { 0.5, true }, std::pair { 0.6, true } })
    {
        const auto audio = joined (silence (1.0), joined (sine (440.0, 0.5, seconds), silence (1.0)));
        const auto profile = analyseAudio (audio, audio, 48000.0);
        EXPECT_EQ (profile.hasAudio, active) << seconds;
        // The reported length is the sounding part, not the clip: 0.5 s of tone in a 2.5 s clip
        // reads 0.5. Below the limit it stays 0 rather than giving the 0.4 s found.
        EXPECT_DOUBLE_EQ (profile.seconds, active ? seconds : 0.0) << seconds;
    }
}

TEST (AudioAnalysis, EmptyOrUnusableInputMeasuresNothing)
{
    const auto tone = sine (997.0, 0.1, 1.0);
    // NaN fails every ordered comparison and infinity is above zero, so a plain test for rate <= 0
    // would let both through.
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE (analyseAudio (tone, tone, rate).hasAudio) << rate;
    EXPECT_FALSE (analyseAudio ({}, {}, 48000.0).hasAudio);
    EXPECT_FALSE (analyseAudio (tone, {}, 48000.0).hasAudio);
    EXPECT_EQ (describeAudio (AudioProfile(), 6.0), kNoAudio);
}

TEST (DescribeAudio, WordsChangeStrictlyAboveTheirThresholds)
{
    struct Case
    {
        double crest, correlation;
        const char* crestText;
        const char* correlationText;
    };
    // Neighbouring cases sit just above and exactly on a limit: 14.01 and 14.0 both print as 14.0
    // dB but get different words, so the choice must be made on the unrounded value. A correlation
    // of exactly 0 already counts as out of phase.
    const Case cases[] = {
        { 14.01, 0.96, "14.0 dB (very punchy, percussive)", "0.96, width 12% (essentially mono)" },
        { 14.0, 0.95, "14.0 dB (dynamic)", "0.95, width 12% (mostly centred)" },
        { 9.01, 0.61, "9.0 dB (dynamic)", "0.61, width 12% (mostly centred)" },
        { 9.0, 0.6, "9.0 dB (dense, compressed or sustained)", "0.60, width 12% (wide)" },
        { 2.0, 0.01, "2.0 dB (dense, compressed or sustained)", "0.01, width 12% (wide)" },
        { 2.0, 0.0, "2.0 dB (dense, compressed or sustained)", "0.00, width 12% (very wide or out of phase)" },
        { 2.0, -0.5, "2.0 dB (dense, compressed or sustained)", "-0.50, width 12% (very wide or out of phase)" },
    };
    for (const auto& c : cases)
    {
        AudioProfile profile;
        profile.hasAudio = true;
        profile.seconds = 5.96;
        profile.lufs = -14.04;
        profile.peakDbfs = -0.3;
        profile.crestDb = c.crest;
        profile.correlation = c.correlation;
        profile.widthPercent = 12.4;
        const double bands[5] = { 40.4, 30.6, 19.6, 7.49, 2.0 };
        std::copy (bands, bands + 5, profile.bandPercent);
        profile.centroidHz = 812.4;
        profile.keyName = "F# minor";
        profile.match = 0.71;

        EXPECT_EQ (describeAudio (profile, 6.0),
                   "- Measured from 6.0 s of audio heard in the last 6 s (only these numbers are shared, never the audio)\n"
                   "- Loudness -14.0 LUFS, peak -0.3 dBFS, crest factor " + std::string (c.crestText) + "\n"
                   "- Energy by band: under 150 Hz 40%, 150-500 Hz 31%, 500 Hz-2 kHz 20%, 2-6 kHz 7%, over 6 kHz 2%; spectral centre 812 Hz\n"
                   "- Stereo: correlation " + c.correlationText + "\n"
                   "- Key: probably F# minor (match 0.71)\n")
            << c.crest << " " << c.correlation;
    }
}

TEST (AudioCapture, RateAndRingSizeFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int decimation;
        double rate;
        std::size_t ringSize;
    };
    // Rates from 88.2 kHz on are divided by 2 or 4, down to 44.1 or 48 kHz, and the ring is six
    // seconds at the divided rate: 192000 / 4 * 6 = 288000.
    const Case cases[] = {
        { 22050.0, 1, 22050.0, 132300 },  { 44100.0, 1, 44100.0, 264600 },  { 48000.0, 1, 48000.0, 288000 },
        { 88200.0, 2, 44100.0, 264600 },  { 96000.0, 2, 48000.0, 288000 },  { 176400.0, 4, 44100.0, 264600 },
        { 192000.0, 4, 48000.0, 288000 },
    };
    for (const auto& c : cases)
    {
        AudioCapture capture;
        capture.prepare (c.sampleRate, 6.0);
        // Overfills the ring, so the snapshot size shows its capacity. At 192 kHz the extra 1000
        // inputs are 250 more averaged samples than fit.
        const Samples ones (c.ringSize * (std::size_t) c.decimation + 1000, 1.0f);
        capture.push (ones.data(), nullptr, (int) ones.size());

        Samples l, r;
        EXPECT_DOUBLE_EQ (capture.snapshot (l, r), c.rate) << c.sampleRate;
        EXPECT_EQ (l.size(), c.ringSize) << c.sampleRate;
        EXPECT_EQ (r.size(), c.ringSize) << c.sampleRate;
    }
}

TEST (AudioCapture, AveragesGroupsAcrossBlocks)
{
    AudioCapture capture;
    capture.prepare (192000.0, 6.0);
    const float left[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const float right[] = { -4, 0, 0, 0, 8, 8, 8, 8, 0.5f, 0.5f };
    // At 192 kHz four inputs make one kept sample. The first group is split 3 + 1 across the two
    // calls, so its running sum must survive between them: (1 + 2 + 3 + 4) / 4 = 2.5.
    capture.push (left, right, 3);
    capture.push (left + 3, right + 3, 6);

    Samples l, r;
    EXPECT_DOUBLE_EQ (capture.snapshot (l, r), 48000.0);
    EXPECT_EQ (l, (Samples { 2.5f, 6.5f }));
    EXPECT_EQ (r, (Samples { -1.0f, 8.0f }));

    // The ninth sample waits in the open group until three more arrive.
    capture.push (left + 9, right + 9, 1);
    // Closes the group that holds 9 and 10: (9 + 10 + 1 + 2) / 4 = 5.5 on the left and (0.5 + 0.5
    // - 4 + 0) / 4 = -0.75 on the right. The earlier snapshot must not have cleared the open group
    // or the ring.
    capture.push (left, right, 2);
    capture.snapshot (l, r);
    EXPECT_EQ (l, (Samples { 2.5f, 6.5f, 5.5f }));
    EXPECT_EQ (r, (Samples { -1.0f, 8.0f, -0.75f }));
}

TEST (AudioCapture, MonoInputFillsBothChannels)
{
    AudioCapture capture;
    capture.prepare (48000.0, 6.0);
    const float mono[] = { 0.25f, -0.5f, 0.75f };
    capture.push (mono, nullptr, 3);

    Samples l, r;
    capture.snapshot (l, r);
    EXPECT_EQ (l, (Samples { 0.25f, -0.5f, 0.75f }));
    EXPECT_EQ (r, l);
}

TEST (AudioCapture, KeepsTheNewestSamplesOldestFirst)
{
    AudioCapture capture;
    capture.prepare (48000.0, 4.0 / 48000.0); // a ring of four samples
    const float left[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const float right[] = { -1, -2, -3, -4, -5, -6, -7, -8, -9, -10 };
    // The ring holds 4 to 7 after this call and 7 to 10 after the next. Ten samples in four slots
    // end away from the ring's start, so a plain copy from the first slot would come out rotated.
    capture.push (left, right, 7);
    capture.push (left + 7, right + 7, 3);

    Samples l, r;
    capture.snapshot (l, r);
    EXPECT_EQ (l, (Samples { 7, 8, 9, 10 }));
    EXPECT_EQ (r, (Samples { -7, -8, -9, -10 }));
}

TEST (AudioCapture, NothingIsCapturedBeforePrepareAndPrepareStartsAfresh)
{
    AudioCapture capture;
    const float samples[] = { 0.5f, 0.5f, 0.5f, 0.5f };
    capture.push (samples, samples, 4);

    // Filled beforehand to show that snapshot empties its outputs instead of leaving old values.
    Samples l { 1.0f }, r { 1.0f };
    EXPECT_DOUBLE_EQ (capture.snapshot (l, r), 48000.0);
    EXPECT_TRUE (l.empty());
    EXPECT_TRUE (r.empty());
    EXPECT_EQ (describeAudio (analyseAudio (l, r, 48000.0), 6.0), kNoAudio);

    capture.prepare (48000.0, 6.0);
    capture.push (samples, samples, 4);
    // Zero and negative counts must be ignored, or the size check below would not find four.
    capture.push (samples, samples, 0);
    capture.push (samples, samples, -3);
    capture.snapshot (l, r);
    EXPECT_EQ (l.size(), 4u);

    capture.prepare (44100.0, 6.0);
    EXPECT_DOUBLE_EQ (capture.snapshot (l, r), 44100.0);
    EXPECT_TRUE (l.empty());

    // Again at the same rate: a half-filled group is dropped as well.
    const float quarters[] = { 1.0f, 0.25f, 0.75f };
    capture.prepare (96000.0, 6.0);
    capture.push (quarters, quarters, 1);
    capture.prepare (96000.0, 6.0);
    // Were the 1.0 still waiting, the first pair would average (1 + 0.25) / 2 = 0.625 instead of
    // (0.25 + 0.75) / 2 = 0.5.
    capture.push (quarters + 1, quarters + 1, 2);
    capture.snapshot (l, r);
    EXPECT_EQ (l, (Samples { 0.5f }));

    // Unusable settings leave the capture off rather than failing.
    for (double sampleRate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        capture.prepare (sampleRate, 6.0);
        capture.push (samples, samples, 4);
        capture.snapshot (l, r);
        EXPECT_TRUE (l.empty()) << sampleRate;
    }
}
