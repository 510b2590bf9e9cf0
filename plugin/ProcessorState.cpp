#include "PluginProcessor.h"

#include "ProcessorText.h"
#include "StateXml.h"

#include <array>

using namespace ProcessorText;

namespace
{
// Room in a state for all but the texts: tags, knob texts and the parameters' children.
constexpr size_t kStateOverheadBytes = 64 * 1024;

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
    auto start = text.getCharPointer();

    for (auto p = start;; ++p)
    {
        const auto c = *p;

        if (c != '|' && c != 0)
            continue;

        if (p != start)
            uses.add (juce::String (start, p));

        if (c == 0 || uses.size() == PresetLibrary::maxUses)
            return uses;

        start = p + 1;
    }
}

size_t decimalDigits (juce::uint32 value)
{
    size_t digits = 1;

    for (; value >= 10; value /= 10)
        ++digits;

    return digits;
}

// The bytes a character takes in an attribute of the framework's XML text: its writer keeps
// letters, digits, spaces and some punctuation and writes a reference for the rest.
size_t escapedBytes (juce::juce_wchar c)
{
    static const auto ascii = []
    {
        const juce::String kept (" .,;:-()_+=?!$#@[]/|*%~{}'\\");
        std::array<size_t, 128> sizes {};

        for (juce::juce_wchar a = 1; a < 128; ++a)
        {
            if (juce::CharacterFunctions::isLetterOrDigit (a) || kept.containsChar (a))
                sizes[a] = 1;
            else if (a == '&')
                sizes[a] = 5; // &amp;
            else if (a == '"')
                sizes[a] = 6; // &quot;
            else if (a == '<' || a == '>')
                sizes[a] = 4; // &lt; &gt;
            else
                sizes[a] = 3 + decimalDigits (a); // &#nn;
        }

        return sizes;
    }();

    return c < 128 ? ascii[c] : 3 + decimalDigits (c);
}

// The text, or the longest start of it (its end, for keepEnd) that a restore reads back: within
// the limit on an attribute and within the budget of escaped bytes left, which it uses up.
juce::String fitted (const juce::String& text, size_t& budget, bool keepEnd)
{
    const auto begin = text.getCharPointer();
    const auto end = begin.findTerminatingNull();
    size_t bytes = 0, escaped = 0;
    auto p = keepEnd ? end : begin;

    while (keepEnd ? p != begin : p != end)
    {
        auto next = p;
        const auto c = keepEnd ? *--next : *next++;
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (c);
        const auto written = escapedBytes (c);

        if (bytes + size > StateXml::maxAttributeBytes || escaped + written > budget)
            break;

        bytes += size;
        escaped += written;
        p = next;
    }

    budget -= escaped;

    if (p == (keepEnd ? begin : end))
        return text;

    return keepEnd ? juce::String (p, end) : juce::String (begin, p);
}

// The attributes, each text within what a restore reads back: the texts that matter most keep
// theirs whole, and the history its newest requests.
void writeIdentity (juce::ValueTree& state, const juce::String& source, const juce::String& request,
                    const ProcessorRecords::Identity& identity)
{
    auto budget = StateXml::maxBytes - kStateOverheadBytes;
    const auto setText = [&] (const juce::Identifier& name, const juce::String& text, bool keepEnd = false)
    {
        state.setProperty (name, fitted (text, budget, keepEnd), nullptr);
    };

    setText (kSource, source);
    setText (kRequest, request);
    setText (kEffectName, identity.name);
    setText (kPresetId, identity.presetId);
    setText (kCategory, identity.category);
    setText (kUses, identity.uses.joinIntoString ("|"));
    setText (kHistory, identity.history, true);
    setText (kBaseSource, identity.baseSource);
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
    if (sizeInBytes <= 0)
        return;

    const auto xml = StateXml::read (data, (size_t) sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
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

    // The parameter tree takes the parameters' values alone, each a finite number in range, in the
    // order of its own children; other children and attributes are dropped, so that the next save
    // holds no more.
    juce::ValueTree values (tree.getType());

    for (const auto& own : parameters.copyState())
    {
        const auto id = own["id"].toString();
        juce::ValueTree stored;

        // The last child with the parameter's id, as the parameter tree would take it.
        for (int i = tree.getNumChildren(); --i >= 0 && ! stored.isValid();)
            if (tree.getChild (i)["id"].toString() == id)
                stored = tree.getChild (i);

        // A parameter the state lacks keeps its value, as the parameter tree would keep it, but
        // in its own place, not appended at the end.
        if (! stored.isValid())
        {
            values.appendChild (own.createCopy(), nullptr);
            continue;
        }

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);

        if (stored.hasProperty ("value"))
            child.setProperty ("value", saneKnob (stored["value"].toString().getDoubleValue()), nullptr);

        values.appendChild (child, nullptr);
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
