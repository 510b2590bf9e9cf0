// The processor's saved state through the built bundle: what a fresh instance saves, effects that
// come back with a project, and bad blocks that change nothing.

#include "ProcessorHostSupport.h"

#include "../plugin/ProcessorStateAttributes.h"

using namespace tonquill::testhost;
using namespace processorhost;
using namespace processorstate;
using namespace Steinberg;

namespace
{
// Saves, edits and reloads the plug-in's state, and judges the outcome both by the attributes
// saved next and by the gain heard. The tests take the state as XML, change attributes or
// parameter values, hand it back and then call gainAfterFade, which renders a sine and divides one
// late output sample by its input sample. That ratio is the effect's gain only after the crossfade
// has ended, and 1 means no effect.
float gainAfterFade (juce::AudioPluginInstance& instance)
{
    // 9600 samples are four times the 2400-sample fade at 48000 Hz.
    const auto input = sine (2, 9600, 48000.0, 440.0, 0.5f);
    const auto output = render (instance, input, { 512 });
    // The divisor must not be near zero. Sample 9500 lies 87.083 periods into a 440 Hz sine, a
    // twelfth of a period past a zero crossing if the sine starts at phase zero.
    const auto i = output.getNumSamples() - 100;
    return output.getSample (0, i) / input.getSample (0, i);
}
} // namespace

// Sets up the private folders before a body creates its instance; the instances themselves belong
// to the tests.
class ProcessorHostState : public testing::Test
{
protected:
    ProcessorHostState() { usePrivateFolders(); }
};

TEST_F (ProcessorHostState, AFreshInstanceSavesTheNineParametersAndElevenAttributes)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto xml = pluginStateXml (*instance);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("TonquillState"));
    // This is what proves that each attribute exists: getStringAttribute below returns an empty
    // string for a missing one too.
    EXPECT_EQ (attributeNames (*xml), kAttributes);

    const auto zeros = "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000";

    for (const auto& name : kAttributes)
    {
        // Both knob lists start as zeros although the parameters themselves start at 0.5, so
        // neither list mirrors the current knobs in a fresh instance.
        const auto expected = name == "baseKnobs" || name == "homeKnobs" ? juce::String (zeros)
                            : name == "unsaved" ? juce::String ("0") : juce::String();
        EXPECT_EQ (xml->getStringAttribute (name), expected) << name;
    }

    // Keyed by id, so a repeated id would collapse into one entry and the count of nine means nine
    // different parameters.
    std::map<juce::String, double> values;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    }

    ASSERT_EQ (values.size(), 9u);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ (values["knob" + juce::String (i)], 0.5);
    EXPECT_EQ (values["bypass"], 0.0);
}

