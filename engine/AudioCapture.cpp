/*
 * Keeps a rolling stereo recording near 48 kHz and turns a copy of it into figures, then into text
 * lines. prepare() sizes two rings and picks how many input samples are averaged into one; push()
 * fills them and publishes its progress through the atomic counter written; snapshot() uses that
 * counter to copy the samples out in time order. analyseAudio() takes such a copy, drops the quiet
 * blocks and measures level, stereo, spectrum and key from the rest, and describeAudio() formats
 * the result.
 */
#include "AudioCapture.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>

namespace tonquill
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Bounds that keep absurd settings from allocating without limit: 2^24 samples a ring
// (nearly six minutes at 48 kHz), and rates beyond any audio interface measure nothing.
constexpr double kMaxRingSamples = 16777216.0;
constexpr double kMaxDecimation = 1.0e6;
constexpr double kMaxAnalysisRate = 1.0e7;

const char* const kNoteNames[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

// Entry i is the weight of the note i semitones above the tonic, so entry 7 (5.19) belongs to the
// fifth. Only the shape counts, because keyCorrelation() removes mean and scale.
constexpr double kMajorProfile[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
constexpr double kMinorProfile[12] = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

constexpr int kFftSize = 4096;
constexpr int kFftHop = 2048;

// Direct form I; b and a already divided by a0.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process (double x)
    {
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value moves first; the other way round, x2 and y2 would receive the newest
        // sample and a step of history would be lost.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// K-weighting high shelf, any rate.
Biquad shelfStage (double rate)
{
    // The tangent pre-warps the corner frequency for the bilinear transform, which keeps it in
    // place whatever the rate.
    const auto k = std::tan (kPi * 1681.974450955533 / rate);
    const auto q = 0.7071752369554196;
    const auto vh = 1.5848647011308556;
    const auto vb = 1.2587209302325617;
    const auto a0 = 1.0 + k / q + k * k;
    return { (vh + vb * k / q + k * k) / a0,
             2.0 * (k * k - vh) / a0,
             (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0,
             (1.0 - k / q + k * k) / a0 };
}

// K-weighting high-pass, any rate.
Biquad highPassStage (double rate)
{
    const auto k = std::tan (kPi * 38.13547087602444 / rate);
    const auto q = 0.5003270373238773;
    const auto a0 = 1.0 + k / q + k * k;
    // The numerator sums to zero, so a constant offset is removed. It is not divided by a0, as in
    // the usual K-weighting coefficients for 48 kHz.
    return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

// Gated loudness in the manner of BS.1770: filter, average the power in overlapping blocks, then
// average the blocks that pass two gates. right must be at least as long as left, and -200 means
// nothing could be measured.
double integratedLoudness (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    const auto m = left.size();
    // At 48 kHz blocks are 19200 samples and start every 4800, so one second gives 7 blocks, the
    // last starting at 28800.
    const auto blockLength = static_cast<std::size_t> (0.4 * rate);
    const auto hop = static_cast<std::size_t> (0.1 * rate);
    if (blockLength == 0 || hop == 0 || m < blockLength)
        return -200.0;

    auto shelfL = shelfStage (rate), shelfR = shelfL;
    auto highL = highPassStage (rate), highR = highL;
    std::vector<double> z (m);
    for (std::size_t i = 0; i < m; ++i)
    {
        const auto yl = highL.process (shelfL.process (left[i]));
        const auto yr = highR.process (shelfR.process (right[i]));
        z[i] = yl * yl + yr * yr;
    }

    std::vector<double> blocks;
    for (std::size_t s = 0; s + blockLength <= m; s += hop)
    {
        double sum = 0.0;
        for (std::size_t i = s; i < s + blockLength; ++i)
            sum += z[i];
        blocks.push_back (sum / static_cast<double> (blockLength));
    }

    // The floor keeps log10 away from zero: a silent block reads about -300.7, far below both
    // gates.
    const auto loudness = [] (double meanSquare) { return 10.0 * std::log10 (std::max (1e-30, meanSquare)) - 0.691; };

    double sum = 0.0;
    std::size_t count = 0;
    for (auto ms : blocks)
        if (loudness (ms) > -70.0)
        {
            sum += ms;
            ++count;
        }
    if (count == 0)
        return -200.0;

    // The mean is taken over power, not decibels. If the passing blocks average -20, only blocks
    // louder than -30 count in the final figure.
    const auto relative = loudness (sum / static_cast<double> (count)) - 10.0;
    sum = 0.0;
    count = 0;
    for (auto ms : blocks)
        if (loudness (ms) > relative)
        {
            sum += ms;
            ++count;
        }
    if (count == 0)
        return -200.0;
    return loudness (sum / static_cast<double> (count));
}

// Pearson correlation of the chroma, rotated to the tonic, with a key profile.
double keyCorrelation (const double* chroma, int tonic, const double* profile)
{
    double meanQ = 0.0, meanP = 0.0;
    for (int i = 0; i < 12; ++i)
    {
        meanQ += chroma[i];
        meanP += profile[i];
    }
    meanQ /= 12.0;
    meanP /= 12.0;

    double cross = 0.0, varQ = 0.0, varP = 0.0;
    for (int i = 0; i < 12; ++i)
    {
        // For tonic 7 (G), i = 0 pairs chroma[7] with the profile's tonic weight, and the index
        // wraps past B back to C.
        const auto dq = chroma[(tonic + i) % 12] - meanQ;
        const auto dp = profile[i] - meanP;
        cross += dq * dp;
        varQ += dq * dq;
        varP += dp * dp;
    }
    // An all-zero chroma makes cross and varQ zero; the floor turns 0/0 into a correlation of 0,
    // too low to name a key.
    return cross / std::sqrt (std::max (1e-30, varQ * varP));
}
} // namespace

// Unusable settings leave empty rings, which turns push() into a no-op and makes snapshot() return
// no samples.
void AudioCapture::prepare (double sampleRate, double seconds)
{
    const std::lock_guard<std::mutex> lock (mutex);

    const bool valid = std::isfinite (sampleRate) && sampleRate > 0.0 && std::isfinite (seconds) && seconds > 0.0;
    const auto groups = valid ? std::round (sampleRate / 48000.0) : 1.0;
    // 96 kHz averages 2 samples into one and 192 kHz averages 4, both giving 48 kHz; 88.2 kHz
    // rounds 1.84 up to 2 and gives 44.1 kHz. Rates below 72 kHz pass through unreduced.
    decimation = groups < 2.0 ? 1 : static_cast<int> (std::min (groups, kMaxDecimation));
    rate = valid ? sampleRate / decimation : 48000.0;

    // Rings of the right size are kept: hosts prepare again on every transport stop, some on their
    // audio thread. snapshot() reads only what was written since, so old samples need no clearing.
    const auto size = valid ? static_cast<std::size_t> (std::min (rate * seconds, kMaxRingSamples)) : 0;
    if (left.size() != size || right.size() != size)
    {
        try
        {
            // Atomics cannot be moved, so the vector cannot be resized in place; a new one is
            // built and its storage taken over.
            left = Ring (size);
            right = Ring (size);
        }
        catch (const std::bad_alloc&)
        {
            // Both are dropped even if only one allocation failed, since push() checks the size of
            // left alone and would index past a shorter right. The next prepare() finds the wrong
            // size and tries again.
            left = Ring();
            right = Ring();
        }
    }
    written.store (0, std::memory_order_release);
    pending = 0;
    sumLeft = 0.0f;
    sumRight = 0.0f;
}

// Averages each group of decimation samples into one slot. A group may span calls, as pending and
// the sums persist, so count need not be a multiple of decimation.
void AudioCapture::push (const float* leftIn, const float* rightIn, int count) noexcept
{
    const auto size = static_cast<std::int64_t> (left.size());
    if (size == 0 || count < 1 || leftIn == nullptr)
        return;

    const auto divisor = static_cast<float> (decimation);
    auto w = written.load (std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        sumLeft += leftIn[i];
        sumRight += rightIn != nullptr ? rightIn[i] : leftIn[i];
        if (++pending < decimation)
            continue;

        const auto slot = static_cast<std::size_t> (w % size);
        left[slot].store (sumLeft / divisor, std::memory_order_relaxed);
        right[slot].store (sumRight / divisor, std::memory_order_relaxed);
        sumLeft = 0.0f;
        sumRight = 0.0f;
        pending = 0;
        // Published after both stores: a reader that sees the new count through its acquire load
        // also sees the samples it covers.
        written.store (++w, std::memory_order_release);
    }
}

double AudioCapture::snapshot (std::vector<float>& outLeft, std::vector<float>& outRight) const
{
    // Keeps prepare() from replacing the rings or the rate during the copy; push() does not wait
    // for it.
    const std::lock_guard<std::mutex> lock (mutex);

    const auto size = static_cast<std::int64_t> (left.size());
    const auto end = written.load (std::memory_order_acquire);
    const auto n = std::min (size, end);
    outLeft.resize (static_cast<std::size_t> (n));
    outRight.resize (static_cast<std::size_t> (n));
    for (std::int64_t j = 0; j < n; ++j)
    {
        // With size 4 and end 6 the slots are read in the order 2, 3, 0, 1. Empty rings give n =
        // 0, so the modulo by zero is never reached.
        const auto slot = static_cast<std::size_t> ((end - n + j) % size);
        outLeft[(std::size_t) j] = left[slot].load (std::memory_order_relaxed);
        outRight[(std::size_t) j] = right[slot].load (std::memory_order_relaxed);
    }
    return rate;
}

AudioProfile analyseAudio (const std::vector<float>& left, const std::vector<float>& right, double rate)
{
    AudioProfile profile;
    const auto n = std::min (left.size(), right.size());
    // Written as a negated range so that a NaN rate is refused too.
    if (n == 0 || ! (rate > 0.0 && rate <= kMaxAnalysisRate))
        return profile;

    // Keep only the 100 ms blocks above -60 dB, so pauses do not dilute the figures.
    auto gateBlock = static_cast<std::size_t> (0.1 * rate);
    if (gateBlock == 0)
        gateBlock = 1;

    std::vector<float> activeL, activeR;
    activeL.reserve (n);
    activeR.reserve (n);
    for (std::size_t start = 0; start < n; start += gateBlock)
    {
        const auto end = std::min (n, start + gateBlock);
        double sum = 0.0;
        for (auto i = start; i < end; ++i)
        {
            const double l = left[i], r = right[i];
            sum += (l * l + r * r) / 2.0;
        }
        // The last block may be shorter, so the mean uses its real length. The limit is a mean
        // power of 1e-6, such as a steady level of 0.001 in both channels.
        if (10.0 * std::log10 (sum / static_cast<double> (end - start) + 1e-30) > -60.0)
        {
            activeL.insert (activeL.end(), left.begin() + (std::ptrdiff_t) start, left.begin() + (std::ptrdiff_t) end);
            activeR.insert (activeR.end(), right.begin() + (std::ptrdiff_t) start, right.begin() + (std::ptrdiff_t) end);
        }
    }

    const auto m = activeL.size();
    // With under half a second of active audio, 24000 samples at 48 kHz, the profile keeps its
    // defaults and hasAudio stays false.
    if (m == 0 || m < static_cast<std::size_t> (0.5 * rate))
        return profile;

    profile.hasAudio = true;
    profile.seconds = static_cast<double> (m) / rate;

    // Level and stereo image.
    double peak = 0.0, sumLL = 0.0, sumRR = 0.0, sumLR = 0.0, sumMid = 0.0, sumSide = 0.0;
    for (std::size_t i = 0; i < m; ++i)
    {
        const auto lf = activeL[i], rf = activeR[i];
        const double l = lf, r = rf;
        peak = std::max (peak, std::max (std::fabs (l), std::fabs (r)));
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;
        const auto mid = static_cast<double> (lf + rf) / 2.0;
        const auto side = static_cast<double> (lf - rf) / 2.0;
        sumMid += mid * mid;
        sumSide += side * side;
    }
    profile.peakDbfs = 20.0 * std::log10 (std::max (1e-12, peak));
    const auto meanPower = (sumLL + sumRR) / (2.0 * static_cast<double> (m));
    // Peak over RMS: a full-scale sine in both channels gives 0 - (-3) = 3 dB.
    profile.crestDb = profile.peakDbfs - 10.0 * std::log10 (meanPower + 1e-30);
    // Identical channels give 1, an inverted copy gives -1, and a silent channel gives 0 because
    // the floor prevents a division by zero.
    profile.correlation = sumLR / std::sqrt (std::max (1e-30, sumLL * sumRR));
    // Share of energy in the side signal: 0 for mono, 50 for one channel alone, 100 for opposite
    // channels.
    profile.widthPercent = 100.0 * sumSide / std::max (1e-30, sumMid + sumSide);

    profile.lufs = integratedLoudness (activeL, activeR, rate);

    // Power spectrum and chroma of the mid signal.
    std::vector<double> power (kFftSize / 2, 0.0);
    double chroma[12] = {};
    // Shorter audio leaves power and chroma at zero, so the bands keep their defaults and no key
    // is named.
    if (m >= (std::size_t) kFftSize)
    {
        std::vector<double> window (kFftSize);
        std::vector<std::complex<double>> bins (kFftSize);
        for (int k = 0; k < kFftSize; ++k)
            window[(std::size_t) k] = 0.5 - 0.5 * std::cos (2.0 * kPi * k / kFftSize);

        for (std::size_t start = 0; start + kFftSize <= m; start += kFftHop)
        {
            for (std::size_t k = 0; k < (std::size_t) kFftSize; ++k)
                bins[k] = { 0.5 * static_cast<double> (activeL[start + k] + activeR[start + k]) * window[k], 0.0 };
            fft (bins);

            for (int k = 1; k < kFftSize / 2; ++k)
            {
                const auto x = bins[(std::size_t) k].real(), y = bins[(std::size_t) k].imag();
                // An infinite part counts as infinite power even when the other part is NaN, where
                // the plain sum would give NaN.
                const auto p = std::isinf (x) || std::isinf (y) ? std::numeric_limits<double>::infinity()
                                                                : x * x + y * y;
                power[(std::size_t) k] += p;

                const auto f = k * rate / kFftSize;
                if (f >= 65.0 && f <= 2000.0)
                {
                    // 440 Hz gives MIDI note 69, and 69 % 12 = 9 is A in kNoteNames. The 65 Hz
                    // limit keeps notes at 36 or above, so the remainder is never negative.
                    const auto note = static_cast<long> (std::round (12.0 * std::log2 (f / 440.0) + 69.0));
                    chroma[note % 12] += std::sqrt (p);
                }
            }
        }
    }

    // Band shares and spectral centre.
    double bands[5] = {}, total = 0.0, centre = 0.0;
    for (int k = 1; k < kFftSize / 2; ++k)
    {
        const auto f = k * rate / kFftSize;
        if (f < 20.0)
            continue;
        // Each edge belongs to the upper band: exactly 150 Hz falls in band 1. Bins below 20 Hz
        // are left out of the total too, so the five shares add up to 100.
        const int band = f < 150.0 ? 0 : f < 500.0 ? 1 : f < 2000.0 ? 2 : f < 6000.0 ? 3 : 4;
        const auto p = power[(std::size_t) k];
        bands[band] += p;
        total += p;
        centre += f * p;
    }
    if (total > 0.0)
    {
        for (int b = 0; b < 5; ++b)
            profile.bandPercent[b] = 100.0 * bands[b] / total;
        profile.centroidHz = centre / total;
    }

    // Key: the best of 24 profiles, if clearly ahead of the next.
    double best = -2.0, second = -2.0;
    int bestTonic = 0;
    bool bestMinor = false;
    for (int tonic = 0; tonic < 12; ++tonic)
        for (int minor = 0; minor < 2; ++minor)
        {
            const auto r = keyCorrelation (chroma, tonic, minor != 0 ? kMinorProfile : kMajorProfile);
            if (r > best)
            {
                second = best;
                best = r;
                bestTonic = tonic;
                bestMinor = minor != 0;
            }
            else if (r > second)
            {
                second = r;
            }
        }
    // Scores of 0.80 and 0.78 name no key, because a lead of 0.02 is too small to decide between
    // them.
    if (best >= 0.65 && best - second >= 0.04)
    {
        profile.keyName = std::string (kNoteNames[bestTonic]) + (bestMinor ? " minor" : " major");
        profile.match = best;
    }
    return profile;
}

std::string describeAudio (const AudioProfile& profile, double windowSeconds)
{
    if (! profile.hasAudio)
        return "- No audio has played through the plugin yet, so there are no measurements.\n";

    const char* const crestWord = profile.crestDb > 14.0  ? "very punchy, percussive"
                                  : profile.crestDb > 9.0 ? "dynamic"
                                                          : "dense, compressed or sustained";
    const char* const stereoWord = profile.correlation > 0.95  ? "essentially mono"
                                   : profile.correlation > 0.6 ? "mostly centred"
                                   : profile.correlation > 0.0 ? "wide"
                                                               : "very wide or out of phase";

    std::string text;
    char line[400];
    // Appends whatever line holds, so each snprintf must come before its add(). Text beyond 399
    // characters would be cut, not written past the buffer.
    const auto add = [&text, &line]
    {
        text += line;
        text += '\n';
    };

    std::snprintf (line, sizeof (line),
                   "- Measured from %.1f s of audio heard in the last %.0f s (only these numbers are shared, never the audio)",
                   profile.seconds, windowSeconds);
    add();
    std::snprintf (line, sizeof (line), "- Loudness %.1f LUFS, peak %.1f dBFS, crest factor %.1f dB (%s)",
                   profile.lufs, profile.peakDbfs, profile.crestDb, crestWord);
    add();
    std::snprintf (line, sizeof (line),
                   "- Energy by band: under 150 Hz %.0f%%, 150-500 Hz %.0f%%, 500 Hz-2 kHz %.0f%%, 2-6 kHz %.0f%%, "
                   "over 6 kHz %.0f%%; spectral centre %.0f Hz",
                   profile.bandPercent[0], profile.bandPercent[1], profile.bandPercent[2], profile.bandPercent[3],
                   profile.bandPercent[4], profile.centroidHz);
    add();
    std::snprintf (line, sizeof (line), "- Stereo: correlation %.2f, width %.0f%% (%s)",
                   profile.correlation, profile.widthPercent, stereoWord);
    add();
    if (! profile.keyName.empty())
        std::snprintf (line, sizeof (line), "- Key: probably %s (match %.2f)", profile.keyName.c_str(), profile.match);
    else
        std::snprintf (line, sizeof (line), "- Key: none clear (likely drums, noise or unpitched sound)");
    add();
    return text;
}

} // namespace tonquill
