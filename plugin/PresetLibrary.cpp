#include "PresetLibrary.h"

#include "JsonText.h"
#include "PresetData.h"
#include "SafeFiles.h"
#include "UserFolders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace
{
    const char* const presetExtension = ".tonquill";

    // Far above any real preset (the source alone is limited to 64 KB), low
    // enough that a stray huge file cannot stall the listing.
    constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;
    constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;
    constexpr int maxFileNameAttempts = 10000;
    constexpr int settingsLockTimeoutMs = 2000;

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

    // The framework counts arrays as objects too.
    bool isJsonObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr;
    }

    juce::var readJsonObject (const juce::File& file, juce::int64 maxBytes)
    {
        juce::String text;

        if (! SafeFiles::readText (file, maxBytes, text))
            return {};

        auto parsed = JsonText::read (text);
        return isJsonObject (parsed) ? parsed : juce::var();
    }

    //==========================================================================
    // Objects and arrays have no text of their own (the framework would print an address).
    bool hasText (const juce::var& value)
    {
        return value.getDynamicObject() == nullptr && ! value.isArray();
    }

    juce::StringArray stringsOf (const juce::var& value, int maxCount = std::numeric_limits<int>::max())
    {
        juce::StringArray strings;

        if (auto* array = value.getArray())
        {
            for (const auto& element : *array)
            {
                if (strings.size() == maxCount)
                    break;

                if (hasText (element))
                    strings.add (element.toString());
            }
        }

        return strings;
    }

    // Takes over the favourites and look a settings object holds; what it lacks stays as it was.
    void takeShared (const juce::var& onDisk, juce::StringArray& favourites, juce::String& look)
    {
        if (onDisk.hasProperty ("favourites"))
            favourites = stringsOf (onDisk["favourites"]);

        if (onDisk.hasProperty ("look"))
            look = hasText (onDisk["look"]) ? onDisk["look"].toString() : juce::String ("disc");
    }

    int clampedInt (const juce::var& value)
    {
        const auto d = (double) value;

        if (std::isnan (d))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }

    juce::var drawingObject (const DrawingSettings& settings)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("resolution", (double) settings.resolution);
        object->setProperty ("fps", settings.fps);
        object->setProperty ("still", settings.still);
        return object;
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

    // Keeps the UTF-8 file name within the 255 bytes Linux allows; a trailing
    // " (n)" survives the cut.
    juce::String withinByteLimit (const juce::String& text, size_t maxBytes)
    {
        if (text.getNumBytesAsUTF8() <= maxBytes)
            return text;

        juce::String suffix;
        auto front = text;

        if (text.endsWithChar (')'))
        {
            const auto open = text.lastIndexOf (" (");

            if (open >= 0 && text.substring (open + 2, text.length() - 1).containsOnly ("0123456789"))
            {
                suffix = text.substring (open);
                front = text.substring (0, open);
            }
        }

        while (front.isNotEmpty() && front.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8() > maxBytes)
            front = front.dropLastCharacters (1);

        return front + suffix;
    }

    // The name without the characters a file name can't hold or hide behind;
    // empty when nothing is left.
    juce::String cleanedFileName (const juce::String& name)
    {
        auto text = name;

        for (auto c : juce::String ("/\\:*?\"<>|"))
            text = text.replaceCharacter (c, ' ');

        text = text.trim();

        while (text.startsWithChar ('.'))
            text = text.substring (1).trim();

        return text;
    }

    juce::String fileNameFor (const juce::String& name)
    {
        const auto text = cleanedFileName (name);
        return withinByteLimit (text.isEmpty() ? juce::String ("Untitled") : text.substring (0, 120), 240) + presetExtension;
    }

    juce::String numberedName (const juce::String& name, int n)
    {
        return n == 1 ? name : name + " (" + juce::String (n) + ")";
    }

    // Places the written text under the name's file name, or its first free " (n)" variant,
    // never over another file; reaching the preset's own file replaces it. Returns the file
    // it went to, or an empty File.
    juce::File placeUnderFreeName (SafeFiles::PendingFile& pending, const juce::File& folder, const juce::String& name,
                                   const juce::File& own = {})
    {
        // A name that cleans away entirely is numbered as "Untitled" is.
        const auto base = cleanedFileName (name).isEmpty() ? juce::String ("Untitled") : name;

        for (int n = 1; pending.wasWritten() && n <= maxFileNameAttempts; ++n)
        {
            const auto candidate = folder.getChildFile (fileNameFor (numberedName (base, n)));

            if (candidate == own)
                return pending.replace (own) ? own : juce::File();

            const auto placement = pending.placeAsNew (candidate);

            if (placement == SafeFiles::Placement::failed)
                return {};

            if (placement == SafeFiles::Placement::placed)
                return candidate;
        }

        return {};
    }

    juce::String presetDescription (const juce::String& category)
    {
        return category.isNotEmpty() ? "Your preset, made from a " + category + " preset." : juce::String ("Your preset.");
    }

    juce::File settingsFile()
    {
        return PresetLibrary::settingsFolder().getChildFile ("settings.json");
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
            info.uses = stringsOf (entry.getProperty ("uses", {}), PresetLibrary::maxUses);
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
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + presetExtension, juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto content = readJsonObject (file, maxPresetFileBytes);

            if (! isJsonObject (content))
                continue;

            PresetInfo info;
            info.id = "user:" + file.getFileName();
            info.name = content.hasProperty ("name") ? content["name"].toString() : file.getFileNameWithoutExtension();
            info.category = content.getProperty ("category", {}).toString();
            info.description = presetDescription (info.category);
            info.request = content.getProperty ("request", {}).toString();
            info.uses = stringsOf (content.getProperty ("uses", {}), maxUses);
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
        return readJsonObject (info.file, maxPresetFileBytes);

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

juce::String PresetLibrary::save (juce::var preset, const juce::String& name, juce::String& error)
{
    refresh();
    const auto finalName = uniqueName (name, {});
    const auto folder = userFolder();

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        error = "Tonquill couldn't make its presets folder in Documents.";
        return {};
    }

    // The caller's object stays as it was.
    auto object = preset.clone();

    if (auto* properties = object.getDynamicObject())
    {
        properties->setProperty ("name", finalName);
        SafeFiles::PendingFile pending (folder, JsonText::write (object));
        const auto target = placeUnderFreeName (pending, folder, finalName);

        if (target != juce::File())
        {
            refresh();
            return "user:" + target.getFileName();
        }
    }

    error = "The preset couldn't be written to the presets folder.";
    return {};
}

