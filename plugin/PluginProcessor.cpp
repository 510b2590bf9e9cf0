#include "PluginProcessor.h"

#include "FaustLibraries.h"
#include "PromptBuilder.h"

#include <cmath>

namespace
{
const char* const kHelpHeadline = "Describe an effect to get started.";
const char* const kHelpDetail = "Describe a sound, press Copy prompt and paste it into your chat. Then copy the whole reply "
                                "and press Paste reply. Every effect is checked and tested before you hear it.";
const char* const kBuildingHeadline = "Checking and testing the effect...";
const char* const kGuardHeadline = "The safety guard stopped this effect because it produced unsafe audio. "
                                   "You're hearing the dry signal.";
const char* const kStillPlaying = " Your previous effect is still playing.";

constexpr int kStackSize = 32 * 1024 * 1024;

// Limits on a restored state; a state beyond them is refused as a whole.
constexpr size_t kMaxStateBytes = 32 * 1024 * 1024;
constexpr size_t kMaxAttributeBytes = 4 * 1024 * 1024;

const juce::Identifier kSource ("source");
const juce::Identifier kRequest ("request");
const juce::Identifier kEffectName ("effectName");
const juce::Identifier kPresetId ("presetId");
const juce::Identifier kCategory ("category");
const juce::Identifier kUses ("uses");
const juce::Identifier kHistory ("history");
const juce::Identifier kBaseSource ("baseSource");
const juce::Identifier kBaseKnobs ("baseKnobs");
const juce::Identifier kUnsaved ("unsaved");
const juce::Identifier kHomeKnobs ("homeKnobs");

juce::String knobId (int index)
{
    return "knob" + juce::String (index + 1);
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

std::string toUtf8 (const juce::String& text)
{
    return text.toStdString();
}

// A knob position as the processor accepts it: not finite becomes 0, the rest is held to 0 … 1.
float saneKnob (double value)
{
    if (! std::isfinite (value))
        return 0.0f;

    return (float) juce::jlimit (0.0, 1.0, value) + 0.0f; // no negative zero
}

// Whether one of the knobs that has a control stands apart from its reference position.
bool knobsDiffer (const ProcessorRecords::Knobs& knobs, const ProcessorRecords::Knobs& reference, size_t numControls)
{
    const auto n = std::min (numControls, knobs.size());

    for (size_t i = 0; i < n; ++i)
        if (std::abs (knobs[i] - reference[i]) > 0.0005f)
            return true;

    return false;
}

juce::String knobsToText (const ProcessorRecords::Knobs& knobs)
{
    juce::StringArray pieces;

    for (auto value : knobs)
        pieces.add (juce::String ((double) value, 6));

    return pieces.joinIntoString (" ");
}

ProcessorRecords::Knobs knobsFromText (const juce::String& text)
{
    ProcessorRecords::Knobs knobs {};
    int index = 0;
    int start = 0;

    while (index < ProcessorRecords::numKnobs)
    {
        const auto space = text.indexOfChar (start, ' ');
        const auto piece = space < 0 ? text.substring (start) : text.substring (start, space);
        knobs[(size_t) index++] = saneKnob (piece.getDoubleValue());

        if (space < 0)
            break;

        start = space + 1;
    }

    return knobs;
}

juce::StringArray usesFromText (const juce::String& text)
{
    juce::StringArray uses;
    int start = 0;

    for (;;)
    {
        const auto bar = text.indexOfChar (start, '|');
        const auto piece = bar < 0 ? text.substring (start) : text.substring (start, bar);

        if (piece.isNotEmpty())
            uses.add (piece);

        if (bar < 0)
            return uses;

        start = bar + 1;
    }
}

// The tempo with at most two decimals and no trailing zeros: 120, 98.5, 123.46.
juce::String tempoText (double bpm)
{
    auto text = juce::String (bpm, 2);

    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);

    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    return text;
}

juce::String stageHeadline (int stage)
{
    switch (stage)
    {
        case 0: return "The code check stopped this effect.";
        case 1: return "This code didn't compile.";
        case 2: return "This effect failed a safety test.";
        default: return {};
    }
}

juce::String joinLines (const std::vector<std::string>& lines)
{
    juce::StringArray texts;

    for (const auto& line : lines)
        texts.add (fromUtf8 (line));

    return texts.joinIntoString ("\n");
}

// Element nesting of the XML text inside a state block, bounded by limit: the parser and the
// tree conversion recurse once per level, so a deep block must be refused before parsing.
bool nestingWithinLimit (const void* data, int sizeInBytes, int limit)
{
    if (sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) std::min ((juce::uint32) (sizeInBytes - 8), juce::ByteOrder::littleEndianInt (bytes + 4));
    const auto* text = bytes + 8;
    int depth = 0;

    for (int i = 0; i < length; ++i)
    {
        if (text[i] != '<' || i + 1 >= length)
            continue;

        const auto next = text[i + 1];

        if (next == '/')
        {
            --depth;
            continue;
        }

        char quote = 0;
        int end = i + 1;

        while (end < length && (quote != 0 || text[end] != '>'))
        {
            if (quote == 0 && (text[end] == '"' || text[end] == '\''))
                quote = text[end];
            else if (quote != 0 && text[end] == quote)
                quote = 0;

            ++end;
        }

        const auto selfClosing = end < length && text[end - 1] == '/';

        if (next != '!' && next != '?' && ! selfClosing && ++depth > limit)
            return false;

        i = end;
    }

    return true;
}

bool stateWithinLimits (const juce::XmlElement& xml)
{
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        if (xml.getAttributeValue (i).getNumBytesAsUTF8() > kMaxAttributeBytes)
            return false;

    return true;
}

void writeIdentity (juce::ValueTree& state, const juce::String& source, const juce::String& request,
                    const ProcessorRecords::Identity& identity)
{
    state.setProperty (kSource, source, nullptr);
    state.setProperty (kRequest, request, nullptr);
    state.setProperty (kEffectName, identity.name, nullptr);
    state.setProperty (kPresetId, identity.presetId, nullptr);
    state.setProperty (kCategory, identity.category, nullptr);
    state.setProperty (kUses, identity.uses.joinIntoString ("|"), nullptr);
    state.setProperty (kHistory, identity.history, nullptr);
    state.setProperty (kBaseSource, identity.baseSource, nullptr);
    state.setProperty (kBaseKnobs, knobsToText (identity.baseKnobs), nullptr);
    state.setProperty (kUnsaved, identity.unsaved, nullptr);
    state.setProperty (kHomeKnobs, knobsToText (identity.homeKnobs), nullptr);
}

ProcessorRecords::Identity identityFromState (const juce::ValueTree& state, const juce::String& request)
{
    ProcessorRecords::Identity identity;
    identity.name = state[kEffectName].toString();
    identity.presetId = state[kPresetId].toString();
    identity.category = state[kCategory].toString();
    identity.uses = usesFromText (state[kUses].toString());
    identity.history = state.hasProperty (kHistory) ? state[kHistory].toString() : request;
    identity.baseSource = state[kBaseSource].toString();
    identity.baseKnobs = knobsFromText (state[kBaseKnobs].toString());
    identity.unsaved = state.hasProperty (kUnsaved) ? (bool) state[kUnsaved] : true;
    identity.hasHomeKnobs = state.hasProperty (kHomeKnobs);
    identity.homeKnobs = knobsFromText (state[kHomeKnobs].toString());
    return identity;
}
} // namespace

