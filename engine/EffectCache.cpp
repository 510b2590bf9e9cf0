/*
 * Keeps compiled effects in a list ordered by last use, with a hash map from key to list position,
 * and drops from the tail when their summed size passes the budget. Lookups and changes run under
 * one lock, and the private helpers expect their caller to hold it. References given up are moved
 * into a local vector declared before the lock guard, so they are released after the lock is.
 */
#include "EffectCache.h"

namespace tonquill
{

EffectCache::EffectCache (std::uint64_t budgetBytes) : budget (budgetBytes)
{
}

EffectCache& EffectCache::shared()
{
    static auto* cache = new EffectCache();
    return *cache;
}

std::string EffectCache::keyOf (const std::string& pinned, const std::string& libraryDir, Backend backend)
{
    std::string key;
    key.reserve (pinned.size() + libraryDir.size() + 4);
    key += std::to_string (static_cast<int> (backend));
    // The NUL separators keep the fields apart: folder a with text bc and folder ab with text c
    // would otherwise give the same key.
    key += '\0';
    key += libraryDir;
    key += '\0';
    key += pinned;
    return key;
}

std::shared_ptr<const CompiledEffect> EffectCache::find (const std::string& key)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto found = byKey.find (key);
    if (found == byKey.end())
        return {};
    // Splicing relinks the node without moving it, so the iterators stored in byKey stay valid.
    entries.splice (entries.begin(), entries, found->second);
    return found->second->effect;
}

void EffectCache::keep (const std::string& key, std::shared_ptr<const CompiledEffect> effect, std::uint64_t bytes)
{
    // Released after the lock: the last reference to a factory deletes it under the compile lock.
    std::vector<EffectRef> dropped;
    std::lock_guard<std::mutex> guard (lock);

    if (effect == nullptr || bytes > budget)
        return;

    // Two builds of one source at once: the first kept stays, with its verdicts.
    if (const auto found = byKey.find (key); found != byKey.end())
    {
        entries.splice (entries.begin(), entries, found->second);
        dropped.push_back (std::move (effect));
        return;
    }

    entries.push_front ({ key, std::move (effect), bytes, {} });
    byKey[key] = entries.begin();
    used += bytes;
    // The new entry is at the front and fits the budget alone, so trimming stops before reaching
    // it. With a budget of 128, 100 used and 40 added, dropping a last entry of 30 leaves 110.
    trim (dropped);
}

bool EffectCache::findReport (const void* factory, double sampleRate, bool checkCpu, TestReport& report)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto entry = entryOf (factory);
    if (entry == entries.end())
        return false;

    for (const auto& verdict : entry->verdicts)
    {
        if (verdict.sampleRate == sampleRate && (verdict.checkCpu == checkCpu || verdict.checkCpu))
        {
            report = verdict.report;
            entries.splice (entries.begin(), entries, entry);
            return true;
        }
    }
    return false;
}

void EffectCache::keepReport (const void* factory, double sampleRate, bool checkCpu, const TestReport& report)
{
    std::lock_guard<std::mutex> guard (lock);
    const auto entry = entryOf (factory);
    // The effect may have been dropped since it was tested; the verdict then has nowhere to go.
    if (entry == entries.end())
        return;

    for (auto& verdict : entry->verdicts)
    {
        if (verdict.sampleRate == sampleRate && verdict.checkCpu == checkCpu)
        {
            verdict.report = report;
            return;
        }
    }
    entry->verdicts.push_back ({ sampleRate, checkCpu, report });
}

void EffectCache::setBudget (std::uint64_t bytes)
{
    std::vector<EffectRef> dropped;
    std::lock_guard<std::mutex> guard (lock);
    budget = bytes;
    trim (dropped);
}

void EffectCache::clear()
{
    std::vector<EffectRef> dropped;
    std::lock_guard<std::mutex> guard (lock);
    for (auto& entry : entries)
        dropped.push_back (std::move (entry.effect));
    entries.clear();
    byKey.clear();
    used = 0;
}

std::uint64_t EffectCache::usedBytes() const
{
    std::lock_guard<std::mutex> guard (lock);
    return used;
}

EffectCache::Entries::iterator EffectCache::entryOf (const void* factory)
{
    // keep refuses null effects, so the effect of an entry can be dereferenced here.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->effect->factory == factory)
            return it;
    return entries.end();
}

void EffectCache::trim (std::vector<EffectRef>& dropped)
{
    while (used > budget && ! entries.empty())
    {
        auto& last = entries.back();
        used -= last.bytes;
        dropped.push_back (std::move (last.effect));
        // The map entry goes first, because last.key is destroyed with the list node.
        byKey.erase (last.key);
        entries.pop_back();
    }
}

} // namespace tonquill
