// The effect's identity, snapshots, preset objects and the state saved in the host project.

#include "ProcessorStateAttributes.h"
#include "ProcessorTestSupport.h"
#include "StateBlocks.h"

using namespace processortest;
using namespace processorstate;
using namespace stateblocks;
using BuildState = TonquillProcessor::BuildState;

using ProcessorState = ProcessorTest;

// Tests the cycle of saving and restoring. saved() takes the block a host would store, xmlOf()
// opens it, a test edits the XML, wrap() or wrapText() closes it again and restore() feeds it
// back; the result is read through status(), identity(), the knobs and the next save. Snapshots
// and preset objects take another way: their calls run on the message thread and the build ends
// later, so settled() has to come before the checks, while a restored block has been built when
// restore() returns. Tests that build or play audio call prepare() first.
TEST_F (ProcessorState, AFreshStateHoldsTheParametersAndElevenEmptyAttributes)
{
    const auto xml = xmlOf (saved (*processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("TonquillState"));
    // The comparison minds the order as well as the names. It also proves that the attributes
    // exist, since getStringAttribute gives an empty string for a missing one and the loop below
    // could not tell.
    EXPECT_EQ (attributeNames (*xml), kAttributes);

    const char* const empty[] = { "source", "request", "effectName", "presetId", "category", "uses", "history", "baseSource" };

    for (auto* name : empty)
        EXPECT_EQ (xml->getStringAttribute (name), "") << name;

    // Knob lists are written as eight numbers with six decimals, parted by single spaces, even
    // when no effect has set them.
    const auto zeros = "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000";
    EXPECT_EQ (xml->getStringAttribute ("baseKnobs"), zeros);
    EXPECT_EQ (xml->getStringAttribute ("homeKnobs"), zeros);
    EXPECT_EQ (xml->getStringAttribute ("unsaved"), "0");

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        ids.add (child->getStringAttribute ("id"));
        EXPECT_EQ (child->getDoubleAttribute ("value"), ids[ids.size() - 1] == "bypass" ? 0.0 : 0.5);
    }

    ids.sort (false);
    EXPECT_EQ (ids, juce::StringArray ({ "bypass", "knob1", "knob2", "knob3", "knob4", "knob5", "knob6", "knob7", "knob8" }));
}

TEST_F (ProcessorState, ARoundTripRebuildsTheEffectWithTheSavedKnobsAndNormalisedAttributes)
{
    prepare();
    auto xml = xmlOf (saved (*processor));
    xml->setAttribute ("source", effects::gain);
    xml->setAttribute ("request", "quiet please");
    xml->setAttribute ("effectName", "Soft Hands");
    xml->setAttribute ("presetId", "user:Soft Hands.tonquill");
    xml->setAttribute ("category", "Dynamics");
    // Empty entries are dropped on reading, so these come back as Drums and Bass and are saved as
    // Drums|Bass.
    xml->setAttribute ("uses", "Drums||Bass|");
    xml->setAttribute ("history", "quiet please\nThen: quieter");
    xml->setAttribute ("baseSource", effects::gain);
    // Numbers are clamped to the range 0 to 1 and missing ones become 0: 1.5 turns into 1, -2 into
    // 0, 0.25 stays, and five zeros follow.
    xml->setAttribute ("baseKnobs", "1.5 -2 0.25");
    xml->setAttribute ("unsaved", "0");
    xml->removeAttribute ("homeKnobs");
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "knob1")
            child->setAttribute ("value", 0.2);

    restore (*processor, wrap (*xml));

    // Built at once, on this thread.
    auto status = processor->status();
    ASSERT_EQ (status.state, BuildState::Ready) << status.headline << "\n" << status.detail;
    EXPECT_EQ (processor->activeSource(), effects::gain);
    EXPECT_EQ (processor->request(), "quiet please");
    EXPECT_NEAR (knob (*processor, 0), 0.2f, 1e-6f) << "the restored knob, not the control's default";
    // The effect multiplies by its Gain control, so 0.5 * 0.2 = 0.1. The control's own default of
    // 0.5 would give 0.25.
    EXPECT_NEAR (settledOutput (0.5f), 0.1f, 1e-5f);

    const auto identity = processor->identity();
    EXPECT_EQ (identity.name, "Soft Hands");
    EXPECT_EQ (identity.presetId, "user:Soft Hands.tonquill");
    EXPECT_EQ (identity.uses, juce::StringArray ({ "Drums", "Bass" }));
    EXPECT_FALSE (identity.unsaved);
    EXPECT_NEAR (identity.homeKnobs[0], 0.2f, 1e-6f) << "without homeKnobs the restored positions are home";
    EXPECT_FALSE (processor->knobsMoved());

    const auto back = xmlOf (saved (*processor));
    EXPECT_EQ (attributeNames (*back), kAttributes);
    EXPECT_EQ (back->getStringAttribute ("uses"), "Drums|Bass");
    EXPECT_EQ (back->getStringAttribute ("baseKnobs"), "1.000000 0.000000 0.250000 0.000000 0.000000 0.000000 0.000000 0.000000");
    // Saving now writes the home positions that the input lacked: 0.2 from the state for the first
    // knob and 0.5 for the others, which stood at the default.
    EXPECT_EQ (back->getStringAttribute ("homeKnobs"), "0.200000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000 0.500000");
    EXPECT_EQ (back->getStringAttribute ("history"), "quiet please\nThen: quieter");
    EXPECT_EQ (back->getStringAttribute ("unsaved"), "0");

    // Restoring what was saved gives the same state again.
    const auto first = saved (*processor);
    // After one pass the text is in the processor's own form, so a second pass must give back the
    // same block byte for byte.
    restore (*processor, first);
    EXPECT_EQ (processor->status().state, BuildState::Ready);
    EXPECT_EQ (saved (*processor), first);
}

