/*
 * Drives the plug-in under test along two routes. JUCE's VST3 host gives an AudioPluginInstance,
 * which the signal, render and state helpers work on, while Module and RawPlugin load the shared
 * object and call the Steinberg interfaces directly. State moves between layers as bytes: the
 * component's own block, and the host's XML block that carries it as base64. On the raw route the
 * order of calls matters: a Module has to outlive a RawPlugin made from it, and processing comes
 * after initialise, connect and start. Failures come back as null pointers, empty blocks or false,
 * so the calling test has to check them.
 */
#include "TestHost.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <cmath>

namespace tonquill::testhost
{

using namespace Steinberg;

//==============================================================================
juce::File bundle()
{
    // The VST3 target's file directory is <bundle>/Contents/<arch>-linux.
    return juce::File (TONQUILL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

const juce::PluginDescription& description()
{
    // The bundle is scanned on the first call and the result kept for the rest of the process, so
    // later instances don't pay for another scan.
    static const juce::PluginDescription scanned = []
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        // Copied out of the array, because found deletes its items when the lambda returns. If the
        // scan finds nothing, callers get an empty description rather than a null reference.
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }();

    return scanned;
}

std::unique_ptr<juce::AudioPluginInstance> createUnpreparedInstance (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    // The error text is dropped here; a caller learns of a failure from the null pointer.
    return format.createInstanceFromDescription (description(), sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    auto instance = createUnpreparedInstance (sampleRate, blockSize);

    // A failed creation is passed on as null, for the test to assert on, instead of being
    // dereferenced here.
    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}

void pumpMessages (int milliseconds)
{
    // Runs the message loop for the given time, so callbacks posted to the message thread get
    // delivered while a test waits. Has to be called on that thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
Vst::IComponent& componentOf (juce::AudioPluginInstance& instance)
{
    // getExtensions calls back the visit method that fits the instance's format, so the component
    // pointer stays null for anything but a hosted VST3.
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    jassert (visitor.component != nullptr);
    // No reference is added, so the result may be used only while the instance lives.
    return *visitor.component;
}

juce::String toString (const Vst::TChar* text)
{
    // TChar and JUCE's UTF-16 unit are different types of the same width, hence the cast. The text
    // must end with a zero unit, as no length is passed.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

//==============================================================================
Vst::ParamID vst3IdFor (const juce::String& juceParameterId)
{
    // JUCE's client hashes the id and clears the top bit (it keeps ids positive for some hosts).
    return static_cast<Vst::ParamID> (juceParameterId.hashCode()) & 0x7fffffffu;
}

Vst::ParamID vst3IdOf (const juce::AudioProcessorParameter& parameter)
{
    // JUCE's host exposes the VST3 id as a decimal string. It is read as 64 bits because a ParamID
    // is unsigned: 3000000000 would not fit a signed int.
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return static_cast<Vst::ParamID> (hosted->getParameterID().getLargeIntValue());

    return Vst::kNoParamId;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, Vst::ParamID id)
{
    // A linear search by id, so it doesn't depend on the order of the parameters. The pointer
    // found still belongs to the instance.
    for (auto* parameter : instance.getParameters())
        if (vst3IdOf (*parameter) == id)
            return parameter;

    return nullptr;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& juceParameterId)
{
    // Takes the id the plug-in's own code uses and hashes it first, since the hosted parameters
    // carry just the resulting number.
    return findParameter (instance, vst3IdFor (juceParameterId));
}

//==============================================================================
juce::AudioBuffer<float> noise (int numChannels, int numSamples, juce::int64 seed, float level)
{
    // The same seed gives the same samples, so two renders can be compared on equal input.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    // One generator runs on through the channels, so they differ from each other. nextFloat gives
    // 0 up to but not including 1, which is scaled to run from -level to just below level.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, double frequency, float level)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        // Each channel a fifth above the one before, so no two are alike.
        const auto step = juce::MathConstants<double>::twoPi * frequency * std::pow (1.5, c) / sampleRate;

        // The phase comes from the sample index instead of a running sum, so rounding does not
        // build up. With a frequency of 1000 the channels run at 1000, 1500 and 2250 Hz, and each
        // begins at 0.
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, level * (float) std::sin (step * i));
    }

    return buffer;
}

std::vector<int> blockSizeRamp (int maximum)
{
    std::vector<int> sizes;

    // Walks the Fibonacci numbers: the old b becomes the next a. From a = 1, b = 2 the step makes
    // b = 3, a = 2, then b = 5, a = 3. A maximum of 10 gives 1, 2, 3, 5, 8, 10.
    for (int a = 1, b = 2; a < maximum; b += a, a = b - a)
        sizes.push_back (a);

    // The loop stops short of maximum, so it is added here exactly once; a maximum of 1 gives the
    // single size 1.
    sizes.push_back (maximum);
    return sizes;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance,
                                 const juce::AudioBuffer<float>& input,
                                 const std::vector<int>& blockSizes,
                                 const BeforeBlock& beforeBlock)
{
    // Without a positive size the position would not advance and the loop below could not end; an
    // empty list would also make the modulo divide by zero.
    jassert (std::any_of (blockSizes.begin(), blockSizes.end(), [] (int n) { return n > 0; }));

    // processBlock works in place, so one buffer must have room for the inputs and the outputs.
    // The result can therefore have more channels than the input.
    const auto numChannels = juce::jmax (input.getNumChannels(),
                                         instance.getTotalNumInputChannels(),
                                         instance.getTotalNumOutputChannels());
    const auto total = input.getNumSamples();
    juce::AudioBuffer<float> output (numChannels, total);
    output.clear();
    juce::MidiBuffer midi;

    int position = 0;

    for (size_t next = 0; position < total; ++next)
    {
        // The sizes repeat until the input is used up, and the last block is cut to what is left.
        // Ten samples with sizes 4, 0, 3 run as 4, 0, 3, 3; the zero size reaches the plug-in as
        // an empty block.
        const auto n = juce::jmin (blockSizes[next % blockSizes.size()], total - position);
        juce::AudioBuffer<float> block (numChannels, n);
        // Channels the input does not have must reach the plug-in as silence, not as uninitialised
        // memory.
        block.clear();

        for (int c = 0; c < input.getNumChannels(); ++c)
            block.copyFrom (c, 0, input, c, position, n);

        // Runs before the block is processed, so a change made for this position can affect this
        // block.
        if (beforeBlock)
            beforeBlock (position, n);

        // The plug-in may leave events in the buffer, which would otherwise come back as input to
        // the next block.
        midi.clear();
        instance.processBlock (block, midi);

        for (int c = 0; c < numChannels; ++c)
            output.copyFrom (c, position, block, c, 0, n);

        position += n;
    }

    return output;
}

juce::int64 firstDifference (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual,
                             float tolerance, juce::String* where)
{
    // Buffers of different shape can't be compared sample by sample, so they count as differing
    // from sample 0.
    if (expected.getNumChannels() != actual.getNumChannels() || expected.getNumSamples() != actual.getNumSamples())
    {
        if (where != nullptr)
            *where = "shape " + juce::String (actual.getNumChannels()) + "x" + juce::String (actual.getNumSamples())
                     + " instead of " + juce::String (expected.getNumChannels()) + "x" + juce::String (expected.getNumSamples());
        return 0;
    }

    juce::int64 first = -1;

    for (int c = 0; c < expected.getNumChannels(); ++c)
    {
        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            const auto e = expected.getSample (c, i), a = actual.getSample (c, i);

            // Written as a negated test so that NaN counts as a difference, since comparisons with
            // NaN are false. Two equal infinities differ too, because their difference is NaN.
            if (! (std::abs (e - a) <= tolerance))
            {
                // Keeps the earliest sample over the channels: if channel 0 differs at 7 and
                // channel 1 at 3, the result is 3 and where describes channel 1. On a tie the
                // lower channel stays.
                if (first < 0 || i < first)
                {
                    first = i;

                    if (where != nullptr)
                        *where = "channel " + juce::String (c) + " sample " + juce::String (i) + ": expected "
                                 + juce::String (e, 9) + ", got " + juce::String (a, 9);
                }

                // Later samples of this channel can't be earlier than the one just found.
                break;
            }
        }
    }

    // Still -1 if all samples are within tolerance; where is then left as the caller passed it.
    return first;
}

bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;

    return true;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // An empty result is how a host says it has no position; info keeps its contents for when
    // reporting is switched on again.
    if (! reportsPosition)
        return {};

    return info;
}

void TestPlayHead::advance (int numSamples, double sampleRate)
{
    // A time that was not set yet counts as 0. The seconds are worked out from the total sample
    // count, so they gather no rounding error from block to block.
    const auto samples = info.getTimeInSamples().orFallback (0) + numSamples;
    info.setTimeInSamples (samples);
    info.setTimeInSeconds ((double) samples / sampleRate);

    // The musical position is summed instead, so a tempo change affects just the blocks after it.
    // At 120 bpm, 24000 samples at 48000 Hz add 120 / 60 * 0.5 = 1 quarter note. Without a tempo
    // it stays put.
    if (const auto bpm = info.getBpm())
        info.setPpqPosition (info.getPpqPosition().orFallback (0.0) + *bpm / 60.0 * numSamples / sampleRate);
}

//==============================================================================
juce::MemoryBlock hostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock data;
    instance.getStateInformation (data);
    return data;
}

