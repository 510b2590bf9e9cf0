// The preset library over a folder of user presets: constructing it (settings, catalogue and a scan
// of the folder, as every plug-in instance does) and finding a free name among many. Figures in ms.

#include "JsonText.h"
#include "PluginBenchSupport.h"
#include "PresetLibrary.h"

#include <benchmark/benchmark.h>

namespace
{
using tonquill::bench::emptyPresetFolder;
using tonquill::bench::repeated;

void write (const juce::File& file, const std::string& text)
{
    file.replaceWithData (text.data(), text.size());
}

// Factory presets saved as user files, as a user's own library looks: about 1-2 KB each.
void ordinaryPresets (int count)
{
    const auto folder = emptyPresetFolder();
    PresetLibrary library;
    std::vector<juce::var> factory;

    for (const auto& info : library.factoryPresets)
    {
        auto preset = library.load (info);

        if (preset.isObject())
            factory.push_back (preset);
    }

    for (int i = 0; i < count; ++i)
    {
        auto preset = factory[(size_t) i % factory.size()].clone();
        const auto name = "Preset " + juce::String (i);
        preset.getDynamicObject()->setProperty ("name", name);
        write (folder.getChildFile (name + ".tonquill"), JsonText::write (preset).toStdString());
    }
}

// Presets just under the 4 MiB a file may hold: one long text, or 1.3 million empty arrays.
void largePresets (int count, bool arrays)
{
    const auto folder = emptyPresetFolder();
    const auto bulk = arrays ? "[" + repeated ("[],", 3900000) + "[]]" : "\"" + repeated ("x", 3900000) + "\"";

    for (int i = 0; i < count; ++i)
        write (folder.getChildFile ("Large " + juce::String (i) + ".tonquill"),
               "{\"schemaVersion\": 2, \"name\": \"Large " + std::to_string (i) + "\", \"source\": \"process = _, _;\","
               " \"extra\": " + bulk + "}");
}

void construct (benchmark::State& state)
{
    for (auto _ : state)
    {
        PresetLibrary library;
        benchmark::DoNotOptimize (library.allPresets.data());
    }

    emptyPresetFolder();
}

void constructOverOrdinaryPresets (benchmark::State& state)
{
    ordinaryPresets ((int) state.range (0));
    construct (state);
}

void constructOverLongTexts (benchmark::State& state)
{
    largePresets ((int) state.range (0), false);
    construct (state);
}

void constructOverEmptyArrays (benchmark::State& state)
{
    largePresets ((int) state.range (0), true);
    construct (state);
}

// Presets named "Untitled", "Untitled 2" ... "Untitled N": a new "Untitled" is numbered N + 1.
void uniqueNameAmongNumbered (benchmark::State& state)
{
    const auto folder = emptyPresetFolder();
    const auto count = (int) state.range (0);

    for (int i = 1; i <= count; ++i)
    {
        const auto name = i == 1 ? juce::String ("Untitled") : "Untitled " + juce::String (i);
        write (folder.getChildFile (name + ".tonquill"), "{\"schemaVersion\": 2, \"name\": \"" + name.toStdString() + "\"}");
    }

    PresetLibrary library;

    for (auto _ : state)
        benchmark::DoNotOptimize (library.uniqueName ("Untitled", {}));

    emptyPresetFolder();
}
} // namespace

BENCHMARK (constructOverOrdinaryPresets)->Arg (100)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (constructOverLongTexts)->Arg (10)->Arg (50)->Unit (benchmark::kMillisecond);
BENCHMARK (constructOverEmptyArrays)->Arg (10)->Arg (50)->Unit (benchmark::kMillisecond);
BENCHMARK (uniqueNameAmongNumbered)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