TEST_F (ProcessorState, MissingAttributesTakeTheirDefaults)
{
    prepare();
    // Neither parameters nor the other nine attributes are present, so the identity and the knob
    // checked below come from defaults or from the request.
    juce::XmlElement xml ("TonquillState");
    xml.setAttribute ("source", effects::half);
    xml.setAttribute ("request", "  make it half ");
    restore (*processor, wrap (xml));

    ASSERT_EQ (processor->status().state, BuildState::Ready);
    const auto identity = processor->identity();
    EXPECT_TRUE (identity.name.isNotEmpty()) << "a generated name";
    // The request becomes the history exactly as it stands, with the spaces around it.
    EXPECT_EQ (identity.history, "  make it half ");
    EXPECT_TRUE (identity.unsaved);
    EXPECT_TRUE (processor->hasUnsavedEffect());

    // The knobs that the state did not hold are at their defaults.
    EXPECT_NEAR (knob (*processor, 3), 0.5f, 1e-6f);
}

TEST_F (ProcessorState, AStateWithoutASourceClearsTheEffect)
{
    prepare();
    ASSERT_EQ (build (effects::gain, "gain").state, BuildState::Ready);

    auto xml = xmlOf (saved (*processor));
    // The effect's name and the other attributes remain in the state. Without a source they must
    // not come back either.
    xml->removeAttribute ("source");
    // The first knob goes to 0, so if the gain effect were still running, the output would be 0
    // and not the 0.5 expected at the end. Bypass is 0 as well, so it can't be the reason for the
    // unchanged signal.
    for (auto* child : xml->getChildIterator())
        child->setAttribute ("value", child->getStringAttribute ("id") == "knob2" ? 0.75 : 0.0);

    restore (*processor, wrap (*xml));

    const auto status = processor->status();
    EXPECT_EQ (status.state, BuildState::Idle);
    EXPECT_EQ (status.headline, "Describe an effect to get started.");
    EXPECT_TRUE (status.controls.empty());
    EXPECT_TRUE (processor->activeSource().isEmpty());
    EXPECT_TRUE (processor->identity().name.isEmpty());
    EXPECT_NEAR (knob (*processor, 1), 0.75f, 1e-6f);
    EXPECT_EQ (settledOutput (0.5f), 0.5f);
}

