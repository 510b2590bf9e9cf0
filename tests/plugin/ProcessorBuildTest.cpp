// Builds requested on the build thread, going live, failing, clearing, and the safety guard.

#include "ProcessorTestSupport.h"

using namespace processortest;
using BuildState = TonquillProcessor::BuildState;

using ProcessorBuild = ProcessorTest;

// Follows one good build through everything it changes: status, knobs, value texts, identity and
// sound.
TEST_F (ProcessorBuild, ASuccessfulBuildGoesLiveWithItsControlsAndANewIdentity)
{
    prepare();
    // None of the three defaults checked below is 0.9, so a knob that was moved can be told from
    // one that was left alone.
    for (int i = 0; i < 8; ++i)
        setKnob (*processor, i, 0.9f);

    std::vector<BuildState> seen;
    const auto status = build (effects::threeControls, "  warm it up \n");

    ASSERT_EQ (status.state, BuildState::Ready) << status.headline << "\n" << status.detail;
    const juce::String pattern ("Ready. Compiled and tested in ");
    EXPECT_TRUE (status.headline.startsWith (pattern)) << status.headline;
    // Time and load differ from run to run, so wildcards stand in for them. The single ? before
    // the percent sign demands exactly one decimal, as in 0.4%.
    EXPECT_TRUE (status.headline.matchesWildcard ("Ready. Compiled and tested in * ms, using *.?% of a CPU core.", false))
        << status.headline;
    EXPECT_FALSE (status.headline.contains ("\n"));
    EXPECT_TRUE (status.detail.isEmpty()) << status.detail;
    ASSERT_EQ (status.controls.size(), 3u);
    EXPECT_EQ (status.controls[0].name, "A");
    EXPECT_FALSE (status.fixAvailable);
    // Which backend runs depends on the host process, so the expected name is worked out the same
    // way instead of being fixed.
    EXPECT_EQ (status.backend, tonquill::hostAllowsCompiledCode() ? "Compiled" : "Interpreter");

    // Knobs 1 to 3 moved to the controls' defaults; 4 to 8 kept their values.
    EXPECT_NEAR (knob (*processor, 0), 0.25f, 1e-6f);
    EXPECT_NEAR (knob (*processor, 1), 0.2f, 1e-6f);
    EXPECT_NEAR (knob (*processor, 2), 0.0f, 1e-6f);
    for (int i = 3; i < 8; ++i)
        EXPECT_NEAR (knob (*processor, i), 0.9f, 1e-6f);

    // The knobs' value texts now come from the controls.
    EXPECT_EQ (processor->getParameters()[1]->getText (0.5f, 100), "50");
    // Index 3 has no control behind it and keeps the plain two-decimal text, while index 1 shows
    // its control's own scale, 50 at the half-way point.
    EXPECT_EQ (processor->getParameters()[3]->getText (0.5f, 100), "0.50");

    EXPECT_EQ (processor->activeSource(), effects::threeControls);
    // The request is kept exactly as typed; only the history below gets the trimmed text.
    EXPECT_EQ (processor->request(), "  warm it up \n");

    const auto identity = processor->identity();
    EXPECT_TRUE (identity.name.isNotEmpty());
    EXPECT_EQ (processor->effectName(), identity.name);
    EXPECT_EQ (identity.history, "warm it up");
    EXPECT_TRUE (identity.unsaved);
    EXPECT_TRUE (identity.presetId.isEmpty());
    // The home positions cover all eight knobs as they stood once the build went live: defaults
    // for the first three, the untouched 0.9 for the rest. That is why knobsMoved is false further
    // down.
    EXPECT_NEAR (identity.homeKnobs[0], 0.25f, 1e-6f);
    EXPECT_NEAR (identity.homeKnobs[7], 0.9f, 1e-6f);
    EXPECT_TRUE (processor->hasUnsavedEffect());
    EXPECT_FALSE (processor->knobsMoved());

    // The effect plays: its first control sets the gain.
    EXPECT_NEAR (settledOutput (0.4f), 0.4f * 0.25f * 1.02f, 1e-5f);
}