void setHostState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& data)
{
    instance.setStateInformation (data.getData(), (int) data.getSize());
}

Ptr<IBStream> streamOf (const juce::MemoryBlock& data)
{
    // A new MemoryStream already holds one reference, which owned takes over without adding
    // another.
    auto stream = owned (new MemoryStream());
    int32 written = 0;

    if (data.getSize() > 0)
        stream->write (const_cast<void*> (data.getData()), (int32) data.getSize(), &written);

    // Writing leaves the position at the end, where a reader would find no data.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    // The returned pointer needs a reference of its own, as the local one is dropped on return.
    return Ptr<IBStream> (stream.get());
}

static juce::MemoryBlock bytesOf (MemoryStream& stream)
{
    // Copies the whole stream whatever its position, so there is no need to seek first and the
    // bytes outlive the stream.
    return { stream.getData(), (size_t) stream.getSize() };
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    auto stream = owned (new MemoryStream());

    // A refused getState gives an empty block, so tests that need a real state should check its
    // size.
    if (componentOf (instance).getState (stream) != kResultOk)
        return {};

    return bytesOf (*stream);
}

tresult setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& data)
{
    // The temporary stream lives until setState has returned. The plug-in's result is passed on
    // unchanged.
    return componentOf (instance).setState (streamOf (data));
}

juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostStateData)
{
    juce::MemoryBlock result;

    // Bytes that are not a JUCE XML block, or XML without an IComponent child, leave the result
    // empty.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostStateData.getData(), (int) hostStateData.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            result.fromBase64Encoding (child->getAllSubText());

    return result;
}

juce::MemoryBlock hostStateWith (const juce::MemoryBlock& componentStateData)
{
    juce::XmlElement xml ("VST3PluginState");
    // JUCE's base64 form puts the byte count in front and is not the standard one, so it has to be
    // read back with fromBase64Encoding, as componentStateIn does. No controller state is written
    // beside it.
    xml.createNewChildElement ("IComponent")->addTextElement (componentStateData.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (xml, result);
    return result;
}

std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& componentStateData)
{
    // Null if the bytes don't begin with the header copyXmlToBinary writes. That header holds the
    // text's length, so data after the text doesn't disturb the parsing.
    return juce::AudioProcessor::getXmlFromBinary (componentStateData.getData(), (int) componentStateData.getSize());
}

std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& instance)
{
    return pluginStateXml (componentState (instance));
}

void setPluginStateXml (juce::AudioPluginInstance& instance, const juce::XmlElement& xml)
{
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (xml, data);
    // The XML is packed twice, as the component's block and then inside the host's, so it takes
    // the path a host's saved session takes. The block has no private data trailer.
    setHostState (instance, hostStateWith (data));
}

//==============================================================================
static juce::File sharedObject (const juce::File& bundleFolder)
{
    // For a bundle folder Name.vst3 this gives Name.vst3/Contents/x86_64-linux/Name.so.
    return bundleFolder.getChildFile ("Contents").getChildFile ("x86_64-linux").getChildFile (bundleFolder.getFileNameWithoutExtension() + ".so");
}

Module::Module (const juce::File& bundleFolder)
{
    if (! library.open (sharedObject (bundleFolder).getFullPathName()))
        return;

    using EntryFn = bool (PLUGIN_API*) (void*);
    using FactoryFn = IPluginFactory* (PLUGIN_API*) ();

    auto* entry = reinterpret_cast<EntryFn> (library.getFunction ("ModuleEntry"));
    auto* getFactory = reinterpret_cast<FactoryFn> (library.getFunction ("GetPluginFactory"));

    // Both functions are looked up before entry is called, so a library that lacks either is not
    // entered. On Linux the entry function takes the library's native handle.
    if (entry == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
        return;

    // Set before the factory is fetched, so the destructor pairs the entry with ModuleExit even if
    // no factory comes back.
    entered = true;
    factory = getFactory();

    if (factory == nullptr)
        return;

    IPluginFactory2* factory2 = nullptr;
    // Adds a reference on success, released after the loop. An older factory without this
    // interface leaves the pointer null, and the basic class info is used.
    factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        ClassInfo info;
        PClassInfo2 info2;

        // The choice is made per class, so one class for which the extended call fails still gets
        // its basic entry.
        if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
        {
            std::memcpy (info.cid, info2.cid, sizeof (TUID));
            info.category = info2.category;
            info.name = juce::String::fromUTF8 (info2.name);
            info.subCategories = info2.subCategories;
            info.vendor = juce::String::fromUTF8 (info2.vendor);
            info.version = info2.version;
            info.sdkVersion = info2.sdkVersion;
            info.cardinality = info2.cardinality;
        }
        else
        {
            PClassInfo basic;

            // A class that neither call can describe is left out, so an index into classList need
            // not match the factory's index.
            if (factory->getClassInfo (i, &basic) != kResultOk)
                continue;

            std::memcpy (info.cid, basic.cid, sizeof (TUID));
            info.category = basic.category;
            info.name = juce::String::fromUTF8 (basic.name);
            info.cardinality = basic.cardinality;
        }

        classList.push_back (info);
    }

    if (factory2 != nullptr)
        factory2->release();
}