TEST_F (ProcessorState, ARestoredEffectThatDoesNotBuildIsKeptForTheNextSave)
{
    prepare();
    ASSERT_EQ (build (effects::half, "half").state, BuildState::Ready);

    juce::XmlElement xml ("TonquillState");
    xml.setAttribute ("source", "import(\"stdfaust.lib\");\nprocess = fi.someFilterThisBuildLacks(1000), _;");
    xml.setAttribute ("request", "a filter");
    xml.setAttribute ("effectName", "Lost Filter");
    xml.setAttribute ("presetId", "user:Lost Filter.tonquill");
    xml.setAttribute ("category", "Weird");
    xml.setAttribute ("uses", "Vocals");
    xml.setAttribute ("history", "a filter\nThen: brighter");
    xml.setAttribute ("baseSource", "old");
    // The lists are already in the form the processor writes, eight values with six decimals, so
    // the saved text can be compared letter by letter.
    xml.setAttribute ("baseKnobs", "0.100000 0.200000 0.300000 0.400000 0.500000 0.600000 0.700000 0.800000");
    xml.setAttribute ("unsaved", "0");
    xml.setAttribute ("homeKnobs", "0.800000 0.700000 0.600000 0.500000 0.400000 0.300000 0.200000 0.100000");
    for (int i = 0; i < 8; ++i)
    {
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "knob" + juce::String (i + 1));
        param->setAttribute ("value", 0.125 * i);
    }

    const auto block = wrap (xml);
    restore (*processor, block);

    const auto status = processor->status();
    EXPECT_EQ (status.state, BuildState::Failed);
    EXPECT_TRUE (status.headline.isNotEmpty());
    EXPECT_TRUE (status.detail.isNotEmpty());
    EXPECT_TRUE (status.fixAvailable);
    EXPECT_EQ (processor->request(), "a filter");

    // Knobs moved since are not saved over the project's own.
    setKnob (*processor, 2, 0.99f);
    // While the failed source is kept, a save gives the restored attributes and knobs and not the
    // live parameters: knob3 must hold 0.125 * 2 = 0.25, not 0.99.
    const auto back = xmlOf (saved (*processor));

    for (const auto& name : kAttributes)
        EXPECT_EQ (back->getStringAttribute (name), xml.getStringAttribute (name)) << name;

    for (auto* child : back->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (id.startsWith ("knob"))
        {
            EXPECT_NEAR (child->getDoubleAttribute ("value"), 0.125 * (id.getTrailingIntValue() - 1), 1e-6) << id;
        }
    }

    // Once another effect goes live, that one is saved.
    ASSERT_EQ (build (effects::quarter, "quarter").state, BuildState::Ready);
    // A successful build ends the keeping of the failed state; from here on a save describes the
    // live effect again.
    const auto after = xmlOf (saved (*processor));
    EXPECT_EQ (after->getStringAttribute ("source"), effects::quarter);
    EXPECT_NE (after->getStringAttribute ("effectName"), "Lost Filter");
}

