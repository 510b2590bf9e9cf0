#include "PresetLibrary.h"

#include "JsonText.h"
#include "LibraryJson.h"
#include "PresetData.h"
#include "UserFolders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace
{
    juce::String resourceText (const juce::String& fileName)
    {
        for (int i = 0; i < PresetData::namedResourceListSize; ++i)
        {
            const char* resource = PresetData::namedResourceList[i];
            const char* original = PresetData::getNamedResourceOriginalFilename (resource);

            if (original == nullptr || fileName != original)
                continue;

            int size = 0;
            const char* data = PresetData::getNamedResource (resource, size);
            return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
        }

        return {};
    }

    juce::String cleanedName (const juce::String& name)
    {
        juce::StringArray words;
        words.addTokens (name, " \t\r\n", "");
        words.removeEmptyStrings (false);
        const auto joined = words.joinIntoString (" ").substring (0, 80);
        return joined.isEmpty() ? juce::String ("Untitled") : joined;
    }

    template <typename Collides>
    juce::String uniqueAmong (const juce::String& name, Collides&& collides)
    {
        const auto base = cleanedName (name);

        if (! collides (base))
            return base;

        auto stem = base;
        const auto lastSpace = base.lastIndexOfChar (' ');

        if (lastSpace >= 0 && base.substring (lastSpace + 1).containsOnly ("0123456789"))
            stem = base.substring (0, lastSpace);

        for (int n = 2;; ++n)
        {
            const auto candidate = stem + " " + juce::String (n);

            if (! collides (candidate))
                return candidate;
        }
    }

    juce::String presetDescription (const juce::String& category)
    {
        return category.isNotEmpty() ? "Your preset, made from a " + category + " preset." : juce::String ("Your preset.");
    }

    juce::StringArray readEffectNames()
    {
        juce::StringArray lines;
        lines.addLines (resourceText ("effect-names.txt"));
        lines.trim();
        lines.removeEmptyStrings();
        return lines;
    }

    std::vector<PresetInfo> readFactoryCatalogue()
    {
        std::vector<PresetInfo> factoryPresets;
        const auto catalogue = JsonText::read (resourceText ("presets.json"));
        const auto* entries = catalogue.getProperty ("presets", {}).getArray();

        if (entries == nullptr)
            return factoryPresets;

        for (const auto& entry : *entries)
        {
            PresetInfo info;
            info.id = "factory:" + entry.getProperty ("id", {}).toString();
            info.name = entry.getProperty ("name", {}).toString();
            info.category = entry.getProperty ("category", {}).toString();
            info.description = entry.getProperty ("description", {}).toString();
            info.request = entry.getProperty ("request", {}).toString();
            info.uses = LibraryJson::stringsOf (entry.getProperty ("uses", {}), PresetLibrary::maxUses);
            info.factory = true;
            factoryPresets.push_back (std::move (info));
        }

        std::stable_sort (factoryPresets.begin(), factoryPresets.end(), [] (const PresetInfo& a, const PresetInfo& b)
        {
            return PresetLibrary::categories().indexOf (a.category) < PresetLibrary::categories().indexOf (b.category);
        });

        return factoryPresets;
    }
}

//==============================================================================
PresetLibrary::PresetLibrary()
{
    // The embedded names and catalogue are the same for every instance: read once per process.
    static const auto bundledNames = readEffectNames();
    static const auto bundledPresets = readFactoryCatalogue();
    effectNames = bundledNames;
    factoryPresets = bundledPresets;

    loadSettings();
    readPresetFolder();
}

const juce::StringArray& PresetLibrary::categories()
{
    static const juce::StringArray list { "Space", "Echo", "Movement", "Drive", "Lo-fi", "Rhythm", "Dynamics", "Weird" };
    return list;
}

const juce::StringArray& PresetLibrary::uses()
{
    static const juce::StringArray list { "Drums", "Vocals", "Bass", "Synths", "Guitar", "Mix bus" };
    return list;
}

juce::File PresetLibrary::userFolder()
{
    const auto fromEnvironment = UserFolders::folderFromEnvironment ("TONQUILL_PRESET_DIR");

    if (fromEnvironment != juce::File())
        return fromEnvironment;

    return UserFolders::documentsFolder().getChildFile ("Tonquill").getChildFile ("Presets");
}

