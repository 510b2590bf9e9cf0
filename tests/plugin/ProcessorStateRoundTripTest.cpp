// What a processor saves after any state it accepted, a fresh processor restores to the same effect,
// source and knobs: the fuzz target's seed states, and states at and beyond what a state may hold.

#include "ProcessorTestSupport.h"
#include "StateBlocks.h"
#include "StateXml.h"

using namespace processortest;
using namespace stateblocks;
using BuildState = TonquillProcessor::BuildState;

namespace
{
juce::String text (const std::string& piece, size_t bytes)
{
    return juce::String::fromUTF8 (repeated (piece, (int) (bytes / piece.size())).c_str());
}

struct Case
{
    juce::String what;
    juce::MemoryBlock block;
};

class ProcessorStateRoundTrip : public ProcessorTest
{
protected:
    // A saved state of a fresh processor with an effect that builds, changed by the function.
    template <typename Change>
    Case changed (const juce::String& what, Change&& change)
    {
        auto xml = xmlOf (saved (*processor));
        xml->setAttribute ("source", effects::gain);
        xml->setAttribute ("effectName", "Kept");
        change (*xml);
        return { what, wrap (*xml) };
    }

    std::vector<Case> corpus()
    {
        std::vector<Case> cases;

        // The fuzz target's seeds: states of a fresh processor, an effect, a failed build, hostile ones.
        const auto seeds = juce::File (TONQUILL_FUZZ_SEEDS_DIR).getChildFile ("states");

        for (const auto& file : seeds.findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock block;
            file.loadFileAsData (block);
            cases.push_back ({ file.getFileName(), block });
        }

        EXPECT_GE (cases.size(), 4u) << seeds.getFullPathName();

        // Elements and attributes up to the limits, beside the parameters' own.
        cases.push_back (changed ("other children", [] (juce::XmlElement& xml)
        {
            while (xml.getNumChildElements() < StateXml::maxElements - 1)
                xml.createNewChildElement ("Other")->setAttribute ("id", "knob1");
        }));

        cases.push_back (changed ("parameters of no id the processor has", [] (juce::XmlElement& xml)
        {
            for (int i = 0; xml.getNumChildElements() < StateXml::maxElements - 1; ++i)
            {
                auto* param = xml.createNewChildElement ("PARAM");
                param->setAttribute ("id", "gone" + juce::String (i));
                param->setAttribute ("value", 0.75);
            }
        }));

        cases.push_back (changed ("a parameter missing", [] (juce::XmlElement& xml)
        {
            xml.removeChildElement (xml.getChildByAttribute ("id", "knob6"), true);
        }));

        cases.push_back (changed ("attributes of the root and a parameter", [] (juce::XmlElement& xml)
        {
            for (int i = 0; xml.getNumAttributes() + xml.getChildElement (0)->getNumAttributes() < 1000; ++i)
            {
                xml.setAttribute ("extra" + juce::String (i), i);
                xml.getChildElement (0)->setAttribute ("extra" + juce::String (i), i);
            }
        }));

        // Texts at the limit of an attribute: the source doesn't build then, and is kept.
        cases.push_back (changed ("texts at the limit", [] (juce::XmlElement& xml)
        {
            xml.setAttribute ("source", "process = _, _;" + text ("x", StateXml::maxAttributeBytes - 15));
            xml.setAttribute ("request", text ("r", StateXml::maxAttributeBytes));
            xml.setAttribute ("effectName", text ("\xc3\xa9", StateXml::maxAttributeBytes / 4));
            xml.setAttribute ("uses", text ("Drums|", StateXml::maxAttributeBytes));
            xml.setAttribute ("baseKnobs", text ("0.25 ", StateXml::maxAttributeBytes));
            xml.setAttribute ("homeKnobs", text ("0.75 ", StateXml::maxAttributeBytes));
        }));

        // Texts the framework's writer makes larger than they came: together beyond what a state
        // may hold once written.
        cases.push_back ({ "texts that grow when written", handWritten ({
            { "request", repeated ("\"<>\n", (int) StateXml::maxAttributeBytes / 4) },
            { "category", repeated ("\xf0\x9f\x98\x80", (int) StateXml::maxAttributeBytes / 4) },
            { "history", repeated ("\xe2\x82\xac", (int) StateXml::maxAttributeBytes / 3) },
            { "baseSource", repeated ("\"", (int) StateXml::maxAttributeBytes) } }) });

        return cases;
    }

