/*
 * Reads and writes one settings.json that several plug-in instances share. The setters pass a
 * callback to updateSettings, which reads the file, lets the callback change a merged copy, copies
 * the result to the members and then writes it out. Starting from the file keeps a favourite added
 * by another instance when this one changes, say, the look. Loading and rereading go the other way
 * and copy values from the file into the members.
 */
#include "PresetLibrary.h"

#include "LibraryJson.h"
#include "SafeFiles.h"

#include <cmath>
#include <limits>

// Favourites, look, drawing settings and the guide counter in settings.json.

namespace
{
    constexpr int settingsLockTimeoutMs = 2000;

    // Takes over the favourites and look a settings object holds; what it lacks stays as it was.
    void takeShared (const juce::var& onDisk, juce::StringArray& favourites, juce::String& look)
    {
        if (onDisk.hasProperty ("favourites"))
            favourites = LibraryJson::stringsOf (onDisk["favourites"]);

        // A look that is present but has no text becomes "disc", while a missing one leaves the
        // current look alone.
        if (onDisk.hasProperty ("look"))
            look = LibraryJson::hasText (onDisk["look"]) ? onDisk["look"].toString() : juce::String ("disc");
    }

    // Casting NaN or a double outside the int range is undefined in C++, so both are dealt with
    // before the cast: NaN gives 0 and 3e9 gives 2147483647.
    int clampedInt (const juce::var& value)
    {
        const auto d = (double) value;

        if (std::isnan (d))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }

    juce::var drawingObject (const DrawingSettings& settings)
    {
        // The object is reference counted and the returned var takes hold of it, so nobody deletes
        // it by hand.
        auto* object = new juce::DynamicObject();
        object->setProperty ("resolution", (double) settings.resolution);
        object->setProperty ("fps", settings.fps);
        object->setProperty ("still", settings.still);
        return object;
    }

    juce::File settingsFile()
    {
        return PresetLibrary::settingsFolder().getChildFile ("settings.json");
    }
}

