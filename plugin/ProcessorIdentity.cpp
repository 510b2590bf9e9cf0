/*
 * Keeps track of which preset the current effect belongs to and how far it has moved from it. The
 * identity holds two sets of knob positions: the base, compared with the preset, and home, where a
 * reset goes. Restoring a snapshot or loading a preset only requests a build, so the new effect
 * and identity take hold later, once that build succeeds. An empty currentSource means there is no
 * effect, whatever the identity says.
 */
#include "PluginProcessor.h"

#include "ProcessorText.h"

using namespace ProcessorText;

namespace
{
// Whether one of the knobs that has a control stands apart from its reference position.
bool knobsDiffer (const ProcessorRecords::Knobs& knobs, const ProcessorRecords::Knobs& reference, size_t numControls)
{
    // Knobs without a control are ignored, so moving one doesn't mark the effect as changed. The
    // small tolerance absorbs rounding: 0.5004 against 0.5 counts as equal, 0.5006 doesn't.
    const auto n = std::min (numControls, knobs.size());

    for (size_t i = 0; i < n; ++i)
        if (std::abs (knobs[i] - reference[i]) > 0.0005f)
            return true;

    return false;
}
} // namespace

void TonquillProcessor::setRequest (const juce::String& text)
{
    const std::lock_guard<std::mutex> hold (stateLock);
    currentRequest = text;
}

juce::String TonquillProcessor::effectName() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    // Empty without an effect, even if a name has been set.
    return currentSource.isNotEmpty() ? currentIdentity.name : juce::String();
}

void TonquillProcessor::setEffectName (const juce::String& name)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentIdentity.name = name;
    }
    broadcaster.sendChangeMessage();
}

TonquillProcessor::Identity TonquillProcessor::identity() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentIdentity;
}

juce::String TonquillProcessor::presetId() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return currentSource.isNotEmpty() ? currentIdentity.presetId : juce::String();
}

bool TonquillProcessor::isModified() const
{
    const auto knobs = knobPositions();
    const std::lock_guard<std::mutex> hold (stateLock);

    // An effect without a preset has nothing to differ from, so it isn't modified;
    // hasUnsavedEffect() covers that case.
    if (currentSource.isEmpty() || currentIdentity.presetId.isEmpty())
        return false;

    // Changed code settles it, wherever the knobs stand.
    if (currentSource != currentIdentity.baseSource)
        return true;

    return knobsDiffer (knobs, currentIdentity.baseKnobs, currentStatus.controls.size());
}

bool TonquillProcessor::hasUnsavedEffect() const
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (currentSource.isEmpty())
            return false;

        if (currentIdentity.unsaved && currentIdentity.presetId.isEmpty())
            return true;
    }

    return isModified();
}

bool TonquillProcessor::knobsMoved() const
{
    const auto knobs = knobPositions();
    const std::lock_guard<std::mutex> hold (stateLock);

    if (currentSource.isEmpty())
        return false;

    // Compares with home, not with the base. After a follow-up build home is where that build left
    // the knobs, while the base still belongs to the preset, so isModified() can be true when this
    // is false.
    return knobsDiffer (knobs, currentIdentity.homeKnobs, currentStatus.controls.size());
}

TonquillProcessor::Snapshot TonquillProcessor::snapshot() const
{
    Snapshot taken;
    // Read before the lock; the source, request and identity are then copied under one lock, so
    // they belong together.
    taken.knobs = knobPositions();

    const std::lock_guard<std::mutex> hold (stateLock);
    taken.hasEffect = currentSource.isNotEmpty();
    taken.source = currentSource;
    taken.request = currentRequest;
    taken.identity = currentIdentity;
    return taken;
}

void TonquillProcessor::restore (const Snapshot& taken)
{
    if (! taken.hasEffect)
    {
        clearEffect();
        return;
    }

    auto kept = taken.identity;
    // Tells applySuccess to keep the snapshot's home. With home at 0.3 and the knob at 0.7, the
    // knob returns to 0.7 and a later reset still goes to 0.3.
    kept.hasHomeKnobs = true;
    requestBuild (taken.source, taken.request, taken.knobs, kept);
}

void TonquillProcessor::markSaved (const juce::String& newPresetId, const juce::String& name)
{
    const auto knobs = knobPositions();
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        currentIdentity.presetId = newPresetId;
        currentIdentity.name = name;
        // The current source and positions become the new base, so isModified() is false until
        // something changes, and a reset now returns to the saved positions.
        currentIdentity.baseSource = currentSource;
        currentIdentity.baseKnobs = knobs;
        currentIdentity.homeKnobs = knobs;
        currentIdentity.unsaved = false;
    }
    broadcaster.sendChangeMessage();
}

