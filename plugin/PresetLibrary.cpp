/*
 * Joins the embedded factory catalogue and the user's preset files into allPresets, user presets
 * first, and picks names that clash with none of them. Entries hold only what a list shows; load
 * goes back to the file or the embedded resource for the whole preset. Each reading of the folder
 * replaces allPresets and then rebuilds takenNames from it. Look-ups go through allPresets without
 * a lock, so they belong on the thread that refreshes, while newEffectName uses takenNames under
 * namesLock instead.
 */
#include "PresetLibrary.h"

#include "JsonText.h"
#include "LibraryJson.h"
#include "PresetData.h"
#include "StrictUtf8.h"
#include "UserFolders.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>

namespace
{
    // The most bytes of preset files one reading of the folder takes, newest first: a bound on
    // its time whatever the folder holds, far above the 1 to 70 KB of a real preset.
    constexpr juce::int64 maxListedBytes = 32 * 1024 * 1024;

    // Searches by the original file name, because the resource table is keyed by generated
    // identifiers. An unknown name gives an empty string, which load takes as "no such preset".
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
        // The empty quote set makes quotation marks ordinary characters, so a quoted phrase is
        // split and collapsed like other text.
        words.addTokens (name, " \t\r\n", "");
        words.removeEmptyStrings (false);
        // The cut comes after joining, so the 80 characters count single spaces rather than the
        // runs that were typed.
        const auto joined = words.joinIntoString (" ").substring (0, 80);
        return joined.isEmpty() ? juce::String ("Untitled") : joined;
    }

    // A name as the framework's equalsIgnoreCase compares it: character by character in upper case.
    juce::String caseless (const juce::String& name)
    {
        return name.toUpperCase();
    }

    // The cleaned name, numbered past the names taken (given caseless); one look-up per number.
    juce::String uniqueAmong (const juce::String& name, const std::unordered_set<juce::String>& taken)
    {
        const auto base = cleanedName (name);

        if (taken.count (caseless (base)) == 0)
            return base;

        // A trailing number is dropped before counting, so copies don't pile up numbers: with
        // "Echo" and "Echo 2" taken, "Echo 2" becomes "Echo 3", not "Echo 2 2". Counting restarts
        // at 2, so a taken "Echo 7" becomes "Echo 2" if that is free.
        auto stem = base;
        const auto lastSpace = base.lastIndexOfChar (' ');

        if (lastSpace >= 0 && base.substring (lastSpace + 1).containsOnly ("0123456789"))
            stem = base.substring (0, lastSpace);

        // Ends because the set of taken names is finite. The number is added after the
        // 80-character cut, so a numbered name can be slightly longer than that.
        for (int n = 2;; ++n)
        {
            const auto candidate = stem + " " + juce::String (n);

            if (taken.count (caseless (candidate)) == 0)
                return candidate;
        }
    }

    struct PresetFile
    {
        juce::File file;
        juce::int64 size = 0;
        juce::int64 modified = 0; // whole seconds, in ms since the epoch
    };

    // The folder's "*.tonquill" files (the extension in any case; links followed), newest first,
    // then by name. A name that isn't strict UTF-8 is left out: the framework would read an
    // overlong "/" in it as a path separator, and give the file a wrong name and folder.
    std::vector<PresetFile> presetFiles (const juce::File& folder)
    {
        std::vector<PresetFile> files;
        auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

        if (dir == nullptr)
            return files;

        const auto extension = std::strlen (LibraryJson::presetExtension);

        while (const auto* entry = ::readdir (dir))
        {
            const auto length = std::strlen (entry->d_name);
            struct stat info;

            // The length test must come first: a name shorter than the extension would put the
            // compared pointer before the start of d_name. The stat call runs last, so only names
            // that passed the text tests cost one.
            if (length < extension || ::strcasecmp (entry->d_name + length - extension, LibraryJson::presetExtension) != 0
                || ! StrictUtf8::isValid (entry->d_name, length)
                || ::fstatat (::dirfd (dir), entry->d_name, &info, 0) != 0 || ! S_ISREG (info.st_mode))
                continue;

            files.push_back ({ folder.getChildFile (juce::String::fromUTF8 (entry->d_name, (int) length)),
                               (juce::int64) info.st_size, (juce::int64) info.st_mtime * 1000 });
        }

        ::closedir (dir);

        std::sort (files.begin(), files.end(), [] (const PresetFile& a, const PresetFile& b)
        {
            // Times are whole seconds, so ties are common after a bulk copy; the name then
            // decides, since readdir promises no order and the byte budget needs a stable one.
            if (a.modified != b.modified)
                return a.modified > b.modified;

            return a.file.getFileName() < b.file.getFileName();
        });

        return files;
    }

    juce::String presetDescription (const juce::String& category)
    {
        return category.isNotEmpty() ? "Your preset, made from a " + category + " preset." : juce::String ("Your preset.");
    }

    juce::StringArray readEffectNames()
    {
        juce::StringArray lines;
        lines.addLines (resourceText ("effect-names.txt"));
        // Trimming before removing empties also drops lines that held only spaces.
        lines.trim();
        lines.removeEmptyStrings();
        return lines;
    }

    // A missing or malformed catalogue gives an empty list rather than an error.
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
            // The prefix keeps factory ids apart from "user:" ids, and load strips it again to
            // find the source.
            info.id = "factory:" + entry.getProperty ("id", {}).toString();
            info.name = entry.getProperty ("name", {}).toString();
            info.category = entry.getProperty ("category", {}).toString();
            info.description = entry.getProperty ("description", {}).toString();
            info.request = entry.getProperty ("request", {}).toString();
            info.uses = LibraryJson::stringsOf (entry.getProperty ("uses", {}), PresetLibrary::maxUses);
            info.factory = true;
            factoryPresets.push_back (std::move (info));
        }

        // The stable sort keeps the catalogue's own order within a category. A category that isn't
        // in the list has index -1 and so sorts first.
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
    // Must be set before readPresetFolder runs, which appends factoryPresets to the list it
    // builds.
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