bool PresetLibrary::rename (const juce::String& id, const juce::String& newName, juce::String& finalName, juce::String& error)
{
    juce::String newId;
    return rename (id, newName, finalName, newId, error);
}

bool PresetLibrary::rename (const juce::String& id, const juce::String& newName, juce::String& finalName,
                            juce::String& renamedId, juce::String& error)
{
    refresh();
    const auto* entry = find (id);

    if (entry == nullptr || entry->factory)
    {
        error = "Only your own presets can be renamed.";
        return false;
    }

    const auto current = entry->file;
    auto object = readJsonObject (current, maxPresetFileBytes);

    if (! isJsonObject (object))
    {
        error = "That preset file is damaged.";
        return false;
    }

    const auto name = uniqueName (newName, id);
    object.getDynamicObject()->setProperty ("name", name);

    // The new text goes into place in one step: over the preset's own file, or
    // as a new file that replaces nothing, after which the old one goes.
    const auto folder = current.getParentDirectory();
    SafeFiles::PendingFile pending (folder, JsonText::write (object));
    pending.copyModeFrom (current);
    auto target = placeUnderFreeName (pending, folder, name, current);

    if (target != juce::File() && target != current && ::unlink (current.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (target.getFullPathName().toRawUTF8());
        target = juce::File();
    }

    if (target == juce::File())
    {
        error = "The preset couldn't be renamed.";
        return false;
    }

    const auto newId = "user:" + target.getFileName();
    refresh();

    if (newId != id)
    {
        updateSettings ([&] (Settings& s)
        {
            if (! s.favourites.contains (id))
                return false;

            s.favourites.removeString (id);
            s.favourites.addIfNotAlreadyThere (newId);
            return true;
        });
    }

    finalName = name;
    renamedId = newId;
    return true;
}

bool PresetLibrary::removesToTrash()
{
    return UserFolders::folderFromEnvironment ("TONQUILL_PRESET_DIR") == juce::File();
}

bool PresetLibrary::remove (const juce::String& id, juce::String& error)
{
    bool movedToTrash = false;
    return remove (id, error, movedToTrash);
}

bool PresetLibrary::remove (const juce::String& id, juce::String& error, bool& movedToTrash)
{
    const auto* entry = find (id);

    if (entry == nullptr || entry->factory)
    {
        error = "Only your own presets can be deleted.";
        return false;
    }

    const auto file = entry->file;
    const bool trash = removesToTrash();
    const bool wasGone = ! file.existsAsFile() && ! file.isSymbolicLink();
    bool gone = wasGone;

    if (! gone)
        gone = trash ? UserFolders::moveToTrash (file) : ::unlink (file.getFullPathName().toRawUTF8()) == 0;

    if (! gone)
    {
        error = trash ? "The preset couldn't be moved to the Trash." : "The preset couldn't be deleted.";
        return false;
    }

    movedToTrash = trash && ! wasGone;

    updateSettings ([&] (Settings& s)
    {
        const auto before = s.favourites.size();
        s.favourites.removeString (id);
        return s.favourites.size() != before;
    });
    refresh();
    return true;
}

//==============================================================================
void PresetLibrary::setFavourite (const juce::String& id, bool on)
{
    updateSettings ([&] (Settings& s)
    {
        if (on)
            return s.favourites.addIfNotAlreadyThere (id);

        const auto before = s.favourites.size();
        s.favourites.removeString (id);
        return s.favourites.size() != before;
    });
}

void PresetLibrary::setLook (const juce::String& id)
{
    updateSettings ([&] (Settings& s)
    {
        s.look = id;
        return true;
    });
}

void PresetLibrary::setDrawing (DrawingSettings settings)
{
    setCurrentDrawing (settings);

    updateSettings ([] (Settings& s)
    {
        s.drawing = drawingObject (currentDrawing());
        return true;
    });
}

int PresetLibrary::howItWorksShown() const
{
    const auto onDisk = readJsonObject (settingsFile(), maxSettingsFileBytes);
    return juce::jmax (howItWorksCount, clampedInt (onDisk.getProperty ("howItWorksShown", 0)));
}

void PresetLibrary::markHowItWorksShown()
{
    updateSettings ([this] (Settings& s)
    {
        const auto shown = juce::jmax (s.howItWorksShown, howItWorksCount);
        s.howItWorksShown = shown < std::numeric_limits<int>::max() ? shown + 1 : shown;
        return true;
    });
}

bool PresetLibrary::saveSettings()
{
    return updateSettings ([] (Settings&) { return true; });
}

void PresetLibrary::loadSettings()
{
    const auto onDisk = readJsonObject (settingsFile(), maxSettingsFileBytes);

    if (! isJsonObject (onDisk))
        return;

    takeShared (onDisk, favourites, look);
    howItWorksCount = clampedInt (onDisk.getProperty ("howItWorksShown", 0));

    const auto drawing = onDisk["drawing"];

    if (isJsonObject (drawing))
    {
        DrawingSettings settings;
        const auto resolution = (double) drawing.getProperty ("resolution", 0.5);
        settings.resolution = std::isnan (resolution) ? 0.0f : (float) juce::jlimit (-10.0, 10.0, resolution);
        settings.fps = clampedInt (drawing.getProperty ("fps", 30));
        settings.still = (bool) drawing.getProperty ("still", false);
        setCurrentDrawing (settings);
    }
}

void PresetLibrary::rereadSharedSettings()
{
    takeShared (readJsonObject (settingsFile(), maxSettingsFileBytes), favourites, look);
}

bool PresetLibrary::updateSettings (const std::function<bool (Settings&)>& change)
{
    const auto folder = settingsFolder();
    folder.createDirectory();

    // Other plug-in instances, in this process or another, share the file.
    SafeFiles::FileLock lock (folder.getChildFile (".settings.lock"), settingsLockTimeoutMs);

    // A linked settings file is written through to the file the link names.
    const auto file = SafeFiles::linkTarget (settingsFile());

    if (file == juce::File())
        return false;

    Settings settings { favourites, look, howItWorksCount, {} };
    const auto onDisk = readJsonObject (file, maxSettingsFileBytes);

    if (isJsonObject (onDisk))
    {
        takeShared (onDisk, settings.favourites, settings.look);
        settings.howItWorksShown = juce::jmax (howItWorksCount, clampedInt (onDisk.getProperty ("howItWorksShown", 0)));

        if (isJsonObject (onDisk["drawing"]))
            settings.drawing = onDisk["drawing"].clone();
    }

    const bool changed = change (settings);

    settings.howItWorksShown = juce::jmax (settings.howItWorksShown, howItWorksCount);

    if (! isJsonObject (settings.drawing))
        settings.drawing = drawingObject (currentDrawing());

    favourites = settings.favourites;
    look = settings.look;
    howItWorksCount = settings.howItWorksShown;

    if (isJsonObject (onDisk) && ! changed)
        return true;

    auto* object = new juce::DynamicObject();
    object->setProperty ("favourites", settings.favourites);
    object->setProperty ("look", settings.look);
    object->setProperty ("howItWorksShown", settings.howItWorksShown);
    object->setProperty ("drawing", settings.drawing);

    // A file that can't be read is kept beside the new one, not overwritten.
    if (! isJsonObject (onDisk) && file.existsAsFile() && ! SafeFiles::moveAside (file, ".unreadable"))
        return false;

    return SafeFiles::replaceWithText (file, JsonText::write (juce::var (object)));
}