//==============================================================================
TonquillProcessor::BuildThread::BuildThread()
    : juce::Thread ("Tonquill build", (size_t) kStackSize)
{
    startThread();
}

TonquillProcessor::BuildThread::~BuildThread()
{
    stop();
}

void TonquillProcessor::BuildThread::post (std::function<void()> job)
{
    std::function<void()> replaced;
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (stopping)
            return;

        replaced = std::exchange (next, std::move (job));
    }
    wake.notify_one();
}

void TonquillProcessor::BuildThread::dispose (std::unique_ptr<tonquill::EffectInstance> instance)
{
    if (instance == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> hold (lock);

        if (! stopping)
        {
            toDelete.push_back (std::move (instance));
            instance = nullptr;
        }
    }
    wake.notify_one();
    // When stopping, the effect is deleted here instead.
}

void TonquillProcessor::BuildThread::stop()
{
    std::function<void()> dropped;
    {
        const std::lock_guard<std::mutex> hold (lock);
        stopping = true;
        dropped = std::exchange (next, nullptr);
    }
    wake.notify_one();
    signalThreadShouldExit();
    waitForThreadToExit (-1);

    const std::lock_guard<std::mutex> hold (lock);
    toDelete.clear();
}

void TonquillProcessor::BuildThread::run()
{
    for (;;)
    {
        std::function<void()> job;
        std::vector<std::unique_ptr<tonquill::EffectInstance>> deleting;
        {
            std::unique_lock<std::mutex> hold (lock);
            wake.wait (hold, [this] { return stopping || next != nullptr || ! toDelete.empty(); });

            deleting.swap (toDelete);

            if (stopping)
                return;

            job = std::exchange (next, nullptr);
        }

        deleting.clear();

        if (job != nullptr)
            job();
    }
}

