#pragma once

// Helpers of the VST3 test host: the built bundle is loaded by path, through JUCE's VST3 hosting
// (AudioPluginInstance) and, where JUCE hides what a check needs, through Steinberg's interfaces.
// Every function here runs on the message thread (the test thread).

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <functional>
#include <memory>
#include <vector>

namespace Steinberg::Vst
{
class HostApplication;
}

namespace tonquill::testhost
{

//==============================================================================
// The bundle and JUCE-hosted instances.

// Tonquill.vst3 as built beside this test host.
juce::File bundle();

// The description JUCE's VST3 format scans from the bundle (scanned once per process).
const juce::PluginDescription& description();

// A new instance with its default stereo buses, prepared (activated and processing) at the rate
// and block size.
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

// The same, created but never prepared.
std::unique_ptr<juce::AudioPluginInstance> createUnpreparedInstance (double sampleRate = 48000.0, int blockSize = 512);

// Lets the message loop deliver what JUCE's host has queued (restart requests, parameter notices).
void pumpMessages (int milliseconds = 20);

//==============================================================================
// Steinberg interfaces behind a hosted instance.

template <typename Interface>
using Ptr = Steinberg::IPtr<Interface>;

Steinberg::Vst::IComponent& componentOf (juce::AudioPluginInstance&);

// An interface of the instance's component (IAudioProcessor, IUnitInfo, IConnectionPoint…), or null.
template <typename Interface>
Ptr<Interface> query (juce::AudioPluginInstance& instance)
{
    Interface* result = nullptr;

    if (componentOf (instance).queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != Steinberg::kResultOk)
        return {};

    return Steinberg::owned (result);
}

// VST3's UTF-16 strings.
juce::String toString (const Steinberg::Vst::TChar* text);

//==============================================================================
// Parameters.

// The VST3 id that JUCE's client gives the parameter with this JUCE id ("knob1" and so on).
Steinberg::Vst::ParamID vst3IdFor (const juce::String& juceParameterId);

// The instance's parameter with this VST3 id or JUCE id, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, Steinberg::Vst::ParamID);
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& juceParameterId);

// The VST3 id of a hosted parameter.
Steinberg::Vst::ParamID vst3IdOf (const juce::AudioProcessorParameter&);

//==============================================================================
// Audio.

// Deterministic test signals; every channel differs from the others.
juce::AudioBuffer<float> noise (int numChannels, int numSamples, juce::int64 seed = 1, float level = 0.5f);
juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, double frequency = 440.0, float level = 0.5f);

// Block sizes 1, 2, 3, 5, 8, … up to maximum, then maximum again: odd and even sizes, one sample and
// the full block.
std::vector<int> blockSizeRamp (int maximum);

// Called before each block with the index of its first sample and its length.
using BeforeBlock = std::function<void (juce::int64 position, int numSamples)>;

// Runs the input through the instance in blocks of the given sizes, repeated until the input is used
// up (0 gives a zero-length block), and returns the output. The instance must be prepared with the input's
// channel count. MIDI stays empty.
juce::AudioBuffer<float> render (juce::AudioPluginInstance&,
                                 const juce::AudioBuffer<float>& input,
                                 const std::vector<int>& blockSizes,
                                 const BeforeBlock& beforeBlock = {});

// Index of the first sample where the buffers differ by more than tolerance (or differ in shape),
// or -1. Channel and index go into where.
juce::int64 firstDifference (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual,
                             float tolerance = 0.0f, juce::String* where = nullptr);

bool isSilent (const juce::AudioBuffer<float>&);
bool allFinite (const juce::AudioBuffer<float>&);

// A play head the tests set: tempo, time signature and playing flag; the position advances by
// each rendered block when advance() is called.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    // Moves the position on by numSamples at the current tempo.
    void advance (int numSamples, double sampleRate);

    PositionInfo info;
    bool reportsPosition = true;
};

//==============================================================================
// State.

// The whole host-level state (JUCE's "VST3PluginState" XML wrapping the component's and
// controller's states).
juce::MemoryBlock hostState (juce::AudioPluginInstance&);
void setHostState (juce::AudioPluginInstance&, const juce::MemoryBlock&);

