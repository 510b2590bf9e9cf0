#pragma once

#include "BuildPipeline.h"
#include "EffectInstance.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

/** The plain records through which TonquillProcessor describes its effect. All are values,
    copied out under the processor's state lock; TonquillProcessor names them as its own. */
struct ProcessorRecords
{
    static constexpr int numKnobs = 8;

    using Knobs = std::array<float, numKnobs>;

    enum class BuildState : std::int32_t
    {
        Idle = 0,
        Building = 1,
        Ready = 2,
        Failed = 3,
        GuardTripped = 4
    };

    /** What the editor shows. Control i belongs to knob i + 1 for i below 8. */
    struct Status
    {
        BuildState state = BuildState::Idle;
        juce::String headline;
        juce::String detail;
        std::vector<tonquill::ParamInfo> controls;
        juce::String backend;
        bool fixAvailable = false;
    };

    /** What the live effect is. */
    struct Identity
    {
        juce::String name;
        juce::String presetId;
        juce::String category;
        juce::StringArray uses;
        juce::String history;
        juce::String baseSource;
        Knobs baseKnobs {};
        bool baseFromBuild = false;
        bool unsaved = false;
        Knobs homeKnobs {};
        bool hasHomeKnobs = false;
    };

    /** The effect, request, knobs and identity at one moment. */
    struct Snapshot
    {
        bool hasEffect = false;
        juce::String source;
        juce::String request;
        Knobs knobs {};
        Identity identity;
    };

    /** A restored host state whose effect did not build: kept so that the next save writes
        the project's effect back as it came. */
    struct HeldEffect
    {
        juce::String source;
        juce::String request;
        Identity identity;
        Knobs knobs {};
    };

    /** A build on its way from the build thread (or a restore) to going live. Owns the
        ready effect instance inside its result, so it is moved, never copied. */
    struct FinishedBuild
    {
        FinishedBuild() = default;
        FinishedBuild (FinishedBuild&&) = default;
        FinishedBuild& operator= (FinishedBuild&&) = default;
        FinishedBuild (const FinishedBuild&) = delete;
        FinishedBuild& operator= (const FinishedBuild&) = delete;

        tonquill::BuildResult result;
        juce::String source;
        juce::String request;
        std::optional<Knobs> knobs;
        std::optional<Identity> identity;
        bool useEffectDefaults = true;
        bool continuesEffect = false;

        // The build generation it was requested under; it goes live only while that is still
        // the newest one.
        int generation = 0;

        // Set by a restore: what to keep for saving when the build fails.
        std::optional<HeldEffect> restored;
    };
};