//==============================================================================
void PresetLibrary::setFavourite (const juce::String& id, bool on)
{
    updateSettings ([&] (Settings& s)
    {
        // Both branches report whether the list really changed, so updateSettings can skip the
        // write when the id was already in the wanted state.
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
    // Must come before the update, because the callback reads the settings back through
    // currentDrawing().
    setCurrentDrawing (settings);

    updateSettings ([] (Settings& s)
    {
        s.drawing = drawingObject (currentDrawing());
        return true;
    });
}

// Takes the larger of this instance's count and the one on disk, so 2 here and 5 in the file give
// 5. Without a readable file the member's count stands.
int PresetLibrary::howItWorksShown() const
{
    const auto onDisk = LibraryJson::readObject (settingsFile(), LibraryJson::maxSettingsFileBytes);
    return juce::jmax (howItWorksCount, clampedInt (onDisk.getProperty ("howItWorksShown", 0)));
}

void PresetLibrary::markHowItWorksShown()
{
    updateSettings ([this] (Settings& s)
    {
        const auto shown = juce::jmax (s.howItWorksShown, howItWorksCount);
        // Stays put at the largest int, since adding one would overflow.
        s.howItWorksShown = shown < std::numeric_limits<int>::max() ? shown + 1 : shown;
        return true;
    });
}

bool PresetLibrary::saveSettings()
{
    // Claims a change so that the file is written even when nothing differs. Favourites and look
    // found on disk still win over the members.
    return updateSettings ([] (Settings&) { return true; });
}

void PresetLibrary::loadSettings()
{
    const auto onDisk = LibraryJson::readObject (settingsFile(), LibraryJson::maxSettingsFileBytes);

    if (! LibraryJson::isObject (onDisk))
        return;

    takeShared (onDisk, favourites, look);
    howItWorksCount = clampedInt (onDisk.getProperty ("howItWorksShown", 0));

    const auto drawing = onDisk["drawing"];

    if (LibraryJson::isObject (drawing))
    {
        DrawingSettings settings;
        const auto resolution = (double) drawing.getProperty ("resolution", 0.5);
        // NaN would slip through jlimit, as its comparisons are false for it, so it is caught
        // first. Other values are limited before narrowing to float: 25 becomes 10.
        settings.resolution = std::isnan (resolution) ? 0.0f : (float) juce::jlimit (-10.0, 10.0, resolution);
        settings.fps = clampedInt (drawing.getProperty ("fps", 30));
        settings.still = (bool) drawing.getProperty ("still", false);
        setCurrentDrawing (settings);
    }
}

// Leaves the drawing settings and the guide counter alone.
void PresetLibrary::rereadSharedSettings()
{
    takeShared (LibraryJson::readObject (settingsFile(), LibraryJson::maxSettingsFileBytes), favourites, look);
}

// Returns true when the file is up to date or was written. The callback's result says whether it
// changed the copy it was given.
bool PresetLibrary::updateSettings (const std::function<bool (Settings&)>& change)
{
    const auto folder = settingsFolder();
    folder.createDirectory();

    // Other plug-in instances, in this process or another, share the file.
    SafeFiles::FileLock lock (folder.getChildFile (".settings.lock"), settingsLockTimeoutMs);

    // A linked settings file is written through to the file the link names.
    const auto file = SafeFiles::linkTarget (settingsFile());

    // The members fill in what the file lacks. The drawing starts empty so that its absence can be
    // noticed after the callback has run.
    Settings settings { favourites, look, howItWorksCount, {} };
    const auto onDisk = file != juce::File() ? LibraryJson::readObject (file, LibraryJson::maxSettingsFileBytes) : juce::var();

    if (LibraryJson::isObject (onDisk))
    {
        takeShared (onDisk, settings.favourites, settings.look);
        settings.howItWorksShown = juce::jmax (howItWorksCount, clampedInt (onDisk.getProperty ("howItWorksShown", 0)));

        if (LibraryJson::isObject (onDisk["drawing"]))
            settings.drawing = onDisk["drawing"].clone();
    }

    const bool changed = change (settings);

    settings.howItWorksShown = juce::jmax (settings.howItWorksShown, howItWorksCount);

    if (! LibraryJson::isObject (settings.drawing))
        settings.drawing = drawingObject (currentDrawing());

    // The members are set before the write, so the change holds in this instance even if saving
    // fails.
    favourites = settings.favourites;
    look = settings.look;
    howItWorksCount = settings.howItWorksShown;

    // With no readable object on disk the write goes ahead even without a change, which creates
    // the file on first use.
    if (LibraryJson::isObject (onDisk) && ! changed)
        return true;

    // A chain of links that loops names no file.
    if (file == juce::File())
        return settingsWritten (false);

    // The file is rewritten from this object alone, so a new setting has to be added here as well
    // as to the reading code above.
    auto* object = new juce::DynamicObject();
    object->setProperty ("favourites", settings.favourites);
    object->setProperty ("look", settings.look);
    object->setProperty ("howItWorksShown", settings.howItWorksShown);
    object->setProperty ("drawing", settings.drawing);

    // A file that can't be read is kept beside the new one, not overwritten.
    const auto text = LibraryJson::readableText (juce::var (object), LibraryJson::maxSettingsFileBytes);
    // The order matters: the old file is moved aside only once the new text is ready, and the new
    // file is written only if that move worked.
    const bool written = text.has_value()
                         && (LibraryJson::isObject (onDisk) || ! file.existsAsFile() || SafeFiles::moveAside (file, ".unreadable"))
                         && SafeFiles::replaceWithText (file, *text);
    return settingsWritten (written);
}

// If writes fail, fail, succeed and fail, the notice is set on the first and the fourth.
bool PresetLibrary::settingsWritten (bool written)
{
    // Said once, until a write works again.
    if (! written && ! settingsUnwritten)
        pendingNotice = "Your settings couldn't be saved, so this change lasts only until Tonquill closes.";

    settingsUnwritten = ! written;
    return written;
}