void TonquillProcessor::resetKnobs()
{
    Knobs home;
    size_t n = 0;
    {
        // The home positions are copied first and the lock released, because setting a parameter
        // notifies the host and listeners, and these may call back into methods that need
        // stateLock.
        const std::lock_guard<std::mutex> hold (stateLock);
        home = currentIdentity.homeKnobs;
        n = std::min (currentStatus.controls.size(), (size_t) numKnobs);
    }

    for (size_t i = 0; i < n; ++i)
    {
        if (auto* parameter = parameters.getParameter (knobId ((int) i)))
        {
            // The gesture calls tell the host that this is one complete edit, which it needs to
            // record automation properly.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (home[i]);
            parameter->endChangeGesture();
        }
    }
}

void TonquillProcessor::presetRenamed (const juce::String& oldId, const juce::String& newId, const juce::String& newName)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);

        // Another preset was renamed, so the current effect isn't concerned.
        if (currentIdentity.presetId != oldId)
            return;

        currentIdentity.presetId = newId;
        currentIdentity.name = newName;
    }
    broadcaster.sendChangeMessage();
}

void TonquillProcessor::presetDeleted (const juce::String& id)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (currentIdentity.presetId != id)
            return;

        // The effect goes on playing. With no preset id and the flag set, hasUnsavedEffect() now
        // reports it as unsaved.
        currentIdentity.presetId = {};
        currentIdentity.unsaved = true;
    }
    broadcaster.sendChangeMessage();
}

juce::var TonquillProcessor::presetFromSnapshot (const Snapshot& taken, const juce::String& name)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("schemaVersion", 2);
    object->setProperty ("name", name);
    object->setProperty ("faustVersion", "2.88.0");
    // The history is preferred because it holds the follow-up requests too; the latest request
    // stands in when there is none.
    object->setProperty ("request", taken.identity.history.isNotEmpty() ? taken.identity.history : taken.request);
    object->setProperty ("category", taken.identity.category);
    object->setProperty ("uses", taken.identity.uses);
    object->setProperty ("source", taken.source);

    juce::Array<juce::var> knobs;

    for (auto value : taken.knobs)
        knobs.add ((double) value);

    object->setProperty ("knobs", knobs);
    return juce::var (object);
}

juce::var TonquillProcessor::presetToVar (const juce::String& name) const
{
    return presetFromSnapshot (snapshot(), name);
}

// True means that a build was requested, not that it succeeded; a later failure shows in the
// status. The error text is set only when false is returned.
bool TonquillProcessor::loadPresetVar (const juce::var& preset, juce::String& error, std::optional<Identity> given)
{
    // A preset without a version reads as 0 and is refused.
    const auto version = (int) preset.getProperty ("schemaVersion", 0);

    if (version != 1 && version != 2)
    {
        error = "This preset was made by a different version of Tonquill.";
        return false;
    }

    const auto source = preset.getProperty ("source", {}).toString();

    if (source.isEmpty())
    {
        error = "This preset doesn't contain an effect.";
        return false;
    }

    std::optional<Knobs> knobs;

    // A list of the wrong length is ignored as a whole. The positions then stay unset, and the
    // build uses the effect's own initial values.
    if (const auto* entries = preset.getProperty ("knobs", {}).getArray(); entries != nullptr && entries->size() == numKnobs)
    {
        Knobs positions;

        for (int i = 0; i < numKnobs; ++i)
            positions[(size_t) i] = saneKnob ((double) entries->getReference (i));

        knobs = positions;
    }

    const auto requestText = preset.getProperty ("request", {}).toString();
    // A given identity keeps its name, history and unsaved flag. Category and uses are still taken
    // from the preset below when it has them.
    auto loaded = given.value_or (Identity());

    if (! given.has_value())
    {
        loaded.name = preset.getProperty ("name", {}).toString();

        if (loaded.name.isEmpty())
            loaded.name = library.newEffectName();

        loaded.history = requestText;
        loaded.unsaved = true;
    }

    if (preset.hasProperty ("category"))
        loaded.category = preset.getProperty ("category", {}).toString();

    if (const auto* uses = preset.getProperty ("uses", {}).getArray())
    {
        // Emptied first, so the preset's list replaces the given one instead of adding to it.
        // Entries beyond maxUses are left out.
        loaded.uses.clear();

        for (const auto& use : *uses)
        {
            if (loaded.uses.size() == PresetLibrary::maxUses)
                break;

            loaded.uses.add (use.toString());
        }
    }

    // The base can't be filled in yet, because the final knob positions are known only after the
    // build; applySuccess does it then.
    loaded.baseFromBuild = true;
    requestBuild (source, requestText, knobs, loaded);
    return true;
}