TEST_F (ProcessorState, BadStatesChangeNothing)
{
    prepare();
    ASSERT_EQ (build (effects::gain, "gain").state, BuildState::Ready);
    setKnob (*processor, 0, 0.3f);
    const auto before = saved (*processor);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> bad;
    bad.push_back ({ "empty", {} });

    juce::Random random (42);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    bad.push_back ({ "random bytes", noise });

    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    bad.push_back ({ "truncated", truncated });

    auto other = xmlOf (before);
    other->setTagName ("SomethingElse");
    bad.push_back ({ "another root", wrap (*other) });

    auto huge = xmlOf (before);
    huge->setAttribute ("source", juce::String::repeatedString ("x", 8 * 1024 * 1024));
    bad.push_back ({ "huge attribute", wrap (*huge) });

    // Deep nesting, also behind whatever could hide it from a scan of the text.
    const auto deep = repeated ("<TonquillState>", 100000);
    // A reader that calls itself for each level could exhaust the stack on 100000 open elements.
    // The prefixes hold a quote or bracket where it has no meaning as markup: a scan that takes
    // the apostrophe in a comment for the start of a value would skip the elements after it and
    // count no depth.
    const std::pair<const char*, std::string> hostile[] = {
        { "deeply nested", deep },
        { "apostrophe in a comment", "<TonquillState><!-- ' -->" + deep },
        { "quote in CDATA", "<TonquillState><![CDATA[ \" ]]>" + deep },
        { "bracket in CDATA", "<TonquillState><![CDATA[ > ]]>" + deep },
        { "apostrophe in a processing instruction", "<?xml version='1.0'?><?pi ' ?><TonquillState>" + deep },
        { "quote in an attribute", "<TonquillState request='\"' source=\"'\">" + deep },
        { "brackets in an attribute", "<TonquillState request=\"<a>\" uses='>'>" + deep },
        { "space after the bracket", "<TonquillState>" + repeated ("< a>", 100000) },
        { "comment after the bracket", "<TonquillState>" + repeated ("<<!-- ' -->a>", 100000) },

        // What else makes the reader recurse, loop, read out of bounds or allocate without end.
        { "recursive entity", "<!DOCTYPE r [<!ENTITY a \"&xa;\">]><TonquillState>&a;</TonquillState>" },
        { "text after a processing instruction", "<TonquillState><?pi?>text</TonquillState>" },
        { "elements in an entity name", "<TonquillState>&<a>&#x41;</TonquillState>" },
        { "overlong UTF-8", "<TonquillState><PAR\xc1\xb2/></TonquillState>" },
        { "malformed UTF-8", "<TonquillState><!-- \xff --></TonquillState>" },
        { "binary attribute of a negative size", "<TonquillState><PARAM base64:value='-1.AAAA'/></TonquillState>" },
        { "binary attribute of two gigabytes", "<TonquillState base64:source='2147483647.AAAA'/>" },
        { "many attributes", "<TonquillState" + repeated (" a=''", 300000) + "/>" },
        { "many elements", "<TonquillState>" + repeated ("<PARAM/>", 300000) + "</TonquillState>" },
    };

    for (const auto& [what, text] : hostile)
        bad.push_back ({ what, wrapText (text) });

    for (const auto& [what, block] : bad)
    {
        // The processor is not renewed between cases, so each block is compared with the same
        // earlier save and the effect must stay live throughout.
        restore (*processor, block);
        EXPECT_EQ (saved (*processor), before) << what;
        EXPECT_EQ (processor->status().state, BuildState::Ready) << what;
    }
}

TEST_F (ProcessorState, StatesWithCommentsQuotesAndBracketsStillLoad)
{
    prepare();
    juce::XmlElement xml ("TonquillState");
    xml.setAttribute ("source", effects::half);
    xml.setAttribute ("request", "say \"hi\" <there> it's [x] {y}");
    xml.setAttribute ("effectName", "Odd");
    // On a single line the childless element is one tag that ends in a slash and bracket. The
    // replacements rely on this: the first adds a comment and an attribute at its start, the
    // second opens the tag so that a comment and CDATA fit inside.
    const auto written = xml.toString (juce::XmlElement::TextFormat().singleLine());

    // The same state with comments, CDATA and a single-quoted value.
    const auto text = written.replace ("<TonquillState ", "<!-- it's <b> -->\n<TonquillState category='Echo \"&gt;\"' ")
                             .replace ("/>", "><!-- ' --><![CDATA[ \" < ]]></TonquillState>");

    restore (*processor, wrapText (text.toStdString()));

    ASSERT_EQ (processor->status().state, BuildState::Ready) << text;
    EXPECT_EQ (processor->activeSource(), effects::half);
    EXPECT_EQ (processor->request(), "say \"hi\" <there> it's [x] {y}");
    EXPECT_EQ (processor->identity().category, "Echo \">\"");
}

TEST_F (ProcessorState, KnobValuesFromStateAreFiniteAndInRange)
{
    prepare();
    auto xml = xmlOf (saved (*processor));
    const char* const values[] = { "nan", "inf", "-inf", "1.5", "-0.5", "abc", "0.25", "" };
    int changed = 0;

    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (id.startsWith ("knob"))
        {
            child->setAttribute ("value", values[id.getTrailingIntValue() - 1]);
            ++changed;
        }
    }

    ASSERT_EQ (changed, 8);
    restore (*processor, wrap (*xml));

    // Finite numbers are clamped, 1.5 to 1 and -0.5 to 0. An infinity isn't clamped to 1 but
    // becomes 0, as do nan and abc. A knob that the state names with an unreadable value thus ends
    // at 0, not at the default of 0.5 that a missing knob takes.
    const float expected[] = { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f, 0.0f };

    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (knob (*processor, k), expected[k]) << "knob " << k + 1;
}

