/*
 * Connects the host to the live engine: it owns the macro and bypass parameters, passes audio
 * through the engine and keeps track of the host's transport. For each block, processAudio reads
 * the parameters, records the input, refreshes the transport, runs the engine in place and hands
 * the result to the visual tap. Knob values and the reported transport values are atomics, while
 * the published controls are swapped as a shared pointer, so these can be read without taking
 * engineLock.
 */
#include "PluginProcessor.h"

#include "FaustLibraries.h"
#include "ProcessorText.h"

using namespace ProcessorText;

TonquillProcessor::TonquillProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TonquillState", createLayout()),
      libraryDir (tonquill::ensureFaustLibraries())
{
    // The pointers to the parameters' atomic values are looked up once here, so that the audio
    // callback needs no search by name.
    for (int i = 0; i < numKnobs; ++i)
        knobValues[(size_t) i] = parameters.getRawParameterValue (knobId (i));

    bypassValue = parameters.getRawParameterValue ("bypass");
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));

    currentStatus.backend = tonquill::hostAllowsCompiledCode() ? "Compiled" : "Interpreter";
    tonquill::startCompilerEarly();
    showIdle(); // nothing listens yet, so no change message goes out

    startTimerHz (10);
}

TonquillProcessor::~TonquillProcessor()
{
    // A running build drops its result; the thread is waited for, never killed.
    ++buildGeneration;
    // The generation has to move first: stop waits for the running build, which should already
    // count as outdated when it finishes.
    buildPool.stop();

    // Timer and asynchronous callbacks run on the message thread. Hold it while they are
    // stopped, so that none is running now and none comes after.
    std::unique_ptr<juce::MessageManagerLock> holdMessageThread;

    // On the message thread itself no callback can run at the same time, so no lock is needed.
    // After the stop message the lock isn't requested, as the message loop may no longer be there
    // to grant it. The lock is released when this body ends, before the members are destroyed, so
    // everything has to be stopped in here.
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
        if (! manager->isThisTheMessageThread() && ! manager->hasStopMessageBeenSent())
            holdMessageThread = std::make_unique<juce::MessageManagerLock>();

    stopTimer();
    cancelPendingUpdate();

    // The parameter tree flushes its values from a timer of its own (a private base), which
    // would otherwise still run while the tree is destroyed after this body.
    ((juce::Timer&) parameters).stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout TonquillProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < numKnobs; ++i)
    {
        // Shows the value of the control behind the knob when there is one, and otherwise the raw
        // position with two decimals, such as 0.50. The callback outlives this function and works
        // through this.
        auto valueText = [this, i] (float value, int)
        {
            // The local shared pointer keeps this list alive while it is used, even if another one
            // is published meanwhile.
            const auto controls = std::atomic_load (&publishedControls);

            if (controls != nullptr && i < (int) controls->size())
            {
                const auto& control = (*controls)[(size_t) i];
                return fromUtf8 (control.valueText (control.valueFromNormalised (value)));
            }

            return juce::String (value, 2);
        };

        // The host sees a range of 0 to 1 whatever control is behind the knob; converting to the
        // control's own range is left to valueFromNormalised.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { knobId (i), 1 },
            "Macro " + juce::String (i + 1),
            juce::NormalisableRange<float> (0.0f, 1.0f),
            0.5f,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (valueText)));
    }

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    return layout;
}

//==============================================================================
const juce::String TonquillProcessor::getName() const { return "Tonquill"; }

void TonquillProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // Held over all the steps below, so that other holders of engineLock don't meet an engine
    // prepared for one sample rate and a capture for another.
    const std::lock_guard<std::mutex> hold (engineLock);
    sampleRate.exchange (newSampleRate);
    liveEngine.prepare (newSampleRate, maximumBlockSize);
    capture.prepare (newSampleRate, 6.0);
    visualTap.sampleRate = newSampleRate;
}

void TonquillProcessor::releaseResources() {}

void TonquillProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, false);
}

void TonquillProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, true);
}

// Both the normal and the bypassed callback end up here. A bypass doesn't skip the work: the
// engine gets it as a flag, and the capture and the visual tap go on receiving audio.
void TonquillProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    tonquill::LiveEngine::Knobs knobs;

    // Relaxed loads are enough, since each knob is an independent number and no other data depends
    // on its order.
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = knobValues[i]->load (std::memory_order_relaxed);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Must come before the engine, which overwrites this same buffer. A mono block is passed with
    // a null right channel.
    if (numChannels > 0)
        capture.push (buffer.getReadPointer (0), numChannels > 1 ? buffer.getReadPointer (1) : nullptr, numSamples);

    const auto bypass = forceBypass || bypassValue->load (std::memory_order_relaxed) >= 0.5f;
    auto* const* channels = buffer.getArrayOfWritePointers();

    refreshHost();
    const auto transport = host;

    liveEngine.process (channels, numChannels, numSamples, knobs, bypass, transport);
    // Here the buffer already holds the output, so the tap sees what is heard.
    visualTap.push (buffer.getArrayOfReadPointers(), numChannels, numSamples);
}

tonquill::HostState TonquillProcessor::readHost()
{
    refreshHost();
    return host;
}

// Updates just what the host reports and keeps the last known value for the rest, so a missing
// playhead or tempo doesn't reset anything. host is written without a lock and belongs to the
// calling thread; the reported atomics carry copies for other threads.
void TonquillProcessor::refreshHost() noexcept
{
    auto* head = getPlayHead();

    if (head == nullptr)
        return;

    const auto position = head->getPosition();

    if (! position.hasValue())
        return;

    // A tempo of zero or less is ignored, which leaves host.bpm usable as a divisor if it was so
    // before.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
    {
        host.bpm = *bpm;
        reportedBpm.store (*bpm, std::memory_order_relaxed);
    }

    // Numerator and denominator are taken together or not at all, so a half-filled signature can't
    // mix with the previous one.
    if (const auto signature = position->getTimeSignature();
        signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        host.timeSigNum = signature->numerator;
        host.timeSigDen = signature->denominator;
        reportedTimeSigNum.store (signature->numerator, std::memory_order_relaxed);
        reportedTimeSigDen.store (signature->denominator, std::memory_order_relaxed);
    }

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue())
    {
        host.ppq = *ppq;

        // The bar start is taken only along with a new position, as the two are meant to be
        // compared.
        if (const auto barStart = position->getPpqPositionOfLastBarStart(); barStart.hasValue())
            host.barStartPpq = *barStart;
    }

    host.playing = position->getIsPlaying();
    reportedPlaying.store (host.playing, std::memory_order_relaxed);
}

// Loads the knobs one after another, so a change made meanwhile may show in some of them and not
// in others.
TonquillProcessor::Knobs TonquillProcessor::knobPositions() const
{
    Knobs knobs;

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = knobValues[i]->load();

    return knobs;
}

double TonquillProcessor::getTailLengthSeconds() const { return 10.0; }
bool TonquillProcessor::acceptsMidi() const { return false; }
bool TonquillProcessor::producesMidi() const { return false; }
juce::AudioProcessorParameter* TonquillProcessor::getBypassParameter() const { return bypassParameter; }

// One nameless program is reported, not zero, because some hosts don't cope with a plugin that has
// none.
int TonquillProcessor::getNumPrograms() { return 1; }
int TonquillProcessor::getCurrentProgram() { return 0; }
void TonquillProcessor::setCurrentProgram (int) {}

const juce::String TonquillProcessor::getProgramName (int) { return {}; }
void TonquillProcessor::changeProgramName (int, const juce::String&) {}

bool TonquillProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Input and output must match: mono to mono or stereo to stereo. A disabled input differs from
    // either output and is refused as well.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new TonquillProcessor();
}

