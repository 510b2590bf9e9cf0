// The processor's shell: fixed answers, parameters, buses, transport and the audio callback.

#include "ProcessorTestSupport.h"

using namespace processortest;
using BuildState = TonquillProcessor::BuildState;

using ProcessorShell = ProcessorTest;

// Checks how the processor answers a host: first what a new instance reports, then its constants,
// parameters and accepted channel layouts. The transport tests change a play head's answers
// between calls of readHost(), which keeps values from one call to the next, so the order of the
// reads matters. The audio tests call prepare() first, run buffers through the callback and
// compare samples exactly, because without an effect the signal must stay as it is.
TEST_F (ProcessorShell, FreshInstanceShowsTheHelpStatusAndFreshRecords)
{
    const auto status = processor->status();
    EXPECT_EQ (status.state, BuildState::Idle);
    EXPECT_EQ (status.headline, "Describe an effect to get started.");
    EXPECT_EQ (status.detail, "Describe a sound, press Copy prompt and paste it into your chat. Then copy the whole "
                              "reply and press Paste reply. Every effect is checked and tested before you hear it.");
    // Which backend is named depends on the machine, so the expected text comes from the same
    // query and the test also holds on hosts that forbid compiled code.
    EXPECT_EQ (status.backend, tonquill::hostAllowsCompiledCode() ? "Compiled" : "Interpreter");
    EXPECT_TRUE (status.controls.empty());
    EXPECT_FALSE (status.fixAvailable);

    const auto identity = processor->identity();
    EXPECT_TRUE (identity.name.isEmpty() && identity.presetId.isEmpty() && identity.category.isEmpty());
    EXPECT_TRUE (identity.uses.isEmpty() && identity.history.isEmpty() && identity.baseSource.isEmpty());
    EXPECT_FALSE (identity.baseFromBuild || identity.unsaved || identity.hasHomeKnobs);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (identity.baseKnobs[(size_t) i], 0.0f);
        EXPECT_EQ (identity.homeKnobs[(size_t) i], 0.0f);
    }

    EXPECT_TRUE (processor->activeSource().isEmpty());
    EXPECT_TRUE (processor->effectName().isEmpty());
    EXPECT_FALSE (processor->isModified() || processor->hasUnsavedEffect() || processor->knobsMoved());
    EXPECT_TRUE (processor->projectContext().find ("sample rate 48000 Hz") != std::string::npos);
}

