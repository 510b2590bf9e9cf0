/*
 * Turns what the host reports and what the plug-in has captured into text. hostSummary gives one
 * short line, while projectContext gives the longer block that both chat prompts carry, ending in
 * a description of the recent audio. Tempo, time signature and play state are atomics read without
 * a lock; the track name is text and needs stateLock.
 */
#include "PluginProcessor.h"

#include "ProcessorText.h"
#include "PromptBuilder.h"

using namespace ProcessorText;

namespace
{
// The tempo with at most two decimals and no trailing zeros: 120, 98.5, 123.46.
juce::String tempoText (double bpm)
{
    auto text = juce::String (bpm, 2);

    // Zeros go first and the point after them: "120.00" becomes "120." and then "120". The point
    // stops the first loop, so the zero that belongs to 120 survives.
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);

    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    return text;
}
} // namespace

void TonquillProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const std::lock_guard<std::mutex> hold (stateLock);
    trackName = properties.name;
}

juce::String TonquillProcessor::hostSummary() const
{
    juce::StringArray parts;
    parts.add (juce::PluginHostType().getHostDescription());

    // Relaxed order is enough, since each value is used on its own. A value of zero or less is
    // left out of the text.
    const auto bpm = reportedBpm.load (std::memory_order_relaxed);
    const auto numerator = reportedTimeSigNum.load (std::memory_order_relaxed);
    const auto denominator = reportedTimeSigDen.load (std::memory_order_relaxed);

    if (bpm > 0.0)
        parts.add (tempoText (bpm) + " BPM");

    if (numerator > 0 && denominator > 0)
        parts.add (juce::String (numerator) + "/" + juce::String (denominator));

    // juce::String expects plain ASCII from a char pointer, so the UTF-8 separator goes through
    // CharPointer_UTF8.
    return parts.joinIntoString (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

std::string TonquillProcessor::projectContext() const
{
    juce::String context;
    context << "- DAW: " << juce::PluginHostType().getHostDescription() << " ("
            << getWrapperTypeDescription (wrapperType) << "), sample rate "
            << juce::String ((juce::int64) sampleRate.load()) << " Hz\n";

    const auto bpm = reportedBpm.load (std::memory_order_relaxed);
    const auto numerator = reportedTimeSigNum.load (std::memory_order_relaxed);
    const auto denominator = reportedTimeSigDen.load (std::memory_order_relaxed);

    if (bpm > 0.0)
        context << "- Tempo " << tempoText (bpm) << " BPM";
    else
        context << "- Tempo: not reported yet (press play once); tempo functions use 120 BPM until then";

    if (numerator > 0 && denominator > 0)
        context << ", time signature " << numerator << "/" << denominator;

    context << (reportedPlaying.load (std::memory_order_relaxed) ? ", playing\n" : "\n");

    {
        // Locked just for the track name and released before the audio is copied and analysed,
        // which can take longer.
        const std::lock_guard<std::mutex> hold (stateLock);

        if (trackName.isNotEmpty())
            context << "- Track name: \"" << trackName << "\"\n";
    }

    std::vector<float> left, right;
    const auto rate = capture.snapshot (left, right);
    // A rate of zero gives zero seconds instead of a division by zero. 441,000 samples at 44,100
    // Hz are 10 seconds, and 10 is passed on below; a 3 second capture is passed on as 6.
    const auto heard = rate > 0.0 ? (double) left.size() / rate : 0.0;
    const auto profile = tonquill::analyseAudio (left, right, rate);

    return toUtf8 (context) + tonquill::describeAudio (profile, std::max (6.0, heard));
}

juce::String TonquillProcessor::copyPromptForChat (const juce::String& requestText) const
{
    return fromUtf8 (tonquill::buildEffectPrompt (toUtf8 (requestText), projectContext()));
}

juce::String TonquillProcessor::copyFixPromptForChat() const
{
    // Must be built before the lock is taken, because projectContext() locks stateLock itself and
    // would deadlock. The lock then covers the request, source and error together.
    const auto context = projectContext();
    const std::lock_guard<std::mutex> hold (stateLock);
    return fromUtf8 (tonquill::buildFixPrompt (toUtf8 (currentRequest), toUtf8 (failedSource), toUtf8 (failureText),
                                               context));
}
