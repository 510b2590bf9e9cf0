#include "PluginProcessor.h"

TonquillProcessor::TonquillProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

TonquillProcessor::~TonquillProcessor() = default;

void TonquillProcessor::prepareToPlay (double, int) {}
void TonquillProcessor::releaseResources() {}

bool TonquillProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void TonquillProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    midi.clear();
}

juce::AudioProcessorEditor* TonquillProcessor::createEditor() { return nullptr; }
bool TonquillProcessor::hasEditor() const { return false; }

const juce::String TonquillProcessor::getName() const { return "Tonquill"; }
bool TonquillProcessor::acceptsMidi() const { return false; }
bool TonquillProcessor::producesMidi() const { return false; }
bool TonquillProcessor::isMidiEffect() const { return false; }
double TonquillProcessor::getTailLengthSeconds() const { return 10.0; }

int TonquillProcessor::getNumPrograms() { return 1; }
int TonquillProcessor::getCurrentProgram() { return 0; }
void TonquillProcessor::setCurrentProgram (int) {}
const juce::String TonquillProcessor::getProgramName (int) { return "Default"; }
void TonquillProcessor::changeProgramName (int, const juce::String&) {}

void TonquillProcessor::getStateInformation (juce::MemoryBlock&) {}
void TonquillProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TonquillProcessor();
}