TEST_F (ProcessorShell, FixedAnswers)
{
    EXPECT_EQ (processor->getName(), "Tonquill");
    EXPECT_EQ (processor->getTailLengthSeconds(), 10.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
}

TEST_F (ProcessorShell, NineParametersWithIdsNamesDefaultsAndTexts)
{
    const auto& all = processor->getParameters();
    // Stops here on a wrong count, since the indices 0 to 8 are used below without a check.
    ASSERT_EQ (all.size(), 9);

    for (int i = 0; i < 8; ++i)
    {
        auto* knob = dynamic_cast<juce::AudioParameterFloat*> (all[i]);
        ASSERT_NE (knob, nullptr);
        // AudioParameterFloat keeps its overrides of getDefaultValue and getText private, so both
        // are called through the base class pointer.
        auto* parameter = all[i];
        // Ids and names count from 1, so all[0] is knob1. A saved state names its knobs by this
        // id, so a changed id would lose the values of projects already saved.
        EXPECT_EQ (knob->getParameterID(), "knob" + juce::String (i + 1));
        EXPECT_EQ (knob->getName (100), "Macro " + juce::String (i + 1));
        EXPECT_EQ (knob->getVersionHint(), 1);
        EXPECT_EQ (parameter->getDefaultValue(), 0.5f);
        EXPECT_EQ (knob->range.start, 0.0f);
        EXPECT_EQ (knob->range.end, 1.0f);
        EXPECT_EQ (knob->range.interval, 0.0f);
        EXPECT_EQ (knob->range.skew, 1.0f);
        EXPECT_TRUE (knob->isAutomatable());
        EXPECT_FALSE (knob->isMetaParameter());
        EXPECT_TRUE (knob->getLabel().isEmpty());
        EXPECT_EQ (parameter->getText (0.5f, 100), "0.50");
        EXPECT_EQ (parameter->getText (0.333f, 100), "0.33");
        EXPECT_EQ (parameter->getText (1.0f, 100), "1.00");
    }

    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (all[8]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (all[8]->getDefaultValue(), 0.0f);
    EXPECT_EQ (processor->getBypassParameter(), bypass);
}

TEST_F (ProcessorShell, AcceptsMonoAndStereoWithEqualInputAndOutput)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set input, output;
        bool accepted;
    };

    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        // One bus each way, because checkBusesLayoutSupported refuses a layout with another number
        // of buses than the processor has before it looks at the channel sets.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST_F (ProcessorShell, TransportKeepsWhatTheHostDoesNotReport)
{
    TestPlayHead head;
    processor->setPlayHead (&head);

    // The head gives a position with its fields unset. Tempo and signature keep their defaults,
    // but the playing flag has no unset form and is read as false.
    auto host = processor->readHost();
    EXPECT_EQ (host.bpm, 120.0);
    EXPECT_EQ (host.timeSigNum, 4);
    EXPECT_EQ (host.timeSigDen, 4);
    EXPECT_FALSE (host.playing) << "a position without a playing flag means stopped";

    // The numbers fit together: a 7/8 bar lasts 3.5 quarter notes, so the third bar starts at 7.0
    // and position 10.0 lies inside it.
    head.info.setBpm (98.5);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    head.info.setPpqPosition (10.0);
    head.info.setPpqPositionOfLastBarStart (7.0);
    head.info.setIsPlaying (true);
    host = processor->readHost();
    EXPECT_EQ (host.bpm, 98.5);
    EXPECT_EQ (host.timeSigNum, 7);
    EXPECT_EQ (host.timeSigDen, 8);
    EXPECT_EQ (host.ppq, 10.0);
    EXPECT_EQ (host.barStartPpq, 7.0);
    EXPECT_TRUE (host.playing);
    EXPECT_EQ (processor->reportedBpm.load(), 98.5);
    EXPECT_EQ (processor->reportedTimeSigNum.load(), 7);
    EXPECT_EQ (processor->reportedTimeSigDen.load(), 8);
    EXPECT_TRUE (processor->reportedPlaying.load());

    // A tempo of 0 and a signature with a zero part are ignored; the position is taken; a
    // position without a bar start keeps the old bar start.
    juce::AudioPlayHead::PositionInfo next;
    next.setBpm (0.0);
    next.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 4 });
    next.setPpqPosition (12.5);
    next.setIsPlaying (false);
    // The whole info is replaced, so the head no longer holds the bar start; the 7.0 read below
    // can only come from what the processor kept.
    head.info = next;
    host = processor->readHost();
    EXPECT_EQ (host.bpm, 98.5);
    EXPECT_EQ (host.timeSigNum, 7);
    EXPECT_EQ (host.ppq, 12.5);
    EXPECT_EQ (host.barStartPpq, 7.0);
    EXPECT_FALSE (host.playing);
    EXPECT_EQ (processor->reportedBpm.load(), 98.5);
    EXPECT_FALSE (processor->reportedPlaying.load());

    // A bar start without a position is not taken.
    juce::AudioPlayHead::PositionInfo barOnly;
    barOnly.setPpqPositionOfLastBarStart (99.0);
    head.info = barOnly;
    host = processor->readHost();
    EXPECT_EQ (host.ppq, 12.5);
    EXPECT_EQ (host.barStartPpq, 7.0);

    // No position at all changes nothing, not even the playing flag.
    head.info.setIsPlaying (true);
    head.info.setPpqPosition (1.0);
    // This read makes the processor take the playing flag and 1.0. The transport was stopped
    // before, so without it the next read could not show that both are kept.
    processor->readHost();
    head.reportsPosition = false;
    host = processor->readHost();
    EXPECT_TRUE (host.playing);
    EXPECT_EQ (host.ppq, 1.0);

    // The head lives on this test's stack, so the processor must let go of it before the test
    // ends. Losing the head keeps the last values as well.
    processor->setPlayHead (nullptr);
    host = processor->readHost();
    EXPECT_TRUE (host.playing);
}

