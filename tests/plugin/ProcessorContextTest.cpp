// The project context in prompts, the host summary and the track name.

#include "ProcessorTestSupport.h"

#include "PromptBuilder.h"

using namespace processortest;

namespace
{
const std::string kNoAudio = "- No audio has played through the plugin yet, so there are no measurements.\n";

// Host and wrapper names depend on the program running the tests, so the expected line asks JUCE
// for them and only the rate is fixed.
std::string dawLine (TonquillProcessor& processor, const char* rate)
{
    return "- DAW: " + std::string (juce::PluginHostType().getHostDescription()) + " ("
           + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType) + "), sample rate " + rate + " Hz\n";
}

juce::String dot()
{
    // The separator isn't ASCII, so its bytes must be marked as UTF-8 for juce::String to read
    // them properly.
    return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
}
} // namespace

class ProcessorContext : public ProcessorTest
{
protected:
    // Sends one block of two sines through the processor, with a different level and frequency on
    // each channel. The whole length goes into a single processBlock call, whatever size was
    // prepared.
    void playBlock (int samples = 512)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            buffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.07f));
            buffer.setSample (1, i, 0.2f * std::sin ((float) i * 0.05f));
        }

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // The processor keeps only a pointer to the play head, so it is a member rather than a local
    // and lasts for the whole test body.
    TestPlayHead head;
};

TEST_F (ProcessorContext, AHostThatReportsNothing)
{
    const auto context = processor->projectContext();
    EXPECT_EQ (context, dawLine (*processor, "48000")
                            + "- Tempo: not reported yet (press play once); tempo functions use 120 BPM until then\n"
                            + kNoAudio);
    EXPECT_EQ (processor->hostSummary(), juce::String (juce::PluginHostType().getHostDescription()));

    // Playing audio without a play head still reports no transport.
    prepare (44100.0, 512);
    playBlock();
    const auto heard = processor->projectContext();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test. What follows the tempo line is left open, as audio has now been played.
    EXPECT_EQ (heard.rfind (dawLine (*processor, "44100") + "- Tempo: not reported yet", 0), 0u) << heard;
}

// Transport details appear only once a block has been processed, while the track name shows as
// soon as the host sends it.
TEST_F (ProcessorContext, AHostThatReportsTempoSignatureTransportAndTrack)
{
    prepare (48000.0, 512);
    processor->setPlayHead (&head);
    head.info.setBpm (128.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.info.setPpqPosition (0.0);
    head.info.setIsPlaying (true);

    juce::AudioProcessor::TrackProperties track;
    track.name = "Lead \"Vox\"";
    processor->updateTrackProperties (track);

    // Before any audio the transport is not known; the track is.
    EXPECT_EQ (processor->projectContext(),
               dawLine (*processor, "48000")
                   + "- Tempo: not reported yet (press play once); tempo functions use 120 BPM until then\n"
                   + "- Track name: \"Lead \"Vox\"\"\n" + kNoAudio);

    // One second of audio at 48 kHz, so the context has something to measure and the no-audio line
    // gives way to measurements.
    playBlock (48000);
    const auto context = processor->projectContext();
    const auto lines = dawLine (*processor, "48000") + "- Tempo 128 BPM, time signature 4/4, playing\n"
                       + "- Track name: \"Lead \"Vox\"\"\n";
    // This must be an ASSERT: the substr below would throw if the context were shorter than these
    // lines.
    ASSERT_EQ (context.rfind (lines, 0), 0u) << context;

    const auto audio = context.substr (lines.size());
    EXPECT_EQ (audio.rfind ("- Measured from", 0), 0u) << audio;
    // Each line ends with a line feed, so five of them mean five lines of measurements.
    EXPECT_EQ (std::count (audio.begin(), audio.end(), '\n'), 5) << audio;

    EXPECT_EQ (processor->hostSummary(), juce::String (juce::PluginHostType().getHostDescription()) + dot() + "128 BPM" + dot() + "4/4");

    // Stopped, an odd tempo, and the track name cleared.
    head.info.setIsPlaying (false);
    head.info.setBpm (123.456);
    // A numerator of 0 is not a usable signature, so the 4/4 reported earlier must stay in both
    // texts below.
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 4 });
    playBlock();
    // Empty properties clear the name, so the tempo line is followed directly by the measurements.
    processor->updateTrackProperties ({});
    const auto later = processor->projectContext();
    EXPECT_EQ (later.rfind (dawLine (*processor, "48000") + "- Tempo 123.46 BPM, time signature 4/4\n- Measured from", 0), 0u)
        << later;
    EXPECT_EQ (processor->hostSummary(), juce::String (juce::PluginHostType().getHostDescription()) + dot() + "123.46 BPM" + dot() + "4/4");
}

// Tempos are rounded to two decimals and lose their trailing zeros: 99.999 becomes 100.00 and then
// 100, while 60.05 keeps its inner zero.
TEST_F (ProcessorContext, TempoTexts)
{
    processor->setPlayHead (&head);
    const std::pair<double, const char*> cases[] = { { 120.0, "120" }, { 98.5, "98.5" }, { 123.456, "123.46" },
                                                     { 99.999, "100" }, { 60.05, "60.05" } };

    for (const auto& [bpm, text] : cases)
    {
        head.info.setBpm (bpm);
        // Takes the tempo from the play head directly, with no audio block needed.
        processor->readHost();
        EXPECT_EQ (processor->hostSummary(), juce::String (juce::PluginHostType().getHostDescription()) + dot() + text + " BPM");
        // The line feed right after BPM also checks that no signature and no playing state are
        // added when the host gave neither.
        EXPECT_NE (processor->projectContext().find (std::string ("- Tempo ") + text + " BPM\n"), std::string::npos);
    }
}

TEST_F (ProcessorContext, PromptsCarryTheContextRequestAndFailure)
{
    prepare();
    playBlock (4800);

    const auto prompt = processor->copyPromptForChat ("a warm reverb");
    // No audio runs between copying the prompt and reading the context again, so both see the same
    // measurements and the texts can be compared whole.
    EXPECT_EQ (prompt, juce::String::fromUTF8 (tonquill::buildEffectPrompt ("a warm reverb", processor->projectContext()).c_str()));

    const auto failed = build (effects::doesNotCompile, "make it wobble");
    ASSERT_TRUE (failed.fixAvailable);

    // The request held when copying, with the last failure's source and error.
    onMessageThread ([this] { processor->setRequest ("make it wobble more"); });
    const auto fix = processor->copyFixPromptForChat();
    // The request is the one set after the failure, while source and error still come from the
    // failed build. Changing the request must not discard them.
    const auto expected = tonquill::buildFixPrompt ("make it wobble more", effects::doesNotCompile,
                                                    failed.detail.toStdString(), processor->projectContext());
    EXPECT_EQ (fix, juce::String::fromUTF8 (expected.c_str()));
}