Module::~Module()
{
    // The factory's code lives in the library, so it is released first, then the module is told to
    // exit, and the library is closed last.
    if (factory != nullptr)
        factory->release();

    using ExitFn = bool (PLUGIN_API*) ();

    if (entered)
        if (auto* exit = reinterpret_cast<ExitFn> (library.getFunction ("ModuleExit")))
            exit();

    library.close();
}

PFactoryInfo Module::factoryInfo() const
{
    PFactoryInfo info;

    if (factory != nullptr)
        factory->getFactoryInfo (&info);

    return info;
}

std::vector<ClassInfo> Module::classes() const
{
    // Returned as a copy, so the list stays usable after the Module is gone.
    return classList;
}

const ClassInfo* Module::findClass (const juce::String& category) const
{
    for (auto& info : classList)
        if (info.category == category)
            return &info;

    return nullptr;
}

//==============================================================================
RawPlugin::RawPlugin (Module& m)
    : module (m),
      hostApplication (std::make_unique<Vst::HostApplication>()),
      hostContext (static_cast<FUnknown*> (hostApplication.get()))
{
    // Goes through a host's start-up: create and initialise the component, then its controller,
    // then connect them. A failing step ends the constructor, leaving the later members null and
    // what was already made in place.
    const auto* componentClass = module.findClass (kVstAudioEffectClass);

    if (! module.isLoaded() || componentClass == nullptr)
        return;

    Vst::IComponent* newComponent = nullptr;

    if (module.getFactory().createInstance (componentClass->cid, Vst::IComponent::iid,
                                            reinterpret_cast<void**> (&newComponent)) != kResultOk
        || newComponent == nullptr)
        return;

    // createInstance hands over a reference, which owned takes without adding one; a plain smart
    // pointer assignment would leak it.
    component = owned (newComponent);

    if (component->initialize (hostContext) != kResultOk)
        return;

    // Set as soon as the component is initialised, so terminate ends it even if no controller
    // follows.
    initialised = true;
    // Asks the component for its processing interface, and is null if it has none; start checks
    // for that.
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);

    TUID controllerCid;

    if (component->getControllerClassId (controllerCid) != kResultOk)
        return;

    Vst::IEditController* newController = nullptr;

    if (module.getFactory().createInstance (controllerCid, Vst::IEditController::iid,
                                            reinterpret_cast<void**> (&newController)) != kResultOk
        || newController == nullptr)
        return;

    controller = owned (newController);

    if (controller->initialize (hostContext) != kResultOk || ! connect())
        controller = nullptr;
}

RawPlugin::~RawPlugin()
{
    // Returns at once if a test has already terminated the plug-in.
    terminate();

    // They may hold the host context until they go.
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
}

bool RawPlugin::connect()
{
    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);

    if (componentPoint == nullptr || controllerPoint == nullptr)
        return false;

    // Both directions are needed, as each side can send messages just to the peer it was given.
    connected = componentPoint->connect (controllerPoint) == kResultOk
                && controllerPoint->connect (componentPoint) == kResultOk;

    // The controller starts from the component's state, as a host syncs them.
    auto stream = owned (new MemoryStream());

    if (connected && component->getState (stream) == kResultOk)
    {
        // getState leaves the position at the end, so the stream is rewound before the controller
        // reads it.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (stream);
    }

    return connected;
}

void RawPlugin::disconnect()
{
    if (! connected)
        return;

    // No null check is needed: connected is true only after both interfaces were found.
    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    connected = false;
}