TEST_F (ProcessorShell, WithoutAPlayHeadEffectsHearAPlayingTransportAt120InFourFour)
{
    const auto host = processor->readHost();
    EXPECT_EQ (host.bpm, 120.0);
    EXPECT_EQ (host.ppq, 0.0);
    EXPECT_EQ (host.barStartPpq, 0.0);
    EXPECT_EQ (host.timeSigNum, 4);
    EXPECT_EQ (host.timeSigDen, 4);
    // Unlike a head that reports an empty position, no head at all counts as playing, so an effect
    // that follows the transport still sounds.
    EXPECT_TRUE (host.playing);

    prepare();
    // The slider's own default is 0, which would mute the output. The input comes back at 0.5 only
    // if the transport sets the control to 1.
    ASSERT_EQ (build ("p = hslider(\"Playing[tql:playing]\", 0, 0, 1, 1);\nprocess = *(p), *(p);").state, BuildState::Ready);
    EXPECT_EQ (settledOutput (0.5f), 0.5f);
}

TEST_F (ProcessorShell, AudioPassesThroughUnchangedWithoutAnEffect)
{
    for (const auto channels : { 2, 1 })
    {
        prepare (44100.0, 64);
        // 1000 is no multiple of 64: 15 blocks make 960, and 40 samples are left over.
        auto buffer = constant (channels, 1000, 0.25f);
        play (buffer, 64);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.25f) << "channel " << c << " sample " << i;
    }
}

TEST_F (ProcessorShell, CallbackFeedsCaptureAndVisualTapAndCopesWithOddBlocks)
{
    prepare (48000.0, 256);

    // A block without channels, an empty block, and a block larger than the prepared one.
    juce::MidiBuffer midi;
    // The buffer claims 128 samples but has no channel to read, so it must not add to the visual
    // tap's count.
    juce::AudioBuffer<float> none (0, 128);
    processor->processBlock (none, midi);
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);
    EXPECT_EQ (processor->visualTap.written.load(), 0u);

    // Sixteen times the prepared 256 samples. The tap counts samples per channel, so two channels
    // add 4096, not 8192.
    juce::AudioBuffer<float> large (2, 4096);
    for (int i = 0; i < 4096; ++i)
        for (int c = 0; c < 2; ++c)
            large.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + c)));
    const auto input = large;
    processor->processBlock (large, midi);
    EXPECT_EQ (processor->visualTap.written.load(), 4096u);
    EXPECT_EQ (large.getSample (1, 4095), input.getSample (1, 4095));

    auto mono = constant (1, 100, 0.5f);
    // The bypassed callback feeds the tap too: 4096 + 100 = 4196.
    processor->processBlockBypassed (mono, midi);
    EXPECT_EQ (processor->visualTap.written.load(), 4196u);

    // The capture heard the dry input: after half a second the context describes it.
    EXPECT_NE (processor->projectContext().find ("No audio"), std::string::npos);
    // Six more blocks bring the total to 4196 + 6 * 4096 = 28772 samples, about 0.6 s at 48000 Hz
    // and so past the half second.
    for (int i = 0; i < 6; ++i)
    {
        auto more = input;
        processor->processBlock (more, midi);
    }
    const auto context = processor->projectContext();
    EXPECT_EQ (context.find ("No audio"), std::string::npos) << context;
    EXPECT_TRUE (midi.isEmpty());
}