// A follow-up build keeps the effect's name and adds its request to the history, except when the
// request is empty or repeats the last one.
TEST_F (ProcessorBuild, FollowUpRequestsGrowTheHistoryOnce)
{
    prepare();
    ASSERT_EQ (build (effects::half, "first").state, BuildState::Ready);
    const auto name = processor->identity().name;

    ASSERT_EQ (build (effects::quarter, " second ").state, BuildState::Ready);
    // Equal to " second " once trimmed, so it adds no second "Then:" line. The empty request after
    // it adds nothing either, though both builds go live.
    ASSERT_EQ (build (effects::quarter, "second").state, BuildState::Ready);
    ASSERT_EQ (build (effects::half, "").state, BuildState::Ready);

    const auto identity = processor->identity();
    EXPECT_EQ (identity.name, name);
    EXPECT_EQ (identity.history, "first\nThen: second");
    EXPECT_TRUE (identity.unsaved);
}

TEST_F (ProcessorBuild, GivenKnobsAreSetWhateverTheControlCount)
{
    prepare();
    // Eight different values, so a swapped or skipped knob shows up. The effect has just one
    // control, yet all eight must be set, and the given value wins over that control's default.
    TonquillProcessor::Knobs knobs { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };
    ASSERT_EQ (build (effects::gain, "r", knobs).state, BuildState::Ready);

    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (knob (*processor, i), knobs[(size_t) i], 1e-6f);
}

TEST_F (ProcessorBuild, MoreThanEightControlsAreNamedInTheHeadline)
{
    prepare();
    const auto status = build (effects::withControls (12));
    ASSERT_EQ (status.state, BuildState::Ready) << status.detail;
    EXPECT_TRUE (status.headline.endsWith ("% of a CPU core.\nOnly the first 8 of 12 controls are shown.")) << status.headline;
    // The limit of eight affects only what is shown; the status still lists all twelve controls.
    EXPECT_EQ (status.controls.size(), 12u);
}

TEST_F (ProcessorBuild, FailuresKeepThePreviousEffectAndOfferTheFix)
{
    prepare();

    struct Case
    {
        const char* source;
        const char* headline;
    };

    // One source for each stage that can refuse a build: the code check, the compiler and the
    // safety test. Nothing has gone live yet, so these headlines must not mention a previous
    // effect.
    const Case alone[] = {
        { "", "The code check stopped this effect." },
        { effects::doesNotCompile, "This code didn't compile." },
        { effects::tooLoud, "This effect failed a safety test." },
    };

    for (const auto& c : alone)
    {
        const auto status = build (c.source, "broken");
        EXPECT_EQ (status.state, BuildState::Failed);
        EXPECT_EQ (status.headline, c.headline);
        EXPECT_TRUE (status.detail.isNotEmpty());
        EXPECT_TRUE (status.fixAvailable);
    }

    ASSERT_EQ (build (effects::gain, "gain").state, BuildState::Ready);
    const auto before = processor->identity();
    // Moved after the build went live, so the later checks can tell that a failed build neither
    // resets the knob nor changes the gain: 0.5 * 0.8 gives 0.4.
    setKnob (*processor, 0, 0.8f);

    const auto status = build (effects::doesNotCompile, "make it weird");
    EXPECT_EQ (status.state, BuildState::Failed);
    EXPECT_EQ (status.headline, "This code didn't compile. Your previous effect is still playing.");
    EXPECT_TRUE (status.fixAvailable);
    // A failed status still lists the controls of the effect that keeps playing, here the single
    // one of the gain effect.
    EXPECT_EQ (status.controls.size(), 1u);
    EXPECT_EQ (processor->activeSource(), effects::gain);
    EXPECT_EQ (processor->identity().history, before.history);
    EXPECT_NEAR (knob (*processor, 0), 0.8f, 1e-6f);
    EXPECT_NEAR (settledOutput (0.5f), 0.4f, 1e-5f);

    // The fix prompt is about the failed attempt, with its request and error text, although the
    // identity still describes the gain effect.
    const auto fix = processor->copyFixPromptForChat();
    EXPECT_TRUE (fix.contains ("undefinedThing"));
    EXPECT_TRUE (fix.contains (status.detail));
    EXPECT_TRUE (fix.contains ("make it weird"));

    // The next good build takes the fix away again.
    EXPECT_FALSE (build (effects::half, "plain").fixAvailable);
}