//==============================================================================
TonquillProcessor::TonquillProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TonquillState", createLayout()),
      libraryDir (tonquill::ensureFaustLibraries())
{
    for (int i = 0; i < numKnobs; ++i)
        knobValues[(size_t) i] = parameters.getRawParameterValue (knobId (i));

    bypassValue = parameters.getRawParameterValue ("bypass");
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));

    currentStatus.backend = tonquill::hostAllowsCompiledCode() ? "Compiled" : "Interpreter";
    showIdle(); // nothing listens yet, so no change message goes out

    startTimerHz (10);
}

TonquillProcessor::~TonquillProcessor()
{
    // A running build drops its result; the thread is waited for, never killed.
    ++buildGeneration;
    buildPool.stop();

    // Timer and asynchronous callbacks run on the message thread. Hold it while they are
    // stopped, so that none is running now and none comes after.
    std::unique_ptr<juce::MessageManagerLock> holdMessageThread;

    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
        if (! manager->isThisTheMessageThread() && ! manager->hasStopMessageBeenSent())
            holdMessageThread = std::make_unique<juce::MessageManagerLock>();

    stopTimer();
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout TonquillProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < numKnobs; ++i)
    {
        auto valueText = [this, i] (float value, int)
        {
            const auto controls = std::atomic_load (&publishedControls);

            if (controls != nullptr && i < (int) controls->size())
            {
                const auto& control = (*controls)[(size_t) i];
                return fromUtf8 (control.valueText (control.valueFromNormalised (value)));
            }

            return juce::String (value, 2);
        };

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

void TonquillProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    tonquill::LiveEngine::Knobs knobs;

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = knobValues[i]->load (std::memory_order_relaxed);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels > 0)
        capture.push (buffer.getReadPointer (0), numChannels > 1 ? buffer.getReadPointer (1) : nullptr, numSamples);

    const auto bypass = forceBypass || bypassValue->load (std::memory_order_relaxed) >= 0.5f;
    auto* const* channels = buffer.getArrayOfWritePointers();

    refreshHost();
    const auto transport = host;

    liveEngine.process (channels, numChannels, numSamples, knobs, bypass, transport);
    visualTap.push (buffer.getArrayOfReadPointers(), numChannels, numSamples);
}

tonquill::HostState TonquillProcessor::readHost()
{
    refreshHost();
    return host;
}

void TonquillProcessor::refreshHost() noexcept
{
    auto* head = getPlayHead();

    if (head == nullptr)
        return;

    const auto position = head->getPosition();

    if (! position.hasValue())
        return;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
    {
        host.bpm = *bpm;
        reportedBpm.store (*bpm, std::memory_order_relaxed);
    }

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

        if (const auto barStart = position->getPpqPositionOfLastBarStart(); barStart.hasValue())
            host.barStartPpq = *barStart;
    }

    host.playing = position->getIsPlaying();
    reportedPlaying.store (host.playing, std::memory_order_relaxed);
}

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
juce::AudioProcessorEditor* TonquillProcessor::createEditor() { return nullptr; }
bool TonquillProcessor::hasEditor() const { return false; }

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

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
// Builds.

void TonquillProcessor::requestBuild (const juce::String& source, const juce::String& requestText,
                                      std::optional<Knobs> knobs, std::optional<Identity> identityToApply)
{
    bool continues = false;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentRequest = requestText;
        continues = currentSource.isNotEmpty();
        currentStatus.state = BuildState::Building;
        currentStatus.headline = kBuildingHeadline;
        currentStatus.detail = {};
    }
    broadcaster.sendChangeMessage();

    const auto generation = ++buildGeneration;

    buildPool.post ([this, source, requestText, knobs, identityToApply, continues, generation]
                    { runJob (source, requestText, knobs, identityToApply, continues, generation); });
}

