// Buses and the layouts the plug-in accepts: stereo to stereo and mono to mono only.

#include "TestHost.h"

#include <gtest/gtest.h>

using namespace tonquill::testhost;
using namespace Steinberg;

// Reads the buses twice, first from the component's own VST3 interface and then through JUCE's
// hosted view of the same instance, so a mismatch between what the plug-in reports and what a JUCE
// host works with shows up.
TEST (Buses, OneMainStereoBusEachWay)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    auto& component = componentOf (*instance);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        SCOPED_TRACE (direction == Vst::kInput ? "input" : "output");
        ASSERT_EQ (component.getBusCount (Vst::kAudio, direction), 1);

        // Zeroed first, so a field the plug-in leaves unwritten is compared as zero and not as
        // leftover memory.
        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, direction, 0, info), kResultOk);
        EXPECT_EQ (info.mediaType, Vst::kAudio);
        EXPECT_EQ (info.direction, direction);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_NE (info.flags & Vst::BusInfo::kDefaultActive, 0u);
        EXPECT_FALSE (toString (info.name).isEmpty());

        // Indices past the end are refused.
        for (const int32 badIndex : { 1, -1, 1000 })
            EXPECT_NE (component.getBusInfo (Vst::kAudio, direction, badIndex, info), kResultOk) << badIndex;

        // Starts at 0, which differs from the stereo arrangement, so a call that returns kResultOk
        // without filling it in still fails the comparison below.
        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (query<Vst::IAudioProcessor> (*instance)->getBusArrangement (direction, 0, arrangement), kResultOk);
        EXPECT_EQ (arrangement, Vst::SpeakerArr::kStereo);
    }

    // JUCE takes true for input buses and false for output buses.
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
}

// Runs a table of input and output pairs through one instance. The instance is carried from case
// to case, so a refused layout is also followed by further requests, and the plug-in has to stay
// in a supported layout throughout.
TEST (Buses, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case { const char* name; Set in, out; bool accepted; };

    const Case cases[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "no input to stereo", Set::disabled(), Set::stereo(), false },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
        { "stereo to quadraphonic", Set::stereo(), Set::quadraphonic(), false },
    };

    // Left unprepared because bus layouts are to be changed before processing is set up; this test
    // plays no audio.
    auto instance = createUnpreparedInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);

        // Asking and setting are checked apart: a plug-in that says yes to the query but refuses
        // the change, or the reverse, fails one of these two lines.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
        EXPECT_EQ (instance->setBusesLayout (layout), c.accepted);

        // Compared for accepted layouts alone. After a refusal the exact layout is left open, and
        // the check below asks just that it be a supported one.
        if (c.accepted)
            EXPECT_EQ (instance->getBusesLayout(), layout);

        // Whatever was refused, the plug-in still holds a layout it supports.
        EXPECT_TRUE (instance->checkBusesLayoutSupported (instance->getBusesLayout()));
    }
}

// Goes mono, stereo, mono on one instance, so the last round shows whether anything sized or kept
// for two channels disturbs a return to one.
TEST (Buses, MonoPlaysThroughAfterStereo)
{
    auto instance = createUnpreparedInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        SCOPED_TRACE (set.getDescription());
        // Released before the layout changes, since buses may not be rearranged while the plug-in
        // is active. In the first round nothing has been prepared yet, so the release must also be
        // harmless then.
        instance->releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (instance->setBusesLayout (layout));

        instance->prepareToPlay (48000.0, 256);
        const auto input = noise (set.size(), 2000);
        // Both block sizes fit the prepared maximum of 256: one fills it, the other falls short.
        const auto output = render (*instance, input, { 256, 100 });

        juce::String where;
        // The tolerance is 0.0f, so the output must equal the input sample for sample; -1 stands
        // for no difference found.
        EXPECT_EQ (firstDifference (input, output, 0.0f, &where), -1) << where;
    }
}
