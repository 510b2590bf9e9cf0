#include "PluginProcessor.h"

#include "ProcessorText.h"
#include "StateXml.h"

using namespace ProcessorText;

namespace
{
// Limits on a restored state; a state beyond them is refused as a whole.
constexpr size_t kMaxStateBytes = 32 * 1024 * 1024;
constexpr size_t kMaxAttributeBytes = 4 * 1024 * 1024;

const juce::Identifier kSource ("source");
const juce::Identifier kRequest ("request");
const juce::Identifier kEffectName ("effectName");
const juce::Identifier kPresetId ("presetId");
const juce::Identifier kCategory ("category");
const juce::Identifier kUses ("uses");
const juce::Identifier kHistory ("history");
const juce::Identifier kBaseSource ("baseSource");
const juce::Identifier kBaseKnobs ("baseKnobs");
const juce::Identifier kUnsaved ("unsaved");
const juce::Identifier kHomeKnobs ("homeKnobs");

juce::String knobsToText (const ProcessorRecords::Knobs& knobs)
{
    juce::StringArray pieces;

    for (auto value : knobs)
        pieces.add (juce::String ((double) value, 6));

    return pieces.joinIntoString (" ");
}

ProcessorRecords::Knobs knobsFromText (const juce::String& text)
{
    ProcessorRecords::Knobs knobs {};
    int index = 0;
    int start = 0;

    while (index < ProcessorRecords::numKnobs)
    {
        const auto space = text.indexOfChar (start, ' ');
        const auto piece = space < 0 ? text.substring (start) : text.substring (start, space);
        knobs[(size_t) index++] = saneKnob (piece.getDoubleValue());

        if (space < 0)
            break;

        start = space + 1;
    }

    return knobs;
}

juce::StringArray usesFromText (const juce::String& text)
{
    juce::StringArray uses;
    int start = 0;

    for (;;)
    {
        const auto bar = text.indexOfChar (start, '|');
        const auto piece = bar < 0 ? text.substring (start) : text.substring (start, bar);

        if (piece.isNotEmpty())
            uses.add (piece);

        if (bar < 0)
            return uses;

        start = bar + 1;
    }
}

bool stateWithinLimits (const juce::XmlElement& xml)
{
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        if (xml.getAttributeValue (i).getNumBytesAsUTF8() > kMaxAttributeBytes)
            return false;

    return true;
}

void writeIdentity (juce::ValueTree& state, const juce::String& source, const juce::String& request,
                    const ProcessorRecords::Identity& identity)
{
    state.setProperty (kSource, source, nullptr);
    state.setProperty (kRequest, request, nullptr);
    state.setProperty (kEffectName, identity.name, nullptr);
    state.setProperty (kPresetId, identity.presetId, nullptr);
    state.setProperty (kCategory, identity.category, nullptr);
    state.setProperty (kUses, identity.uses.joinIntoString ("|"), nullptr);
    state.setProperty (kHistory, identity.history, nullptr);
    state.setProperty (kBaseSource, identity.baseSource, nullptr);
    state.setProperty (kBaseKnobs, knobsToText (identity.baseKnobs), nullptr);
    state.setProperty (kUnsaved, identity.unsaved, nullptr);
    state.setProperty (kHomeKnobs, knobsToText (identity.homeKnobs), nullptr);
}

ProcessorRecords::Identity identityFromState (const juce::ValueTree& state, const juce::String& request)
{
    ProcessorRecords::Identity identity;
    identity.name = state[kEffectName].toString();
    identity.presetId = state[kPresetId].toString();
    identity.category = state[kCategory].toString();
    identity.uses = usesFromText (state[kUses].toString());
    identity.history = state.hasProperty (kHistory) ? state[kHistory].toString() : request;
    identity.baseSource = state[kBaseSource].toString();
    identity.baseKnobs = knobsFromText (state[kBaseKnobs].toString());
    identity.unsaved = state.hasProperty (kUnsaved) ? (bool) state[kUnsaved] : true;
    identity.hasHomeKnobs = state.hasProperty (kHomeKnobs);
    identity.homeKnobs = knobsFromText (state[kHomeKnobs].toString());
    return identity;
}
} // namespace

void TonquillProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    state.removeAllProperties (nullptr);

    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (heldEffect.has_value())
        {
            writeIdentity (state, heldEffect->source, heldEffect->request, heldEffect->identity);

            for (int i = 0; i < numKnobs; ++i)
            {
                auto child = state.getChildWithProperty ("id", knobId (i));

                if (child.isValid())
                    child.setProperty ("value", heldEffect->knobs[(size_t) i], nullptr);
            }
        }
        else
        {
            writeIdentity (state, currentSource.isNotEmpty() ? currentSource : failedSource, currentRequest,
                           currentIdentity);
        }
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void TonquillProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || (size_t) sizeInBytes > kMaxStateBytes)
        return;

    const auto xml = StateXml::read (data, (size_t) sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()) || ! stateWithinLimits (*xml))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (tree.isValid())
        restoreState (tree);
}

void TonquillProcessor::restoreState (const juce::ValueTree& tree)
{
    const auto source = tree[kSource].toString();
    const auto requestText = tree[kRequest].toString();
    const auto restored = identityFromState (tree, requestText);

    // The parameter tree takes the values alone, each a finite number in range.
    auto values = tree.createCopy();
    values.removeAllProperties (nullptr);

    for (auto child : values)
    {
        if (child.hasProperty ("value"))
            child.setProperty ("value", saneKnob (child["value"].toString().getDoubleValue()), nullptr);
    }

    // The parameters change under the apply lock, so that no build going live at this moment
    // sets its knobs over the restored ones.
    int generation = 0;
    ProcessorRecords::Knobs restoredKnobs;
    {
        const std::lock_guard<std::mutex> applying (applyLock);
        generation = ++buildGeneration;

        {
            const std::lock_guard<std::mutex> hold (stateLock);
            currentRequest = requestText;
        }

        parameters.replaceState (values);
        restoredKnobs = knobPositions();

        if (source.isEmpty())
        {
            removeEffect (false);
            return;
        }
    }

    auto identityToApply = restored;

    if (identityToApply.name.isEmpty())
    {
        identityToApply = Identity();
        identityToApply.name = library.newEffectName();
        identityToApply.history = request();
        identityToApply.unsaved = true;
    }

    FinishedBuild build;
    build.source = source;
    build.identity = identityToApply;
    build.useEffectDefaults = false;
    build.continuesEffect = false;
    build.generation = generation;
    build.restored = ProcessorRecords::HeldEffect { source, requestText, restored, restoredKnobs };
    build.result = runBuild (source, sampleRate.load(), false);

    applyFinished (std::move (build));
}