juce::File PresetLibrary::settingsFolder()
{
    const auto fromEnvironment = UserFolders::folderFromEnvironment ("TONQUILL_SETTINGS_DIR");

    if (fromEnvironment != juce::File())
        return fromEnvironment;

    return UserFolders::configFolder().getChildFile ("Tonquill");
}

void PresetLibrary::refresh()
{
    rereadSharedSettings();
    readPresetFolder();
}

void PresetLibrary::readPresetFolder()
{
    std::vector<PresetInfo> user;
    const auto folder = userFolder();

    if (folder.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + LibraryJson::presetExtension, juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto content = LibraryJson::readObject (file, LibraryJson::maxPresetFileBytes);

            if (! LibraryJson::isObject (content))
                continue;

            PresetInfo info;
            info.id = "user:" + file.getFileName();
            info.name = content.hasProperty ("name") ? content["name"].toString() : file.getFileNameWithoutExtension();
            info.category = content.getProperty ("category", {}).toString();
            info.description = presetDescription (info.category);
            info.request = content.getProperty ("request", {}).toString();
            info.uses = LibraryJson::stringsOf (content.getProperty ("uses", {}), maxUses);
            info.factory = false;
            info.file = file;
            info.modified = file.getLastModificationTime().toMilliseconds();
            user.push_back (std::move (info));
        }
    }

    std::sort (user.begin(), user.end(), [] (const PresetInfo& a, const PresetInfo& b)
    {
        if (a.modified != b.modified)
            return a.modified > b.modified;

        return a.id < b.id;
    });

    user.insert (user.end(), factoryPresets.begin(), factoryPresets.end());
    allPresets = std::move (user);
    rememberNames();
}

void PresetLibrary::rememberNames()
{
    juce::StringArray names;

    for (const auto& p : allPresets)
        names.add (p.name);

    std::lock_guard<std::mutex> lock (namesLock);
    takenNames = std::move (names);
}

const PresetInfo* PresetLibrary::find (const juce::String& id) const
{
    for (const auto& p : allPresets)
        if (p.id == id)
            return &p;

    return nullptr;
}

juce::var PresetLibrary::load (const PresetInfo& info) const
{
    if (! info.factory)
        return LibraryJson::readObject (info.file, LibraryJson::maxPresetFileBytes);

    const auto source = resourceText (info.id.fromFirstOccurrenceOf ("factory:", false, false) + ".dsp");

    if (source.isEmpty())
        return {};

    auto* object = new juce::DynamicObject();
    object->setProperty ("schemaVersion", 2);
    object->setProperty ("name", info.name);
    object->setProperty ("category", info.category);
    object->setProperty ("request", info.request);
    object->setProperty ("source", source);
    object->setProperty ("uses", info.uses);
    return object;
}

bool PresetLibrary::isTaken (const juce::String& name, const juce::String& exceptId) const
{
    for (const auto& p : allPresets)
        if (p.id != exceptId && p.name.equalsIgnoreCase (name))
            return true;

    return false;
}

juce::String PresetLibrary::uniqueName (const juce::String& name, const juce::String& exceptId) const
{
    return uniqueAmong (name, [&] (const juce::String& candidate) { return isTaken (candidate, exceptId); });
}

juce::String PresetLibrary::cleanName (const juce::String& name)
{
    return cleanedName (name);
}

juce::String PresetLibrary::newEffectName() const
{
    juce::String picked ("New effect");

    if (! effectNames.isEmpty())
    {
        // The framework's shared generator is not safe across threads.
        static std::mutex randomLock;
        static juce::Random random;
        std::lock_guard<std::mutex> lock (randomLock);
        picked = effectNames[random.nextInt (effectNames.size())];
    }

    std::lock_guard<std::mutex> lock (namesLock);
    return uniqueAmong (picked, [&] (const juce::String& candidate)
    {
        for (const auto& name : takenNames)
            if (name.equalsIgnoreCase (candidate))
                return true;

        return false;
    });
}