TEST_F (ProcessorBuild, OnlyTheNewestOfQuickRequestsGoesLive)
{
    prepare();
    std::vector<BuildState> states;
    std::atomic<int> readyMessages { 0 };

    // Counts the change messages that find the processor Ready. The count is atomic because the
    // callback and the test body run on different threads.
    struct Counter : juce::ChangeListener
    {
        TonquillProcessor& processor;
        std::atomic<int>& ready;
        Counter (TonquillProcessor& p, std::atomic<int>& r) : processor (p), ready (r) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            if (processor.status().state == BuildState::Ready)
                ++ready;
        }
    } counter (*processor, readyMessages);

    // All 21 requests are made within one message-thread callback, so no change message can be
    // delivered between them.
    onMessageThread ([&] {
        processor->broadcaster.addChangeListener (&counter);
        // The older requests use two sources that both differ from the last one, so any of them
        // going live would show in activeSource.
        for (int i = 0; i < 20; ++i)
            processor->requestBuild (i % 2 == 0 ? effects::quarter : effects::gain, "request " + juce::String (i));
        processor->requestBuild (effects::half, "the last one");
    });

    const auto status = settled();
    EXPECT_EQ (status.state, BuildState::Ready);
    EXPECT_EQ (processor->activeSource(), effects::half);
    EXPECT_EQ (processor->identity().history, "the last one");
    EXPECT_TRUE (status.controls.empty());
    EXPECT_NEAR (settledOutput (0.5f), 0.25f, 1e-6f);

    // Nothing older arrives later.
    juce::Thread::sleep (300);
    // The listener is a local object and must be removed before it goes out of scope. The count is
    // read only after that, when it can no longer grow.
    onMessageThread ([&] { processor->broadcaster.removeChangeListener (&counter); });
    EXPECT_EQ (processor->activeSource(), effects::half);
    // A second Ready message would mean that an overtaken build had been announced as well.
    EXPECT_EQ (readyMessages.load(), 1);
}

TEST_F (ProcessorBuild, ClearingWhileABuildRunsDropsIt)
{
    prepare();
    ASSERT_EQ (build (effects::half, "half").state, BuildState::Ready);

    // Request and clear share one callback, so the build cannot go live between them. Its 40
    // controls make it slow enough to be still under way when the clear comes.
    onMessageThread ([&] {
        processor->requestBuild (effects::withControls (40), "slow one");
        processor->clearEffect();
    });

    EXPECT_EQ (processor->status().state, BuildState::Idle);
    juce::Thread::sleep (1500);
    // An empty turn on the message thread after the wait, so that a late result already posted
    // there is handled before the status is read.
    onMessageThread ([] {});

    const auto status = processor->status();
    EXPECT_EQ (status.state, BuildState::Idle);
    EXPECT_EQ (status.headline, "Describe an effect to get started.");
    EXPECT_TRUE (status.controls.empty());
    EXPECT_TRUE (processor->activeSource().isEmpty());
    EXPECT_TRUE (processor->identity().name.isEmpty());
    // Exact equality, because with no effect the input must pass through unchanged.
    EXPECT_EQ (settledOutput (0.5f), 0.5f);
    EXPECT_EQ (processor->getParameters()[0]->getText (0.5f, 100), "0.50");
}