TEST_F (ProcessorHostState, AnEffectComesBackWithTheProject)
{
    // Outlives the first instance, so the second one can get the effect only from these bytes.
    juce::MemoryBlock project;

    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        auto xml = pluginStateXml (*instance);
        // The slider's own default is 1 and a fresh knob is at 0.5, so a gain of 0.25 can only
        // come from the restored knob1.
        xml->setAttribute ("source", "g = hslider(\"Gain\", 1, 0, 1, 0.01);\nprocess = *(g), *(g);");
        xml->setAttribute ("request", "a gain");
        xml->setAttribute ("effectName", "Gain Rider");
        // Empty entries are dropped on loading, which leaves Drums|Bass.
        xml->setAttribute ("uses", "|Drums||Bass");
        xml->setAttribute ("unsaved", "1");
        // Too short and out of range: 2 is limited to 1 and the six missing values become 0.
        xml->setAttribute ("baseKnobs", "0.3 2");
        // Without this list the restored knob positions take its place: 0.25 for knob1 and 0.5 for
        // the other seven.
        xml->removeAttribute ("homeKnobs");
        // Without a history, the request becomes its only entry.
        xml->removeAttribute ("history");
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == "knob1")
                child->setAttribute ("value", 0.25);

        setPluginStateXml (*instance, *xml);
        EXPECT_NEAR (gainAfterFade (*instance), 0.25f, 1e-5f) << "the restored knob, not the default";
        // Saved after the load, so the block already holds the corrected attributes and the second
        // instance must reproduce it byte for byte.
        project = hostState (*instance);
    }

    // A new instance, as when the project is opened again.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    setHostState (*instance, project);
    EXPECT_NEAR (gainAfterFade (*instance), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ (findParameter (*instance, "knob1")->getValue(), 0.25f);
    EXPECT_EQ (findParameter (*instance, "knob1")->getText (0.5f, 100), "0.50");

    const auto xml = pluginStateXml (*instance);
    EXPECT_EQ (attributeNames (*xml), kAttributes);
    EXPECT_EQ (xml->getStringAttribute ("effectName"), "Gain Rider");
    EXPECT_EQ (xml->getStringAttribute ("uses"), "Drums|Bass");
    EXPECT_EQ (xml->getStringAttribute ("history"), "a gain");
    EXPECT_EQ (xml->getStringAttribute ("baseKnobs"), "0.300000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ (xml->getStringAttribute ("homeKnobs"), "0.250000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000");
    EXPECT_EQ (xml->getStringAttribute ("unsaved"), "1");

    // And it saves the same state again.
    EXPECT_EQ (componentStateIn (hostState (*instance)), componentStateIn (project));
}

TEST_F (ProcessorHostState, AStateWithoutASourceClearsTheEffect)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    restoreSource (*instance, gainSource (0.5f));
    EXPECT_NEAR (gainAfterFade (*instance), 0.5f, 1e-6f);

    restoreSource (*instance, {});
    // Compared exactly, because with no effect the output sample equals the input sample once the
    // fade is over.
    EXPECT_EQ (gainAfterFade (*instance), 1.0f);

    const auto xml = pluginStateXml (*instance);
    EXPECT_EQ (xml->getStringAttribute ("source"), "");
    // restoreSource still sets the name to Test here, so a name that arrives without a source must
    // be discarded.
    EXPECT_EQ (xml->getStringAttribute ("effectName"), "");
}

TEST_F (ProcessorHostState, BadStatesLeaveTheNextSaveUnchanged)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    restoreSource (*instance, gainSource (0.5f));
    const auto before = componentState (*instance);
    ASSERT_GT (before.getSize(), 0u);

    // The altered blocks below start from this valid state and differ from it in one respect each.
    auto xml = pluginStateXml (before);
    ASSERT_NE (xml, nullptr);

    // Packs the element in JUCE's binary form, so the block unpacks normally and has to be refused
    // for its content.
    auto wrapped = [] (const juce::XmlElement& element)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (element, block);
        return block;
    };

    std::vector<std::pair<const char*, juce::MemoryBlock>> bad;
    bad.push_back ({ "empty", {} });

    juce::MemoryBlock noise (3000);
    // A fixed seed gives the same bytes on each run.
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    bad.push_back ({ "random bytes", noise });
    bad.push_back ({ "truncated", juce::MemoryBlock (before.getData(), before.getSize() / 2) });

    auto other = std::make_unique<juce::XmlElement> (*xml);
    other->setTagName ("NotTonquill");
    bad.push_back ({ "another root element", wrapped (*other) });

    auto huge = std::make_unique<juce::XmlElement> (*xml);
    // Five characters repeated 2097152 times make 10485760 characters, under a root element that
    // is still the right one.
    huge->setAttribute ("history", juce::String::repeatedString ("more ", 2 * 1024 * 1024));
    bad.push_back ({ "huge attribute", wrapped (*huge) });

    // One instance receives all the blocks in turn, so a trace left by an earlier one would also
    // show in the later comparisons.
    for (const auto& [what, block] : bad)
    {
        SCOPED_TRACE (what);
        setComponentState (*instance, block);
        EXPECT_EQ (componentState (*instance), before);
        // The saved bytes alone would not show that the running effect had stopped; in that case
        // the gain would be 1.
        EXPECT_NEAR (gainAfterFade (*instance), 0.5f, 1e-6f);
    }
}
