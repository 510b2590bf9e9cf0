/*
 * Gives tests a parameter tree without any audio work: processing leaves the buffer untouched, and
 * no state is saved or restored. Widgets attach to the public tree, and value reads back what they
 * set.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor with only the eight knob parameters "knob1" … "knob8" (0 … 1, default 0.5), for
    widgets that attach to them. */
class KnobProcessor : public juce::AudioProcessor
{
public:
    /* layout is static because it runs while the tree is still being constructed. The null
       argument means there is no undo manager. */
    KnobProcessor() : tree (*this, nullptr, "Knobs", layout()) {}

    const juce::String getName() const override { return "Knobs"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    /* One program is reported even though there are none to choose, as JUCE advises because some
       hosts cope badly with zero. */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /* The id must be one of the knobs' ids: JUCE returns null for an unknown one, and the result
       is dereferenced unchecked. */
    float value (const juce::String& id) const { return tree.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState tree;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout knobs;

        /* Counts from 1, so i = 3 gives the id "knob3" with the display name "Macro 3". */
        for (int i = 1; i <= 8; ++i)
            knobs.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "knob" + juce::String (i), 1 },
                                                                    "Macro " + juce::String (i),
                                                                    juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));

        return knobs;
    }
};