void TonquillProcessor::runJob (const juce::String& source, const juce::String& requestText, std::optional<Knobs> knobs,
                                std::optional<Identity> identityToApply, bool continues, int generation)
{
    if (buildGeneration.load() != generation)
        return;

    FinishedBuild finished;
    finished.source = source;
    finished.request = requestText;
    finished.identity = std::move (identityToApply);
    finished.knobs = knobs;
    finished.continuesEffect = continues;
    finished.useEffectDefaults = ! knobs.has_value();
    finished.generation = generation;
    finished.result = runBuild (source, sampleRate.load(), true);

    // A stale result is deleted here, on the build thread.
    if (buildGeneration.load() != generation)
        return;

    std::optional<FinishedBuild> replaced;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        replaced.swap (pendingBuild);
        pendingBuild.emplace (std::move (finished));
    }

    triggerAsyncUpdate();
}

tonquill::BuildResult TonquillProcessor::runBuild (const juce::String& source, double rate, bool checkCpu) const
{
    tonquill::BuildRequest buildRequest;
    buildRequest.source = toUtf8 (source);
    buildRequest.backend = tonquill::Backend::Auto;
    buildRequest.sampleRate = rate;
    buildRequest.libraryDir = libraryDir;
    buildRequest.checkCpu = checkCpu;
    return tonquill::buildEffect (buildRequest);
}

void TonquillProcessor::handleAsyncUpdate()
{
    std::optional<FinishedBuild> taken;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        taken.swap (pendingBuild);
    }

    if (taken.has_value())
        applyFinished (std::move (*taken));
}

void TonquillProcessor::applyFinished (FinishedBuild build)
{
    const std::lock_guard<std::mutex> applying (applyLock);

    if (build.generation != buildGeneration.load())
    {
        buildPool.dispose (std::move (build.result.instance));
        return;
    }

    if (build.result.ok && build.result.instance != nullptr)
        applySuccess (build);
    else
        applyFailure (build);
}

void TonquillProcessor::applySuccess (FinishedBuild& build)
{
    const auto controls = build.result.instance->params;
    const auto label = juce::String (tonquill::backendName (build.result.backend));

    for (int i = 0; i < numKnobs; ++i)
    {
        if (build.knobs.has_value())
            setKnob (i, (*build.knobs)[(size_t) i]);
        else if (build.useEffectDefaults && i < (int) controls.size())
            setKnob (i, controls[(size_t) i].normalisedFromValue (controls[(size_t) i].init));
    }

    goLive (std::move (build.result.instance));

    const auto milliseconds = std::nearbyint (build.result.compileMs + build.result.report.testMs);
    auto headline = "Ready. Compiled and tested in " + juce::String ((juce::int64) milliseconds) + " ms, using "
                    + juce::String (build.result.report.cpuPercent, 1) + "% of a CPU core.";

    if (controls.size() > (size_t) numKnobs)
        headline << "\nOnly the first " << numKnobs << " of " << (int) controls.size() << " controls are shown.";

    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentSource = build.source;
        failedSource = {};
        failureText = {};
        heldEffect.reset();
        currentStatus.fixAvailable = false;
        currentStatus.controls = controls;
        currentStatus.backend = label;
    }

    publishControls (controls);

    const auto positions = knobPositions();
    const auto makesNewEffect = ! build.identity.has_value() && ! build.continuesEffect;
    const auto newName = makesNewEffect ? library.newEffectName() : juce::String();
    const auto trimmedRequest = build.request.trim();

    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (build.identity.has_value())
        {
            currentIdentity = *build.identity;

            if (! currentIdentity.hasHomeKnobs)
                currentIdentity.homeKnobs = positions;

            currentIdentity.hasHomeKnobs = false;

            if (currentIdentity.baseFromBuild)
            {
                currentIdentity.baseSource = build.source;
                currentIdentity.baseKnobs = positions;
                currentIdentity.baseFromBuild = false;
            }
        }
        else if (makesNewEffect)
        {
            currentIdentity = Identity();
            currentIdentity.name = newName;
            currentIdentity.history = trimmedRequest;
            currentIdentity.unsaved = true;
            currentIdentity.homeKnobs = positions;
        }
        else
        {
            currentIdentity.homeKnobs = positions;

            if (trimmedRequest.isNotEmpty() && ! currentIdentity.history.endsWith (trimmedRequest))
                currentIdentity.history = currentIdentity.history.isEmpty()
                                              ? trimmedRequest
                                              : currentIdentity.history + "\nThen: " + trimmedRequest;

            if (currentIdentity.presetId.isEmpty())
                currentIdentity.unsaved = true;
        }
    }

    setStatus (BuildState::Ready, headline, joinLines (build.result.warnings));
}