// The environment is consulted on every call, and the folder returned may not exist yet;
// presetFiles then finds nothing.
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
    // The only members the loop below uses.
    static const juce::StringArray listedMembers { "name", "category", "request", "uses" };
    std::vector<PresetInfo> user;
    juce::int64 budget = maxListedBytes;
    int notListed = 0;

    for (const auto& entry : presetFiles (userFolder()))
    {
        if (entry.size > LibraryJson::maxPresetFileBytes)
            continue; // not read, so not counted

        // Once one file doesn't fit, the older ones are left out too, however small, so that the
        // gap is at the old end of the list, as the notice says. With 100 KB left, a 150 KB file
        // and an older 2 KB one both go unlisted, and notListed becomes 2.
        if (entry.size > budget || notListed > 0)
        {
            ++notListed;
            continue;
        }

        // Charged before parsing, since a file that turns out not to be a preset has still cost
        // its reading time.
        budget -= entry.size;
        const auto content = LibraryJson::readObject (entry.file, LibraryJson::maxPresetFileBytes, &listedMembers);

        if (! LibraryJson::isObject (content))
            continue;

        PresetInfo info;
        info.id = "user:" + entry.file.getFileName();
        // The file name stands in only when the member is absent; a name that is present but empty
        // stays empty.
        info.name = content.hasProperty ("name") ? content["name"].toString() : entry.file.getFileNameWithoutExtension();
        info.category = content.getProperty ("category", {}).toString();
        info.description = presetDescription (info.category);
        info.request = content.getProperty ("request", {}).toString();
        info.uses = LibraryJson::stringsOf (content.getProperty ("uses", {}), maxUses);
        info.factory = false;
        info.file = entry.file;
        info.modified = entry.modified;
        user.push_back (std::move (info));
    }

    user.insert (user.end(), factoryPresets.begin(), factoryPresets.end());
    allPresets = std::move (user);
    rememberNames();

    // Speaks up only when the count has changed, so repeated refreshes don't repeat the message:
    // going from 0 to 3 sets it, 3 to 3 and 3 to 0 don't, 3 to 2 does. The shift turns bytes into
    // MB: 33554432 >> 20 is 32.
    if (notListed != presetsNotListed && notListed > 0)
    {
        const auto limit = ": your presets take more than " + juce::String (maxListedBytes >> 20) + " MB.";
        pendingNotice = notListed == 1 ? "Your oldest preset isn't listed" + limit
                                       : "Your " + juce::String (notListed) + " oldest presets aren't listed" + limit;
    }

    presetsNotListed = notListed;
}

// The set is built before the lock is taken, so newEffectName on another thread waits only for the
// move.
void PresetLibrary::rememberNames()
{
    std::unordered_set<juce::String> names;

    for (const auto& p : allPresets)
        names.insert (caseless (p.name));

    std::lock_guard<std::mutex> lock (namesLock);
    takenNames = std::move (names);
}

juce::String PresetLibrary::takeNotice()
{
    return std::exchange (pendingNotice, {});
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

    // The id "factory:abc" leads to the resource "abc.dsp".
    const auto source = resourceText (info.id.fromFirstOccurrenceOf ("factory:", false, false) + ".dsp");

    if (source.isEmpty())
        return {};

    // The returned var takes over ownership by reference count. Creating the object after the
    // empty-source return means that path has nothing to free.
    auto* object = new juce::DynamicObject();
    object->setProperty ("schemaVersion", 2);
    object->setProperty ("name", info.name);
    object->setProperty ("category", info.category);
    object->setProperty ("request", info.request);
    object->setProperty ("source", source);
    object->setProperty ("uses", info.uses);
    return object;
}

// Leaving out exceptId lets a preset keep its own name or change only its case. An empty exceptId
// leaves out none, as listed ids carry a prefix.
bool PresetLibrary::isTaken (const juce::String& name, const juce::String& exceptId) const
{
    for (const auto& p : allPresets)
        if (p.id != exceptId && p.name.equalsIgnoreCase (name))
            return true;

    return false;
}

// Factory names count as taken too. Renaming "Dust" to "dust" with its own id excepted gives
// "dust"; without the exception it would give "dust 2".
juce::String PresetLibrary::uniqueName (const juce::String& name, const juce::String& exceptId) const
{
    std::unordered_set<juce::String> taken;

    for (const auto& p : allPresets)
        if (p.id != exceptId)
            taken.insert (caseless (p.name));

    return uniqueAmong (name, taken);
}

juce::String PresetLibrary::cleanName (const juce::String& name)
{
    return cleanedName (name);
}

// The name isn't reserved: two calls can return the same one until a preset with that name is
// listed.
juce::String PresetLibrary::newEffectName() const
{
    juce::String picked ("New effect");

    if (! effectNames.isEmpty())
    {
        // The framework's shared generator is not safe across threads.
        static std::mutex randomLock;
        static juce::Random random;
        // Released at the end of this block, so randomLock and namesLock are never held together.
        std::lock_guard<std::mutex> lock (randomLock);
        picked = effectNames[random.nextInt (effectNames.size())];
    }

    std::lock_guard<std::mutex> lock (namesLock);
    return uniqueAmong (picked, takenNames);
}

