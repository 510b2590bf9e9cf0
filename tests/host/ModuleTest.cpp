// What a host learns of the module before and right after it creates an instance.

#include "TestHost.h"

#include <gtest/gtest.h>

using namespace tonquill::testhost;
using namespace Steinberg;

// Scans the bundle as a JUCE host does. One description is expected although the factory publishes
// two classes, because the controller is not a plug-in of its own.
TEST (Module, ScanDescribesOneStereoEffect)
{
    // Stops here with the path in the message, so a missing bundle isn't mistaken for a plug-in
    // that scans as empty.
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);

    const auto& scanned = *found.getFirst();
    EXPECT_EQ (scanned.name, "Tonquill");
    EXPECT_EQ (scanned.manufacturerName, "Tonquill");
    EXPECT_EQ (scanned.version, "0.1.0");
    EXPECT_EQ (scanned.pluginFormatName, "VST3");
    EXPECT_TRUE (scanned.category.contains ("Fx")) << scanned.category;
    EXPECT_FALSE (scanned.isInstrument);
    EXPECT_EQ (scanned.numInputChannels, 2);
    EXPECT_EQ (scanned.numOutputChannels, 2);
}

// Goes below JUCE's hosting and reads the factory's class list directly, then creates the plug-in
// from it to see that the published classes and the live component agree.
TEST (Module, FactoryPublishesOneEffectAndItsController)
{
    Module module;
    ASSERT_TRUE (module.isLoaded());

    const auto factoryInfo = module.factoryInfo();
    EXPECT_STREQ (factoryInfo.vendor, "Tonquill");

    const auto classes = module.classes();
    ASSERT_EQ (classes.size(), 2u);

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const auto& info = classes[i];
        SCOPED_TRACE (info.category);
        EXPECT_EQ (info.name, "Tonquill");
        EXPECT_EQ (info.vendor, "Tonquill");
        EXPECT_EQ (info.version, "0.1.0");
        EXPECT_TRUE (info.sdkVersion.startsWith ("VST 3")) << info.sdkVersion;
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        // Starts at i + 1 so a class is not compared with itself and a pair is met once; for two
        // classes that is the single pair 0 and 1.
        for (size_t j = i + 1; j < classes.size(); ++j)
            EXPECT_FALSE (FUnknownPrivate::iidEqual (info.cid, classes[j].cid)) << "two classes share a class id";
    }

    // With two classes in all, finding one of each category leaves no room for a further one.
    const auto* effect = module.findClass (kVstAudioEffectClass);
    const auto* controller = module.findClass (kVstComponentControllerClass);
    ASSERT_NE (effect, nullptr);
    ASSERT_NE (controller, nullptr);

    // Split at the bars so that names are matched whole: "Fx|Delay" becomes "Fx" and "Delay", and
    // a longer word that merely contains "Fx" would not pass.
    const auto subCategories = juce::StringArray::fromTokens (effect->subCategories, "|", {});
    EXPECT_TRUE (subCategories.contains ("Fx")) << effect->subCategories;
    EXPECT_FALSE (subCategories.contains ("Instrument")) << effect->subCategories;

    // The effect names its controller class, and the factory makes both.
    RawPlugin plugin (module);
    ASSERT_TRUE (plugin.isValid());

    // A host uses this id to ask the factory for the controller, so it has to be the id of the
    // controller class published above.
    TUID controllerCid;
    ASSERT_EQ (plugin.component->getControllerClassId (controllerCid), kResultOk);
    EXPECT_TRUE (FUnknownPrivate::iidEqual (controllerCid, controller->cid));
}

// Checks the absence of MIDI at two levels: JUCE's answers about the hosted instance, and the
// component's own event bus counts, which must be zero both ways.
TEST (Module, InstanceIsAnEffectWithoutMidi)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Tonquill");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());

    auto& component = componentOf (*instance);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);
}