void TonquillProcessor::applyFailure (FinishedBuild& build)
{
    const auto error = fromUtf8 (build.result.error);
    bool stillPlaying = false;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        failedSource = build.source;
        failureText = error;
        currentStatus.fixAvailable = true;
        stillPlaying = currentSource.isNotEmpty();

        if (build.restored.has_value())
            heldEffect = std::move (build.restored);
    }

    auto headline = stageHeadline (build.result.stage);

    if (stillPlaying)
        headline += kStillPlaying;

    setStatus (BuildState::Failed, headline, error);
}

void TonquillProcessor::goLive (std::unique_ptr<tonquill::EffectInstance> instance)
{
    const std::lock_guard<std::mutex> hold (engineLock);

    if (instance != nullptr)
        instance->prepare (sampleRate.load());

    liveEngine.submit (std::move (instance));
}

void TonquillProcessor::publishControls (ControlList controls)
{
    std::atomic_store (&publishedControls, std::make_shared<const ControlList> (std::move (controls)));
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}

void TonquillProcessor::setStatus (BuildState state, const juce::String& headline, const juce::String& detail)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentStatus.state = state;
        currentStatus.headline = headline;
        currentStatus.detail = detail;
    }
    broadcaster.sendChangeMessage();
}

void TonquillProcessor::showIdle()
{
    setStatus (BuildState::Idle, kHelpHeadline, kHelpDetail);
}

void TonquillProcessor::setKnob (int index, float value)
{
    if (auto* parameter = parameters.getParameter (knobId (index)))
        parameter->setValueNotifyingHost (saneKnob (value));
}

void TonquillProcessor::clearEffect()
{
    const std::lock_guard<std::mutex> applying (applyLock);
    ++buildGeneration;
    removeEffect (true);
}

void TonquillProcessor::removeEffect (bool forgetFailure)
{
    goLive (nullptr);

    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentSource = {};
        currentStatus.controls.clear();
        currentIdentity = Identity();
        heldEffect.reset();

        if (forgetFailure)
        {
            currentStatus.fixAvailable = false;
            failedSource = {};
        }
    }

    publishControls ({});
    showIdle();
}

void TonquillProcessor::timerCallback()
{
    liveEngine.collectGarbage();

    const auto faults = liveEngine.faultCount.load();

    if (faults != lastFaultCount)
    {
        lastFaultCount = faults;
        setStatus (BuildState::GuardTripped, kGuardHeadline, {});
    }
}

TonquillProcessor::Status TonquillProcessor::status() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentStatus;
}

juce::String TonquillProcessor::request() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentRequest;
}

juce::String TonquillProcessor::activeSource() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentSource;
}

//==============================================================================
// Identity, snapshots and presets.

void TonquillProcessor::setRequest (const juce::String& text)
{
    const std::lock_guard<std::mutex> hold (stateLock);
    currentRequest = text;
}

juce::String TonquillProcessor::effectName() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentSource.isNotEmpty() ? currentIdentity.name : juce::String();
}

void TonquillProcessor::setEffectName (const juce::String& name)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentIdentity.name = name;
    }
    broadcaster.sendChangeMessage();
}

TonquillProcessor::Identity TonquillProcessor::identity() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentIdentity;
}

juce::String TonquillProcessor::presetId() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentSource.isNotEmpty() ? currentIdentity.presetId : juce::String();
}

bool TonquillProcessor::isModified() const
{
    const auto knobs = knobPositions();
    const std::lock_guard<std::mutex> hold (stateLock);

    if (currentSource.isEmpty() || currentIdentity.presetId.isEmpty())
        return false;

    if (currentSource != currentIdentity.baseSource)
        return true;

    return knobsDiffer (knobs, currentIdentity.baseKnobs, currentStatus.controls.size());
}

bool TonquillProcessor::hasUnsavedEffect() const
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (currentSource.isEmpty())
            return false;

        if (currentIdentity.unsaved && currentIdentity.presetId.isEmpty())
            return true;
    }

    return isModified();
}