// The component's own state (IComponent::getState / setState).
juce::MemoryBlock componentState (juce::AudioPluginInstance&);
Steinberg::tresult setComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock&);

// The component state inside a host state, and a host state holding a given component state.
juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostStateData);
juce::MemoryBlock hostStateWith (const juce::MemoryBlock& componentStateData);

// The plug-in's XML state inside a component state (JUCE's XML-to-binary block; the client's
// private trailer is ignored), or null.
std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& componentStateData);
std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance&);

// Gives the instance this XML as its plug-in state, wrapped as a host restores it.
void setPluginStateXml (juce::AudioPluginInstance&, const juce::XmlElement&);

// A stream holding a copy of the bytes, for Steinberg calls that take an IBStream.
Ptr<Steinberg::IBStream> streamOf (const juce::MemoryBlock&);

//==============================================================================
// The module seen directly through its factory, as a validator sees it: its own load of the
// shared object (ModuleEntry / GetPluginFactory / ModuleExit), classes, and instances made of a
// component and a controller that the test drives itself.

struct ClassInfo
{
    Steinberg::TUID cid {};
    juce::String category, name, subCategories, vendor, version, sdkVersion;
    Steinberg::int32 cardinality = 0;
};

class Module
{
public:
    // The bundle built beside the test host, or another one.
    explicit Module (const juce::File& bundleFolder = bundle());
    ~Module();

    bool isLoaded() const noexcept              { return factory != nullptr; }
    Steinberg::IPluginFactory& getFactory()     { return *factory; }

    Steinberg::PFactoryInfo factoryInfo() const;
    std::vector<ClassInfo> classes() const;

    // The first class of this category ("Audio Module Class", "Component Controller Class").
    const ClassInfo* findClass (const juce::String& category) const;

private:
    juce::DynamicLibrary library;
    Steinberg::IPluginFactory* factory = nullptr;
    bool entered = false;
    std::vector<ClassInfo> classList;

    JUCE_DECLARE_NON_COPYABLE (Module)
};

// Component and controller of one plug-in instance, made from the factory, initialised with a host
// context, connected to each other and synchronised as a host does it.
class RawPlugin
{
public:
    explicit RawPlugin (Module&);
    ~RawPlugin();

    bool isValid() const noexcept { return component != nullptr && controller != nullptr; }

    // terminate() / initialize() on both halves, as hosts do when they reload a plug-in.
    bool terminate();
    bool initialise();

    // setupProcessing, then the stereo (or mono) arrangement on both buses, bus activation,
    // setActive (true) and setProcessing (true).
    bool start (double sampleRate, int maxBlockSize, int numChannels = 2);
    // setProcessing (false), setActive (false).
    bool stop();

    // One process call on the main buses. Input and output must have the started channel count
    // (output is written in place); the silence flags go in and come out.
    Steinberg::tresult process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                Steinberg::uint64 inputSilenceFlags, Steinberg::uint64& outputSilenceFlags);

    // The controller's parameters as VST3 describes them.
    std::vector<Steinberg::Vst::ParameterInfo> parameters() const;
    juce::String valueText (Steinberg::Vst::ParamID, double normalised) const;

    Ptr<Steinberg::Vst::IComponent> component;
    Ptr<Steinberg::Vst::IAudioProcessor> processor;
    Ptr<Steinberg::Vst::IEditController> controller;

private:
    bool connect();
    void disconnect();

    Module& module;
    // Not reference counted: deleted by the destructor once both halves are released.
    std::unique_ptr<Steinberg::Vst::HostApplication> hostApplication;
    Ptr<Steinberg::FUnknown> hostContext;
    bool initialised = false, connected = false, active = false;

    JUCE_DECLARE_NON_COPYABLE (RawPlugin)
};

} // namespace tonquill::testhost

namespace juce
{
// How test failures show a block: its size and first bytes.
void PrintTo (const MemoryBlock&, std::ostream*);
} // namespace juce
