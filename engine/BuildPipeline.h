#pragma once

#include "EffectInstance.h"
#include "FaustCompiler.h"

#include <memory>
#include <string>
#include <vector>

namespace tonquill
{

struct BuildRequest
{
    std::string source;
    Backend backend = Backend::Auto;
    double sampleRate = 48000.0;
    std::string libraryDir;
    bool checkCpu = true;
};

// Figures and verdicts of the offline safety test.
struct TestReport
{
    bool passed = true;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    float peakDefault = 0.0f;
    float peakMax = 0.0f;
    float tailDb = -200.0f;
    double cpuPercent = 0.0;
    double testMs = 0.0;
};

// How far a build got: 0 source check, 1 compiler, 2 safety test or instance creation, 3 ready.
struct BuildResult
{
    bool ok = false;
    int stage = 0;
    std::string error;
    std::vector<std::string> warnings;
    TestReport report;
    Backend backend = Backend::Auto;
    double compileMs = 0.0;
    std::unique_ptr<EffectInstance> instance;
};

// Source check, compile, safety test and the instance to go live. Every failure is in the result.
BuildResult buildEffect (const BuildRequest& request);

// Plays fixed test signals through a private instance of the effect and judges the output.
TestReport testEffect (const CompiledEffect& effect, double sampleRate, bool checkCpu);

// Settings that only tests change.
struct SafetyTestHooks
{
    // While not negative, the safety test reports this CPU load instead of the measured one.
    // Meanwhile builds neither reuse kept verdicts nor keep their own.
    static void setCpuPercent (double percent);
};

} // namespace tonquill