bool TonquillProcessor::knobsMoved() const
{
    const auto knobs = knobPositions();
    const std::lock_guard<std::mutex> hold (stateLock);

    if (currentSource.isEmpty())
        return false;

    return knobsDiffer (knobs, currentIdentity.homeKnobs, currentStatus.controls.size());
}

TonquillProcessor::Snapshot TonquillProcessor::snapshot() const
{
    Snapshot taken;
    taken.knobs = knobPositions();

    const std::lock_guard<std::mutex> hold (stateLock);
    taken.hasEffect = currentSource.isNotEmpty();
    taken.source = currentSource;
    taken.request = currentRequest;
    taken.identity = currentIdentity;
    return taken;
}

void TonquillProcessor::restore (const Snapshot& taken)
{
    if (! taken.hasEffect)
    {
        clearEffect();
        return;
    }

    auto kept = taken.identity;
    kept.hasHomeKnobs = true;
    requestBuild (taken.source, taken.request, taken.knobs, kept);
}

void TonquillProcessor::markSaved (const juce::String& newPresetId, const juce::String& name)
{
    const auto knobs = knobPositions();
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentIdentity.presetId = newPresetId;
        currentIdentity.name = name;
        currentIdentity.baseSource = currentSource;
        currentIdentity.baseKnobs = knobs;
        currentIdentity.homeKnobs = knobs;
        currentIdentity.unsaved = false;
    }
    broadcaster.sendChangeMessage();
}

void TonquillProcessor::resetKnobs()
{
    Knobs home;
    size_t n = 0;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        home = currentIdentity.homeKnobs;
        n = std::min (currentStatus.controls.size(), (size_t) numKnobs);
    }

    for (size_t i = 0; i < n; ++i)
    {
        if (auto* parameter = parameters.getParameter (knobId ((int) i)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (home[i]);
            parameter->endChangeGesture();
        }
    }
}

void TonquillProcessor::presetRenamed (const juce::String& oldId, const juce::String& newId, const juce::String& newName)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (currentIdentity.presetId != oldId)
            return;

        currentIdentity.presetId = newId;
        currentIdentity.name = newName;
    }
    broadcaster.sendChangeMessage();
}

void TonquillProcessor::presetDeleted (const juce::String& id)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (currentIdentity.presetId != id)
            return;

        currentIdentity.presetId = {};
        currentIdentity.unsaved = true;
    }
    broadcaster.sendChangeMessage();
}

juce::var TonquillProcessor::presetFromSnapshot (const Snapshot& taken, const juce::String& name)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("schemaVersion", 2);
    object->setProperty ("name", name);
    object->setProperty ("faustVersion", "2.88.0");
    object->setProperty ("request", taken.identity.history.isNotEmpty() ? taken.identity.history : taken.request);
    object->setProperty ("category", taken.identity.category);
    object->setProperty ("uses", taken.identity.uses);
    object->setProperty ("source", taken.source);

    juce::Array<juce::var> knobs;

    for (auto value : taken.knobs)
        knobs.add ((double) value);

    object->setProperty ("knobs", knobs);
    return juce::var (object);
}

juce::var TonquillProcessor::presetToVar (const juce::String& name) const
{
    return presetFromSnapshot (snapshot(), name);
}

bool TonquillProcessor::loadPresetVar (const juce::var& preset, juce::String& error, std::optional<Identity> given)
{
    const auto version = (int) preset.getProperty ("schemaVersion", 0);

    if (version != 1 && version != 2)
    {
        error = "This preset was made by a different version of Tonquill.";
        return false;
    }

    const auto source = preset.getProperty ("source", {}).toString();

    if (source.isEmpty())
    {
        error = "This preset doesn't contain an effect.";
        return false;
    }

    std::optional<Knobs> knobs;

    if (const auto* entries = preset.getProperty ("knobs", {}).getArray(); entries != nullptr && entries->size() == numKnobs)
    {
        Knobs positions;

        for (int i = 0; i < numKnobs; ++i)
            positions[(size_t) i] = saneKnob ((double) entries->getReference (i));

        knobs = positions;
    }

    const auto requestText = preset.getProperty ("request", {}).toString();
    auto loaded = given.value_or (Identity());

    if (! given.has_value())
    {
        loaded.name = preset.getProperty ("name", {}).toString();

        if (loaded.name.isEmpty())
            loaded.name = library.newEffectName();

        loaded.history = requestText;
        loaded.unsaved = true;
    }

    if (preset.hasProperty ("category"))
        loaded.category = preset.getProperty ("category", {}).toString();

    if (const auto* uses = preset.getProperty ("uses", {}).getArray())
    {
        loaded.uses.clear();

        for (const auto& use : *uses)
            loaded.uses.add (use.toString());
    }

    loaded.baseFromBuild = true;
    requestBuild (source, requestText, knobs, loaded);
    return true;
}