TEST_F (ProcessorBuild, TheGuardTripsWhenTheLiveEngineMutesTheEffect)
{
    prepare();
    ASSERT_EQ (build (effects::blowsUpOnLoudInput, "fragile").state, BuildState::Ready);
    // At this level the effect passes its input through, which is how it gets past the safety test
    // and goes live.
    EXPECT_EQ (settledOutput (0.5f), 0.5f);

    EXPECT_EQ (settledOutput (0.95f), 0.95f) << "muted to dry";

    // The trip is reported some time after the audio was muted, so the status has to be polled.
    ASSERT_TRUE (waitUntil ([this] { return processor->status().state == BuildState::GuardTripped; }, 10000));
    const auto status = processor->status();
    EXPECT_EQ (status.headline, "The safety guard stopped this effect because it produced unsafe audio. "
                                "You're hearing the dry signal.");
    EXPECT_TRUE (status.detail.isEmpty());
    EXPECT_FALSE (status.fixAvailable);
    // The source survives the trip although the controls are gone, and there is no failed build to
    // offer a fix for.
    EXPECT_EQ (processor->activeSource(), effects::blowsUpOnLoudInput);
    EXPECT_EQ (status.controls.size(), 0u);

    // The next build replaces the muted effect.
    ASSERT_EQ (build (effects::quarter, "safer").state, BuildState::Ready);
    EXPECT_NEAR (settledOutput (0.95f), 0.95f * 0.25f, 1e-6f);
}

// The host moves to 44.1 kHz under an effect whose constants divide an integer by zero there.
TEST_F (ProcessorBuild, AnEffectThatCannotStartAtTheHostsNewRateTripsTheGuard)
{
    // At 48000 Hz the divisor is int(1.0) = 1, and 1000 % 1 is 0, so the left channel is silent.
    // At 44100 Hz it is int(0.91875) = 0, a division by zero.
    const juce::String source = "import(\"stdfaust.lib\");\nprocess = _ * (1000 % int(ma.SR / 48000)), _;";
    prepare (48000.0, 480);
    ASSERT_EQ (build (source, "divides at 44.1 kHz").state, BuildState::Ready);
    EXPECT_EQ (settledOutput (0.5f), 0.0f);

    // Only the host's rate changes here; no build is requested, so the live effect itself has to
    // cope with the new rate.
    prepare (44100.0, 480);
    EXPECT_EQ (settledOutput (0.5f), 0.5f) << "muted to dry";
    ASSERT_TRUE (waitUntil ([this] { return processor->status().state == BuildState::GuardTripped; }, 10000));
    EXPECT_EQ (processor->status().headline, "The safety guard stopped this effect because it produced unsafe audio. "
                                             "You're hearing the dry signal.");
    EXPECT_EQ (processor->activeSource(), source);

    // Built again at this rate, it cannot start.
    const auto status = build (source, "again");
    // The same source passed at 48000 Hz, so the verdict depends on the rate at which the build is
    // tested.
    EXPECT_EQ (status.state, BuildState::Failed);
    EXPECT_EQ (status.headline, "This effect failed a safety test. Your previous effect is still playing.");
    EXPECT_EQ (status.detail, "The effect would crash the host when it starts at 44100 Hz: it divides an integer by zero. "
                              "Keep every integer divisor, such as the right side of %, at 1 or more at every sample rate.");
    EXPECT_EQ (settledOutput (0.5f), 0.5f);
}

TEST_F (ProcessorBuild, BypassRampsToDryAndBack)
{
    prepare();
    ASSERT_EQ (build (effects::half, "half").state, BuildState::Ready);
    EXPECT_NEAR (settledOutput (0.5f), 0.25f, 1e-6f);

    processor->getBypassParameter()->setValueNotifyingHost (1.0f);
    // Fully bypassed output must equal the input exactly, while the wet level is compared with a
    // tolerance.
    EXPECT_EQ (settledOutput (0.5f), 0.5f);
    processor->getBypassParameter()->setValueNotifyingHost (0.0f);
    EXPECT_NEAR (settledOutput (0.5f), 0.25f, 1e-6f);

    // The bypassed callback is always dry, whatever the parameter says.
    auto buffer = constant (2, 9600, 0.5f);
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += 480)
    {
        // This block refers to the samples of the larger buffer without copying them, so the
        // processed audio lands there. 9600 samples make 20 calls of 480.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 480);
        processor->processBlockBypassed (block, midi);
    }
    // The bypass parameter is off at this point. The very last sample is read, so a ramp from wet
    // to dry has had the whole buffer to finish.
    EXPECT_EQ (buffer.getSample (1, 9599), 0.5f);
}
