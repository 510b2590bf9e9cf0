/*
 * Takes effect source from a request to the live engine. requestBuild marks the status and posts a
 * job, the build thread compiles and tests it and leaves the outcome in pendingBuild, and an async
 * update on the message thread applies it. Each request raises buildGeneration, and a build whose
 * number no longer matches is dropped before it runs, after it runs or just before it is applied.
 * applyLock keeps applying and clearing apart and is taken first; inside it, stateLock (source,
 * status, identity) and engineLock (the hand-over to the engine) are taken one at a time.
 */
#include "PluginProcessor.h"

#include "ProcessorText.h"

#include <cmath>

using namespace ProcessorText;

namespace
{
const char* const kHelpHeadline = "Describe an effect to get started.";
const char* const kHelpDetail = "Describe a sound, press Copy prompt and paste it into your chat. Then copy the whole reply "
                                "and press Paste reply. Every effect is checked and tested before you hear it.";
const char* const kBuildingHeadline = "Checking and testing the effect...";
const char* const kGuardHeadline = "The safety guard stopped this effect because it produced unsafe audio. "
                                   "You're hearing the dry signal.";
const char* const kStillPlaying = " Your previous effect is still playing.";

// In bytes, 33,554,432. Compiling and testing run on this stack, because jobs are called straight
// from run().
constexpr int kStackSize = 32 * 1024 * 1024;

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
} // namespace

TonquillProcessor::BuildThread::BuildThread()
    : juce::Thread ("Tonquill build", (size_t) kStackSize)
{
    // Started in the constructor body, when the mutex, the condition variable and the job slot
    // that run() uses already exist.
    startThread();
}

TonquillProcessor::BuildThread::~BuildThread()
{
    // Joins the thread before the members it uses are destroyed.
    stop();
}

// There is one slot, not a queue: a newer job takes the place of one that hasn't started, while a
// running job carries on. After stop() a posted job is dropped.
void TonquillProcessor::BuildThread::post (std::function<void()> job)
{
    // Declared outside the locked block so that the old job and what it captured are destroyed
    // after the lock is released.
    std::function<void()> replaced;
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (stopping)
            return;

        replaced = std::exchange (next, std::move (job));
    }
    wake.notify_one();
}

// Leaves the deletion to the build thread, so the caller doesn't wait for it. Null is ignored.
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
        // Set under the lock, so the thread can't miss it between testing its wait condition and
        // going to sleep.
        stopping = true;
        dropped = std::exchange (next, nullptr);
    }
    wake.notify_one();
    signalThreadShouldExit();
    // -1 means no time limit, so a job that is already running finishes first and stop() can take
    // as long as that job.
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
            // The condition is tested before sleeping and after each wake-up, so an early
            // notification isn't lost and a spurious one does no work.
            wake.wait (hold, [this] { return stopping || next != nullptr || ! toDelete.empty(); });

            // Taken before the stop check, so that these effects are also deleted on the way out,
            // once the lock has been released.
            deleting.swap (toDelete);

            if (stopping)
                return;

            job = std::exchange (next, nullptr);
        }

        // Runs without the lock, so post() and dispose() don't wait for deletions, and before the
        // job, so old effects are gone by the time a long build starts.
        deleting.clear();

        if (job != nullptr)
            job();
    }
}

//==============================================================================
void TonquillProcessor::requestBuild (const juce::String& source, const juce::String& requestText,
                                      std::optional<Knobs> knobs, std::optional<Identity> identityToApply)
{
    // Records whether an effect was in place when the request was made. applySuccess uses it to
    // tell a follow-up from a new effect.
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

    // Makes earlier builds stale. One that is already running goes on to its end, but its result
    // is thrown away.
    const auto generation = ++buildGeneration;

    buildPool.post ([this, source, requestText, knobs, identityToApply, continues, generation]
                    { runJob (source, requestText, knobs, identityToApply, continues, generation); });
}

void TonquillProcessor::runJob (const juce::String& source, const juce::String& requestText, std::optional<Knobs> knobs,
                                std::optional<Identity> identityToApply, bool continues, int generation)
{
    // Saves a whole compile when a newer request or clearEffect() came while this job waited.
    if (buildGeneration.load() != generation)
        return;

    FinishedBuild finished;
    finished.source = source;
    finished.request = requestText;
    finished.identity = std::move (identityToApply);
    finished.knobs = knobs;
    finished.continuesEffect = continues;
    // Without given positions, applySuccess moves the knobs to the initial values the effect
    // declares.
    finished.useEffectDefaults = ! knobs.has_value();
    finished.generation = generation;
    finished.result = runBuild (source, sampleRate.load(), true);

    // A stale result is deleted here, on the build thread.
    if (buildGeneration.load() != generation)
        return;

    // A result nobody has picked up yet is replaced, and it is destroyed when this function ends,
    // outside the lock and on the build thread.
    std::optional<FinishedBuild> replaced;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        replaced.swap (pendingBuild);
        pendingBuild.emplace (std::move (finished));
    }

    // Several triggers can merge into one callback, which is enough because pendingBuild holds a
    // single result.
    triggerAsyncUpdate();
}

// Takes no lock, so a long compile doesn't block those who read the status.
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
        // Moved out under the lock and applied without it, because applying locks stateLock again
        // and a std::mutex can't be locked twice by one thread. The slot may be empty.
        taken.swap (pendingBuild);
    }

    if (taken.has_value())
        applyFinished (std::move (*taken));
}