TEST_F (ProcessorState, ModifiedUnsavedAndMovedFollowTheBaseAndHome)
{
    prepare();
    // Three controls mean that knobs 0 to 2 count and the rest do not, which the checks on knob 6
    // use.
    ASSERT_EQ (build (effects::threeControls, "three").state, BuildState::Ready);
    EXPECT_TRUE (processor->hasUnsavedEffect());
    EXPECT_FALSE (processor->isModified()) << "no preset yet";

    // Saving makes the present knob positions the base and the home against which isModified() and
    // knobsMoved() compare.
    onMessageThread ([this] { processor->markSaved ("user:Three.tonquill", "Three"); });
    EXPECT_FALSE (processor->hasUnsavedEffect());
    EXPECT_FALSE (processor->isModified());
    EXPECT_FALSE (processor->knobsMoved());
    EXPECT_EQ (processor->presetId(), "user:Three.tonquill");
    EXPECT_EQ (processor->effectName(), "Three");

    // The comparison has a tolerance: a change of 0.0004 passes as none, one of 0.001 counts.
    const auto start = knob (*processor, 1);
    setKnob (*processor, 1, start + 0.0004f);
    EXPECT_FALSE (processor->isModified());
    setKnob (*processor, 1, start + 0.001f);
    EXPECT_TRUE (processor->isModified());
    EXPECT_TRUE (processor->hasUnsavedEffect());
    EXPECT_TRUE (processor->knobsMoved());

    // A knob beyond the effect's controls never counts.
    setKnob (*processor, 1, start);
    setKnob (*processor, 6, 0.0f);
    EXPECT_FALSE (processor->isModified());
    EXPECT_FALSE (processor->knobsMoved());

    // Knobs 0 and 2 belong to the effect's controls, while knob 6 still stands at 0 from before.
    // The reset takes the controls back home, to 0.25 for the first, and leaves knob 6 alone.
    setKnob (*processor, 0, 0.9f);
    setKnob (*processor, 2, 1.0f);
    onMessageThread ([this] { processor->resetKnobs(); });
    EXPECT_FALSE (processor->knobsMoved());
    EXPECT_NEAR (knob (*processor, 0), 0.25f, 1e-6f);
    EXPECT_EQ (knob (*processor, 6), 0.0f);

    // Renames and deletions of other presets leave it alone.
    onMessageThread ([this] {
        processor->presetRenamed ("user:Other.tonquill", "user:X.tonquill", "X");
        processor->presetDeleted ("user:Other.tonquill");
    });
    EXPECT_EQ (processor->presetId(), "user:Three.tonquill");

    onMessageThread ([this] { processor->presetRenamed ("user:Three.tonquill", "user:Four.tonquill", "Four"); });
    EXPECT_EQ (processor->presetId(), "user:Four.tonquill");
    EXPECT_EQ (processor->effectName(), "Four");

    // Without its preset the effect loses the id and counts as unsaved again.
    onMessageThread ([this] { processor->presetDeleted ("user:Four.tonquill"); });
    EXPECT_TRUE (processor->presetId().isEmpty());
    EXPECT_TRUE (processor->hasUnsavedEffect());

    // A follow-up of a preset keeps it saved; one of an unsaved effect stays unsaved.
    onMessageThread ([this] { processor->markSaved ("user:Five.tonquill", "Five"); });
    // The new request is appended to the history on a line of its own, with Then: before it, and
    // the first request stays.
    ASSERT_EQ (build (effects::threeControls, "louder").state, BuildState::Ready);
    EXPECT_FALSE (processor->identity().unsaved);
    EXPECT_EQ (processor->identity().history, "three\nThen: louder");
}

