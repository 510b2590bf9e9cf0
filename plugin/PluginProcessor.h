#pragma once

#include "AudioCapture.h"
#include "BuildPipeline.h"
#include "LiveEngine.h"
#include "PresetLibrary.h"
#include "ProcessorRecords.h"
#include "RealtimeSafe.h"
#include "VisualTap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/** The object the host talks to: parameters, the audio callback, builds that go live, the
    effect's identity, the saved state and the project context for prompts. */
class TonquillProcessor : public juce::AudioProcessor,
                          private juce::Timer,
                          private juce::AsyncUpdater
{
public:
    static constexpr int numKnobs = ProcessorRecords::numKnobs;

    using Knobs = ProcessorRecords::Knobs;
    using BuildState = ProcessorRecords::BuildState;
    using Status = ProcessorRecords::Status;
    using Identity = ProcessorRecords::Identity;
    using Snapshot = ProcessorRecords::Snapshot;
    using FinishedBuild = ProcessorRecords::FinishedBuild;

    TonquillProcessor();
    ~TonquillProcessor() override;

    //==============================================================================
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) TONQUILL_NONBLOCKING override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) TONQUILL_NONBLOCKING override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Transport and knobs.

    /** Refreshes the transport from the play head and returns it. */
    tonquill::HostState readHost();

    /** The eight knob parameters' raw values, read without a lock. */
    Knobs knobPositions() const;

    //==============================================================================
    // Builds and status (message thread, unless noted).

    void requestBuild (const juce::String& source, const juce::String& request,
                       std::optional<Knobs> knobs = std::nullopt,
                       std::optional<Identity> identity = std::nullopt);

    /** Checks, compiles and tests a source on the calling thread. */
    tonquill::BuildResult runBuild (const juce::String& source, double rate, bool checkCpu) const;

    void clearEffect();

    Status status() const;
    juce::String request() const;
    juce::String activeSource() const;

    //==============================================================================
    // Identity, snapshots and presets (message thread).

    void setRequest (const juce::String& text);
    juce::String effectName() const;
    void setEffectName (const juce::String& name);
    Identity identity() const;
    juce::String presetId() const;

    bool isModified() const;
    bool hasUnsavedEffect() const;
    bool knobsMoved() const;

    Snapshot snapshot() const;
    void restore (const Snapshot& snapshot);

    void markSaved (const juce::String& newPresetId, const juce::String& name);
    void resetKnobs();
    void presetRenamed (const juce::String& oldId, const juce::String& newId, const juce::String& newName);
    void presetDeleted (const juce::String& id);

    static juce::var presetFromSnapshot (const Snapshot& snapshot, const juce::String& name);
    juce::var presetToVar (const juce::String& name) const;
    bool loadPresetVar (const juce::var& preset, juce::String& error,
                        std::optional<Identity> identity = std::nullopt);

    //==============================================================================
    // Project context for prompts.

    juce::String hostSummary() const;
    std::string projectContext() const;
    juce::String copyPromptForChat (const juce::String& request) const;
    juce::String copyFixPromptForChat() const;

private:
    /** The single build thread: runs the newest queued job and deletes effects handed back to
        it. It is never killed; stopping waits for a running job however long it takes, since a
        compile may hold the process-wide compile lock. */
    class BuildThread : private juce::Thread
    {
    public:
        BuildThread();
        ~BuildThread() override;

        /** Queues a job in place of one that has not started yet. */
        void post (std::function<void()> job);

        /** Deletes an effect on this thread, away from the caller. */
        void dispose (std::unique_ptr<tonquill::EffectInstance> instance);

        /** Drops the queued job and waits for the running one to end. */
        void stop();

    private:
        void run() override;

        std::mutex lock;
        std::condition_variable wake;
        std::function<void()> next;
        std::vector<std::unique_ptr<tonquill::EffectInstance>> toDelete;
        bool stopping = false;
    };

    using ControlList = std::vector<tonquill::ParamInfo>;

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    void refreshHost() noexcept TONQUILL_NONBLOCKING;
    void processAudio (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept TONQUILL_NONBLOCKING;

    void runJob (const juce::String& source, const juce::String& requestText, std::optional<Knobs> knobs,
                 std::optional<Identity> identityToApply, bool continues, int generation);
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void applyFinished (FinishedBuild build);
    void applySuccess (FinishedBuild& build);
    void applyFailure (FinishedBuild& build);
    void goLive (std::unique_ptr<tonquill::EffectInstance> instance);
    void publishControls (ControlList controls);
    void setStatus (BuildState state, const juce::String& headline, const juce::String& detail);
    void showIdle();

    /** Takes the live effect away and shows the idle status; the caller holds applyLock.
        forgetFailure also drops the last failed build and its fix prompt. */
    void removeEffect (bool forgetFailure);
    void setKnob (int index, float value);
    void restoreState (const juce::ValueTree& tree);

public:
    //==============================================================================
    // Members, in the order they come to life.

    /** The live effect's controls as the knobs' value texts see them. */
    std::shared_ptr<const ControlList> publishedControls;

    juce::AudioProcessorValueTreeState parameters;

private:
    std::array<std::atomic<float>*, numKnobs> knobValues {};
    std::atomic<float>* bypassValue = nullptr;
    juce::AudioParameterBool* bypassParameter = nullptr;

    tonquill::LiveEngine liveEngine;
    std::mutex engineLock;

    std::atomic<double> sampleRate { 48000.0 };
    tonquill::HostState host { 120.0, 0.0, 0.0, 4, 4, true };

public:
    std::atomic<double> reportedBpm { 0.0 };
    std::atomic<int> reportedTimeSigNum { 0 };
    std::atomic<int> reportedTimeSigDen { 0 };
    std::atomic<bool> reportedPlaying { false };

private:
    tonquill::AudioCapture capture;

public:
    tonquill::VisualTap visualTap;
    std::atomic<bool> editorOpened { false };

private:
    juce::String trackName;

    BuildThread buildPool;
    std::atomic<int> buildGeneration { 0 };
    std::string libraryDir;

public:
    PresetLibrary library;

private:
    // Guards everything from currentStatus to heldEffect, and trackName. Never taken on the
    // audio thread, never held together with engineLock.
    mutable std::mutex stateLock;
    Status currentStatus;
    Identity currentIdentity;
    juce::String currentSource;
    juce::String currentRequest;
    juce::String failedSource;
    juce::String failureText;
    std::optional<FinishedBuild> pendingBuild;

    // A restored effect that did not build, written back by the next save until another
    // effect goes live.
    std::optional<ProcessorRecords::HeldEffect> heldEffect;

    // Serialises going live, clearing and restoring, so that a result checked as current
    // stays current until it is applied. Taken before stateLock or engineLock, never after.
    std::mutex applyLock;

    int lastFaultCount = 0;

public:
    juce::ChangeBroadcaster broadcaster;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonquillProcessor)
};