void TonquillProcessor::applyFinished (FinishedBuild build)
{
    const std::lock_guard<std::mutex> applying (applyLock);

    // Checked again under applyLock. clearEffect() raises the number under the same lock, so a
    // result from before a clear can't go live after it.
    if (build.generation != buildGeneration.load())
    {
        buildPool.dispose (std::move (build.result.instance));
        return;
    }

    // A result marked ok but without an instance counts as a failure, since applySuccess reads
    // from the instance at once.
    if (build.result.ok && build.result.instance != nullptr)
        applySuccess (build);
    else
        applyFailure (build);
}

void TonquillProcessor::applySuccess (FinishedBuild& build)
{
    // Copied now, because goLive() takes the instance away below.
    const auto controls = build.result.instance->params;
    const auto label = juce::String (tonquill::backendName (build.result.backend));

    // Given positions win; otherwise each control's initial value is converted to a knob position.
    // With three controls and no given positions, knobs 0 to 2 move and any others stay. This
    // comes before goLive(), so the knobs already stand right when the effect is submitted.
    for (int i = 0; i < numKnobs; ++i)
    {
        if (build.knobs.has_value())
            setKnob (i, (*build.knobs)[(size_t) i]);
        else if (build.useEffectDefaults && i < (int) controls.size())
            setKnob (i, controls[(size_t) i].normalisedFromValue (controls[(size_t) i].init));
    }

    goLive (std::move (build.result.instance));

    // Compile and test time are added before rounding: 120.4 and 30.3 ms show as 151 ms.
    const auto milliseconds = std::nearbyint (build.result.compileMs + build.result.report.testMs);
    auto headline = "Ready. Compiled and tested in " + juce::String ((juce::int64) milliseconds) + " ms, using "
                    + juce::String (build.result.report.cpuPercent, 1) + "% of a CPU core.";

    if (controls.size() > (size_t) numKnobs)
        headline << "\nOnly the first " << numKnobs << " of " << (int) controls.size() << " controls are shown.";

    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentSource = build.source;
        // A success ends the earlier failure: its source and error are dropped, and so is an
        // effect held back by a failed restore.
        failedSource = {};
        failureText = {};
        heldEffect.reset();
        currentStatus.fixAvailable = false;
        currentStatus.controls = controls;
        currentStatus.backend = label;
    }

    publishControls (controls);

    // Read back from the parameters after they were set, so later comparisons use the positions
    // the parameters really took.
    const auto positions = knobPositions();
    const auto makesNewEffect = ! build.identity.has_value() && ! build.continuesEffect;
    const auto newName = makesNewEffect ? library.newEffectName() : juce::String();
    const auto trimmedRequest = build.request.trim();

    {
        const std::lock_guard<std::mutex> hold (stateLock);

        // An identity that came with the request replaces the current one. If it brings its own
        // home positions they are kept; otherwise the positions just set become home. The flag
        // counts for this build only.
        if (build.identity.has_value())
        {
            currentIdentity = *build.identity;

            if (! currentIdentity.hasHomeKnobs)
                currentIdentity.homeKnobs = positions;

            currentIdentity.hasHomeKnobs = false;

            // For a loaded preset, the source and positions it starts with become the base that
            // isModified() compares with.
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

            // A follow-up is added to the history unless the history already ends with it. "Warm
            // delay" followed by "more feedback" gives "Warm delay", a new line and "Then: more
            // feedback"; building that request again adds nothing.
            if (trimmedRequest.isNotEmpty() && ! currentIdentity.history.endsWith (trimmedRequest))
                currentIdentity.history = currentIdentity.history.isEmpty()
                                              ? trimmedRequest
                                              : currentIdentity.history + "\nThen: " + trimmedRequest;

            // An effect that belongs to a preset needs no flag, because isModified() sees that its
            // source differs from the base.
            if (currentIdentity.presetId.isEmpty())
                currentIdentity.unsaved = true;
        }
    }

    // Comes last, so listeners told of the change find source, controls and identity in place.
    setStatus (BuildState::Ready, headline, joinLines (build.result.warnings));
}

// Leaves currentSource and the live engine alone, so an effect that was playing goes on. The
// failed source and error are kept for the fix prompt.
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

        // Moved to heldEffect, where it stays until a build succeeds or the effect is removed.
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

    // Prepared with the rate of this moment, as the rate may have changed since the build began.
    // Null is submitted too; that is how removeEffect() takes the effect out.
    if (instance != nullptr)
        instance->prepare (sampleRate.load());

    liveEngine.submit (std::move (instance));
}

void TonquillProcessor::publishControls (ControlList controls)
{
    // The list is replaced as a whole and never altered in place, so a reader holding the old
    // pointer keeps a complete list.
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
    // The value is a position from 0 to 1, as setValueNotifyingHost expects, not a value in the
    // control's own units.
    if (auto* parameter = parameters.getParameter (knobId (index)))
        parameter->setValueNotifyingHost (saneKnob (value));
}

void TonquillProcessor::clearEffect()
{
    const std::lock_guard<std::mutex> applying (applyLock);
    // Makes a waiting or running build stale, so it can't bring an effect back after the clear.
    ++buildGeneration;
    removeEffect (true);
}

void TonquillProcessor::removeEffect (bool forgetFailure)
{
    goLive (nullptr);

    {
        const std::lock_guard<std::mutex> hold (stateLock);
        // An empty source is how the rest of the class knows there is no effect.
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

    // Several faults between two ticks give one message: a count that goes from 2 to 5 sets the
    // status once.
    if (faults != lastFaultCount)
    {
        lastFaultCount = faults;
        setStatus (BuildState::GuardTripped, kGuardHeadline, {});
    }
}

TonquillProcessor::Status TonquillProcessor::status() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    // Returns a copy, which the caller can read after the lock is released.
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
