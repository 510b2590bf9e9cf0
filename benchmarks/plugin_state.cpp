// Restoring the plug-in's state (setStateInformation) against the length of one field: the uses
// list, the parameter children, the knob texts, and a text whose characters all need escaping.
// The effect is a small one the build cache already holds, so the figures are the reading.
// Figures in ms per restore; time divided by length should stay flat.

#include "PluginBenchSupport.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using tonquill::bench::repeated;

enum class Field
{
    uses,
    controls,
    knobs,
    text,
    twoTexts
};

juce::MemoryBlock stateWith (TonquillProcessor& processor, Field field, int64_t length)
{
    juce::MemoryBlock fresh;
    processor.getStateInformation (fresh);
    auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) fresh.getSize());

    xml->setAttribute ("source", "process = *(0.5), *(0.5);");
    xml->setAttribute ("effectName", "Bench");
    const auto bytes = (size_t) length;

    switch (field)
    {
        case Field::uses:
            xml->setAttribute ("uses", juce::String (repeated ("a|", bytes)));
            break;

        case Field::controls:
            // Children beside the nine parameters, up to the state's element limit.
            for (auto i = xml->getNumChildElements(); i < length; ++i)
            {
                auto* child = xml->createNewChildElement ("PARAM");
                child->setAttribute ("id", "extra" + juce::String (i));
                child->setAttribute ("value", 0.25);
            }
            break;

        case Field::knobs:
            xml->setAttribute ("baseKnobs", juce::String (repeated ("0.5 ", bytes)));
            xml->setAttribute ("homeKnobs", juce::String (repeated ("0.5 ", bytes)));
            break;

        case Field::text:
            xml->setAttribute ("request", juce::String (repeated ("<", bytes)));
            break;

        case Field::twoTexts:
            xml->setAttribute ("request", juce::String (repeated ("<", bytes)));
            xml->setAttribute ("history", juce::String (repeated ("<", bytes)));
            break;
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

void restore (benchmark::State& state, Field field)
{
    TonquillProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    const auto block = stateWith (processor, field, state.range (0));
    processor.setStateInformation (block.getData(), (int) block.getSize()); // fills the build cache

    if (processor.activeSource().isEmpty())
        state.SkipWithError ("the state was not restored");

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    state.counters["bytes"] = (double) block.getSize();
    state.SetComplexityN (state.range (0));
}

void usesList (benchmark::State& state) { restore (state, Field::uses); }
void parameterChildren (benchmark::State& state) { restore (state, Field::controls); }
void knobTexts (benchmark::State& state) { restore (state, Field::knobs); }
void escapedText (benchmark::State& state) { restore (state, Field::text); }
void largestState (benchmark::State& state) { restore (state, Field::twoTexts); }
} // namespace

// Lengths in bytes of the attribute, up to the 4 MiB an attribute may hold.
BENCHMARK (usesList)->RangeMultiplier (4)->Range (4 << 10, 4 << 20)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (knobTexts)->RangeMultiplier (4)->Range (4 << 10, 4 << 20)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (escapedText)->RangeMultiplier (4)->Range (4 << 10, 4 << 20)->Unit (benchmark::kMillisecond)->Complexity();
// Two texts of escaped characters filling a block up to the 32 MiB a state may take.
BENCHMARK (largestState)->Arg ((4 << 20) - (16 << 10))->Unit (benchmark::kMillisecond);
// Elements in all, up to the 256 a state may open.
BENCHMARK (parameterChildren)->Arg (10)->Arg (32)->Arg (64)->Arg (128)->Arg (250)->Unit (benchmark::kMillisecond)->Complexity();