bool RawPlugin::terminate()
{
    if (! initialised)
        return false;

    // Undone in reverse: processing stops and the two sides part before either is terminated.
    stop();
    disconnect();

    auto ok = true;

    if (controller != nullptr)
        ok = controller->terminate() == kResultOk;

    // The call stands before ok, so the component is terminated even if the controller reported a
    // failure.
    ok = component->terminate() == kResultOk && ok;
    // The component and controller pointers are kept, so initialise can bring the same objects up
    // again.
    initialised = false;
    return ok;
}

bool RawPlugin::initialise()
{
    if (initialised || component == nullptr || controller == nullptr)
        return false;

    initialised = component->initialize (hostContext) == kResultOk
                  && controller->initialize (hostContext) == kResultOk;

    // terminate parted the two sides, so they are connected and the controller's state synced
    // anew.
    return initialised && connect();
}

bool RawPlugin::start (double sampleRate, int maxBlockSize, int numChannels)
{
    if (processor == nullptr || active)
        return false;

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };

    // VST3 wants the setup and the bus arrangements settled while the component is inactive, so
    // both come before setActive.
    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    // Any channel count other than 1 asks for stereo.
    Vst::SpeakerArrangement arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement in = arrangement, out = arrangement;

    if (processor->setBusArrangements (&in, 1, &out, 1) != kResultTrue)
        return false;

    if (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
        || component->setActive (true) != kResultOk)
        return false;

    // Set before setProcessing, so stop still deactivates the component if that call is refused.
    active = true;
    const auto processing = processor->setProcessing (true);
    // kNotImplemented counts as success, because the SDK's base class answers so when a plug-in
    // doesn't override setProcessing.
    return processing == kResultOk || processing == kNotImplemented;
}

bool RawPlugin::stop()
{
    if (! active)
        return false;

    // Processing ends before the component is deactivated, the reverse of start. active is cleared
    // whatever the results, so a second stop returns false.
    const auto processing = processor->setProcessing (false);
    const auto deactivated = component->setActive (false);
    active = false;
    return (processing == kResultOk || processing == kNotImplemented) && deactivated == kResultOk;
}

tresult RawPlugin::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                            uint64 inputSilenceFlags, uint64& outputSilenceFlags)
{
    jassert (input.getNumChannels() == output.getNumChannels() && input.getNumSamples() == output.getNumSamples());

    std::vector<float*> inputChannels;

    // The interface takes non-const pointers for inputs too; the cast copies no audio. Input and
    // output are separate buffers, unlike the in-place call in render.
    for (int c = 0; c < input.getNumChannels(); ++c)
        inputChannels.push_back (const_cast<float*> (input.getReadPointer (c)));

    Vst::AudioBusBuffers in, out;
    in.numChannels = input.getNumChannels();
    in.silenceFlags = inputSilenceFlags;
    in.channelBuffers32 = inputChannels.data();
    out.numChannels = output.getNumChannels();
    // Starts with no channel marked silent, so a bit set afterwards came from the plug-in. Bit 0
    // is channel 0, so silence in both stereo channels reads as 3.
    out.silenceFlags = 0;
    out.channelBuffers32 = const_cast<float**> (output.getArrayOfWritePointers());

    // Parameter changes, events and context stay null from the default constructor. start must
    // have succeeded first, and the block must not exceed its maxBlockSize.
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = input.getNumSamples();
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;

    const auto result = processor->process (data);
    outputSilenceFlags = out.silenceFlags;
    return result;
}

std::vector<Vst::ParameterInfo> RawPlugin::parameters() const
{
    std::vector<Vst::ParameterInfo> result;

    if (controller == nullptr)
        return result;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        // An index the controller gives no info for is skipped, so positions in the result may
        // differ from the controller's.
        if (controller->getParameterInfo (i, info) == kResultOk)
            result.push_back (info);
    }

    return result;
}

juce::String RawPlugin::valueText (Vst::ParamID id, double normalised) const
{
    // Holds 128 UTF-16 units, zeroed so the text is terminated. An empty result can mean no
    // controller, a refused conversion or a text that is itself empty.
    Vst::String128 text {};

    if (controller == nullptr || controller->getParamStringByValue (id, normalised, text) != kResultOk)
        return {};

    return toString (text);
}

} // namespace tonquill::testhost

// GoogleTest finds this by the argument's namespace, so it has to be in juce. Failed comparisons
// of states then print through it.
void juce::PrintTo (const MemoryBlock& block, std::ostream* stream)
{
    // States can be long, so at most 48 bytes are shown, after the full size; the dots mark a cut.
    const auto shown = jmin ((size_t) 48, block.getSize());
    *stream << block.getSize() << " bytes: " << String::toHexString (block.getData(), (int) shown)
            << (shown < block.getSize() ? " ..." : "");
}