//==============================================================================
// Host state.

void TonquillProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    state.removeAllProperties (nullptr);

    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (heldEffect.has_value())
        {
            writeIdentity (state, heldEffect->source, heldEffect->request, heldEffect->identity);

            for (int i = 0; i < numKnobs; ++i)
            {
                auto child = state.getChildWithProperty ("id", knobId (i));

                if (child.isValid())
                    child.setProperty ("value", heldEffect->knobs[(size_t) i], nullptr);
            }
        }
        else
        {
            writeIdentity (state, currentSource.isNotEmpty() ? currentSource : failedSource, currentRequest,
                           currentIdentity);
        }
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void TonquillProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || (size_t) sizeInBytes > kMaxStateBytes)
        return;

    if (! nestingWithinLimit (data, sizeInBytes, 64))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()) || ! stateWithinLimits (*xml))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (tree.isValid())
        restoreState (tree);
}

void TonquillProcessor::restoreState (const juce::ValueTree& tree)
{
    const auto source = tree[kSource].toString();
    const auto requestText = tree[kRequest].toString();
    const auto restored = identityFromState (tree, requestText);

    // The parameter tree takes the values alone, each a finite number in range.
    auto values = tree.createCopy();
    values.removeAllProperties (nullptr);

    for (auto child : values)
    {
        if (child.hasProperty ("value"))
            child.setProperty ("value", saneKnob (child["value"].toString().getDoubleValue()), nullptr);
    }

    // The parameters change under the apply lock, so that no build going live at this moment
    // sets its knobs over the restored ones.
    int generation = 0;
    ProcessorRecords::Knobs restoredKnobs;
    {
        const std::lock_guard<std::mutex> applying (applyLock);
        generation = ++buildGeneration;

        {
            const std::lock_guard<std::mutex> hold (stateLock);
            currentRequest = requestText;
        }

        parameters.replaceState (values);
        restoredKnobs = knobPositions();

        if (source.isEmpty())
        {
            removeEffect (false);
            return;
        }
    }

    auto identityToApply = restored;

    if (identityToApply.name.isEmpty())
    {
        identityToApply = Identity();
        identityToApply.name = library.newEffectName();
        identityToApply.history = request();
        identityToApply.unsaved = true;
    }

    FinishedBuild build;
    build.source = source;
    build.identity = identityToApply;
    build.useEffectDefaults = false;
    build.continuesEffect = false;
    build.generation = generation;
    build.restored = ProcessorRecords::HeldEffect { source, requestText, restored, restoredKnobs };
    build.result = runBuild (source, sampleRate.load(), false);

    applyFinished (std::move (build));
}

//==============================================================================
// Project context.

void TonquillProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const std::lock_guard<std::mutex> hold (stateLock);
    trackName = properties.name;
}

juce::String TonquillProcessor::hostSummary() const
{
    juce::StringArray parts;
    parts.add (juce::PluginHostType().getHostDescription());

    const auto bpm = reportedBpm.load (std::memory_order_relaxed);
    const auto numerator = reportedTimeSigNum.load (std::memory_order_relaxed);
    const auto denominator = reportedTimeSigDen.load (std::memory_order_relaxed);

    if (bpm > 0.0)
        parts.add (tempoText (bpm) + " BPM");

    if (numerator > 0 && denominator > 0)
        parts.add (juce::String (numerator) + "/" + juce::String (denominator));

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
        const std::lock_guard<std::mutex> hold (stateLock);

        if (trackName.isNotEmpty())
            context << "- Track name: \"" << trackName << "\"\n";
    }

    std::vector<float> left, right;
    const auto rate = capture.snapshot (left, right);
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
    const auto context = projectContext();
    const std::lock_guard<std::mutex> hold (stateLock);
    return fromUtf8 (tonquill::buildFixPrompt (toUtf8 (currentRequest), toUtf8 (failedSource), toUtf8 (failureText),
                                               context));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TonquillProcessor();
}