    // A state as text, the gain effect with the attributes given, which may hold any character
    // but the apostrophe and the ampersand as they are; the parameters as a fresh processor has them.
    juce::MemoryBlock handWritten (const std::vector<std::pair<std::string, std::string>>& attributes)
    {
        auto parameters = xmlOf (saved (*processor));
        std::string text = "<TonquillState source='" + std::string (effects::gain) + "' effectName='Kept'";

        for (const auto& [name, value] : attributes)
            text += " " + name + "='" + value + "'";

        text += ">";

        for (auto* child : parameters->getChildIterator())
            text += child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();

        return wrapText (text + "</TonquillState>");
    }
};

} // namespace

TEST_F (ProcessorStateRoundTrip, WhatItSavesAFreshProcessorRestoresAlike)
{
    prepare();
    int accepted = 0;

    for (const auto& c : corpus())
    {
        const auto given = xmlOf (c.block);

        if (given == nullptr || ! given->hasTagName ("TonquillState"))
            continue;

        ++accepted;
        restore (*processor, c.block);
        const auto first = saved (*processor);
        ASSERT_LE (first.getSize(), StateXml::maxBytes) << c.what;
        const auto xml = xmlOf (first);
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_EQ (xml->getNumChildElements(), processor->getParameters().size()) << c.what << ": the parameters alone";

        TonquillProcessor again;
        again.setRateAndBufferSizeDetails (48000.0, 512);
        again.prepareToPlay (48000.0, 512);
        restore (again, first);

        EXPECT_EQ (again.status().state, processor->status().state) << c.what;
        EXPECT_EQ (again.activeSource(), processor->activeSource()) << c.what;
        EXPECT_EQ (again.effectName(), processor->effectName()) << c.what;
        EXPECT_EQ (parameterValues (again), parameterValues (*processor)) << c.what;
        EXPECT_TRUE (saved (again) == first) << c.what << ": saved again the same";

        // A fresh processor for the next case.
        processor = std::make_unique<TonquillProcessor>();
        prepare();
    }

    EXPECT_GE (accepted, 9);
}

TEST_F (ProcessorStateRoundTrip, TextsBeyondWhatAStateHoldsAreCutInOrderOfWhatMatters)
{
    prepare();
    const auto request = repeated ("\"", (int) StateXml::maxAttributeBytes / 2);
    const auto category = repeated ("\xf0\x9f\x98\x80", (int) StateXml::maxAttributeBytes / 4);
    const auto history = repeated ("\"", (int) StateXml::maxAttributeBytes - 6) + "newest";
    restore (*processor, handWritten ({ { "request", request }, { "category", category }, { "history", history },
                                        { "baseSource", effects::gain } }));
    ASSERT_EQ (processor->status().state, BuildState::Ready);

    const auto block = saved (*processor);
    EXPECT_LE (block.getSize(), StateXml::maxBytes);
    const auto back = xmlOf (block);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("source"), effects::gain);
    EXPECT_EQ (back->getStringAttribute ("request"), juce::String::fromUTF8 (request.c_str())) << "kept whole";
    EXPECT_EQ (back->getStringAttribute ("category"), juce::String::fromUTF8 (category.c_str())) << "kept whole";

    const auto keptHistory = back->getStringAttribute ("history");
    EXPECT_TRUE (keptHistory.endsWith ("\"newest")) << "the newest part kept";
    EXPECT_LT (keptHistory.length(), (int) history.size());

    const auto baseSource = back->getStringAttribute ("baseSource");
    EXPECT_TRUE (juce::String (effects::gain).startsWith (baseSource) && baseSource.length() < 6) << "no room left";
}
