#pragma once

#include "BuildPipeline.h"
#include "FaustCompiler.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tonquill
{

// Compiled effects kept for later builds of the same source, with the safety-test verdicts
// given on them, within a memory budget: the least recently used are dropped first. An entry
// holds a compiled effect of its own, so a factory goes only once the entry and every effect
// and instance made on it are gone. Safe from any thread; never calls into libfaust while
// its own lock is held.
class EffectCache
{
public:
    // The whole factory catalogue takes about 67 MiB by the compiler's estimate.
    static constexpr std::uint64_t defaultBudgetBytes = std::uint64_t (128) << 20;

    explicit EffectCache (std::uint64_t budgetBytes = defaultBudgetBytes);

    // The one every compile in the process uses. Never destroyed: kept factories would
    // otherwise be deleted after libfaust's own teardown at exit.
    static EffectCache& shared();

    // What makes two compiles the same: the pinned text, the library folder and the back end.
    static std::string keyOf (const std::string& pinned, const std::string& libraryDir, Backend backend);

    // The effect kept under the key, now the most recently used; empty when there is none.
    std::shared_ptr<const CompiledEffect> find (const std::string& key);

    // Keeps the effect, whose factory takes about 'bytes', and drops the least recently used
    // until the budget holds again. An effect larger than the whole budget is not kept.
    void keep (const std::string& key, std::shared_ptr<const CompiledEffect> effect, std::uint64_t bytes);

    // A verdict on the factory at this rate. One given with the CPU check also serves a
    // request without it, not the other way round.
    bool findReport (const void* factory, double sampleRate, bool checkCpu, TestReport& report);

    // Remembers a verdict while the factory is kept.
    void keepReport (const void* factory, double sampleRate, bool checkCpu, const TestReport& report);

    void setBudget (std::uint64_t bytes);
    void clear();
    std::uint64_t usedBytes() const;

private:
    using EffectRef = std::shared_ptr<const CompiledEffect>;

    struct Verdict
    {
        double sampleRate = 0.0;
        bool checkCpu = true;
        TestReport report;
    };

    struct Entry
    {
        std::string key;
        EffectRef effect;
        std::uint64_t bytes = 0;
        std::vector<Verdict> verdicts;
    };

    using Entries = std::list<Entry>;    // most recently used first

    Entries::iterator entryOf (const void* factory);
    void trim (std::vector<EffectRef>& dropped);

    mutable std::mutex lock;
    Entries entries;
    std::unordered_map<std::string, Entries::iterator> byKey;
    std::uint64_t budget;
    std::uint64_t used = 0;
};

} // namespace tonquill