TEST_F (ProcessorState, SnapshotsComeBackThroughTheBuildThread)
{
    prepare();
    ASSERT_EQ (build (effects::gain, "gain").state, BuildState::Ready);
    // The effect is marked saved with the knob at 0.4, which then moves to 0.6, so home and
    // current position differ and a restore that mixed them up would fail.
    setKnob (*processor, 0, 0.4f);
    onMessageThread ([this] { processor->markSaved ("user:Gain.tonquill", "Gain"); });
    setKnob (*processor, 0, 0.6f);

    const auto taken = processor->snapshot();
    EXPECT_TRUE (taken.hasEffect);
    EXPECT_EQ (taken.source, effects::gain);
    EXPECT_EQ (taken.request, "gain");
    EXPECT_NEAR (taken.knobs[0], 0.6f, 1e-6f);

    ASSERT_EQ (build (effects::half, "half").state, BuildState::Ready);
    // This restore() is the processor's own and takes a snapshot; the one with two arguments feeds
    // in a saved block. Here the source is built on the build thread, so settled() has to wait for
    // it.
    onMessageThread ([&] { processor->restore (taken); });
    ASSERT_EQ (settled().state, BuildState::Ready);

    EXPECT_EQ (processor->activeSource(), effects::gain);
    EXPECT_NEAR (knob (*processor, 0), 0.6f, 1e-6f);
    EXPECT_EQ (processor->presetId(), "user:Gain.tonquill");
    EXPECT_NEAR (processor->identity().homeKnobs[0], 0.4f, 1e-6f) << "home positions survive the restore";
    EXPECT_TRUE (processor->isModified());

    // An empty snapshot has no effect to build, so the processor is idle as soon as the call
    // returns.
    onMessageThread ([this] { processor->restore (TonquillProcessor::Snapshot()); });
    EXPECT_EQ (processor->status().state, BuildState::Idle);
    EXPECT_TRUE (processor->activeSource().isEmpty());
}

TEST_F (ProcessorState, PresetObjectsBothWays)
{
    TonquillProcessor::Snapshot taken;
    taken.hasEffect = true;
    taken.source = effects::gain;
    taken.request = "the request";
    taken.knobs = { 0.5f, 0.25f, 0, 0, 0, 0, 0, 1 };
    taken.identity.category = "Space";
    taken.identity.uses = { "Drums", "Vocals" };

    const auto preset = TonquillProcessor::presetFromSnapshot (taken, "My Preset");
    // The text is compared as a whole, so the order of the keys and the form of the numbers count:
    // whole values such as 0 are written as 0.0.
    const auto json = juce::JSON::toString (preset, true);
    EXPECT_EQ (json, "{\"schemaVersion\": 2, \"name\": \"My Preset\", \"faustVersion\": \"2.88.0\", "
                     "\"request\": \"the request\", \"category\": \"Space\", \"uses\": [\"Drums\", \"Vocals\"], "
                     "\"source\": \"g = hslider(\\\"Gain\\\", 0.5, 0, 1, 0.01);\\nprocess = *(g), *(g);\", "
                     "\"knobs\": [0.5, 0.25, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0]}");

    // A history, if there is one, takes the place of the plain request, so the preset carries the
    // follow-ups too.
    taken.identity.history = "first\nThen: second";
    EXPECT_EQ (TonquillProcessor::presetFromSnapshot (taken, "x")["request"], "first\nThen: second");

    prepare();
    struct Case
    {
        const char* json;
        const char* error;
    };

    // A missing version, a newer one and a value that is no object get the same message; with an
    // accepted version, an empty source gets its own.
    const Case refused[] = {
        { "{\"source\": \"process = _, _;\"}", "This preset was made by a different version of Tonquill." },
        { "{\"schemaVersion\": 3, \"source\": \"process = _, _;\"}", "This preset was made by a different version of Tonquill." },
        { "{\"schemaVersion\": 2, \"source\": \"\"}", "This preset doesn't contain an effect." },
        { "[1, 2]", "This preset was made by a different version of Tonquill." },
    };

    for (const auto& c : refused)
    {
        juce::String error;
        EXPECT_FALSE (onMessageThread ([&] { return processor->loadPresetVar (juce::JSON::parse (c.json), error); }));
        EXPECT_EQ (error, c.error) << c.json;
    }

    EXPECT_EQ (processor->status().state, BuildState::Idle);

    // Version 1 loads; seven knobs mean the effect's defaults; out-of-range knobs are clamped.
    juce::String error;
    auto object = juce::JSON::parse ("{\"schemaVersion\": 1, \"name\": \"\", \"request\": \"req\", \"category\": \"Echo\","
                                     " \"uses\": [\"Bass\"], \"knobs\": [0, 0, 0, 0, 0, 0, 0], \"source\": \"\"}");
    // The source is set on the parsed object, which spares escaping its quotes in the JSON text.
    // getDynamicObject() points to the object that the variable holds, so the change is seen
    // through it.
    object.getDynamicObject()->setProperty ("source", effects::gain);
    ASSERT_TRUE (onMessageThread ([&] { return processor->loadPresetVar (object, error); }));
    ASSERT_EQ (settled().state, BuildState::Ready);
    // 0.5 is the Gain control's default. Had the seven zeros been used, the knob would stand at 0.
    EXPECT_NEAR (knob (*processor, 0), 0.5f, 1e-6f);
    auto identity = processor->identity();
    EXPECT_TRUE (identity.name.isNotEmpty());
    EXPECT_EQ (identity.history, "req");
    EXPECT_EQ (identity.category, "Echo");
    EXPECT_EQ (identity.uses, juce::StringArray ({ "Bass" }));
    EXPECT_TRUE (identity.unsaved);
    EXPECT_EQ (identity.baseSource, effects::gain) << "the base comes from the build";
    EXPECT_FALSE (identity.baseFromBuild);

    object = juce::JSON::parse ("{\"schemaVersion\": 2, \"name\": \"Named\", \"knobs\": [2, -1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5]}");
    object.getDynamicObject()->setProperty ("source", effects::gain);
    // An identity passed by the caller goes before what the object says, so the name becomes
    // Listed and not Named.
    TonquillProcessor::Identity listed;
    listed.name = "Listed";
    listed.presetId = "factory:listed";
    listed.category = "Drive";
    ASSERT_TRUE (onMessageThread ([&] { return processor->loadPresetVar (object, error, listed); }));
    ASSERT_EQ (settled().state, BuildState::Ready);
    EXPECT_EQ (knob (*processor, 0), 1.0f);
    EXPECT_EQ (knob (*processor, 1), 0.0f);
    identity = processor->identity();
    EXPECT_EQ (identity.name, "Listed");
    EXPECT_EQ (identity.presetId, "factory:listed");
    EXPECT_EQ (identity.category, "Drive") << "kept when the object has none";
    // The clamped position is the base, so a knob at 1 where the object says 2 isn't a change.
    EXPECT_FALSE (processor->isModified());
}

TEST_F (ProcessorState, KnobTextReadsLeniently)
{
    prepare();
    struct Case
    {
        const char* text;
        std::array<float, 8> knobs;
    };

    // A list is split at each single space, so two in a row leave an empty entry that counts as 0
    // and pushes the second 0.5 to the third place. A ninth number is dropped.
    const Case cases[] = {
        { "1.5 -2 0.25", { 1, 0, 0.25f, 0, 0, 0, 0, 0 } },
        { "0.5  0.5", { 0.5f, 0, 0.5f, 0, 0, 0, 0, 0 } },
        { "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9", { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f } },
        { "nan inf x", { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "", { 0, 0, 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Each state replaces the one before, so a list with fewer numbers must read 0 in the open
        // places, not what the previous case left there.
        juce::XmlElement xml ("TonquillState");
        xml.setAttribute ("source", effects::half);
        xml.setAttribute ("effectName", "N");
        xml.setAttribute ("baseKnobs", c.text);
        restore (*processor, wrap (xml));
        ASSERT_EQ (processor->status().state, BuildState::Ready);

        const auto identity = processor->identity();
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (identity.baseKnobs[i], c.knobs[i], 1e-6f) << c.text << " at " << i;
    }
}
