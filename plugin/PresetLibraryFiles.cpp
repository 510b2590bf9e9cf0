#include "PresetLibrary.h"

#include "LibraryJson.h"
#include "SafeFiles.h"
#include "UserFolders.h"

#include <unistd.h>

// Saving, renaming and deleting user preset files.

namespace
{
    constexpr int maxFileNameAttempts = 10000;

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
        return withinByteLimit (text.isEmpty() ? juce::String ("Untitled") : text.substring (0, 120), 240) + LibraryJson::presetExtension;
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
}

//==============================================================================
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
        const auto text = LibraryJson::readableText (object, LibraryJson::maxPresetFileBytes);

        if (! text.has_value())
        {
            error = "The preset is too large to save.";
            return {};
        }

        SafeFiles::PendingFile pending (folder, *text);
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
    auto object = LibraryJson::readObject (current, LibraryJson::maxPresetFileBytes);

    if (! LibraryJson::isObject (object))
    {
        error = "That preset file is damaged.";
        return false;
    }

    const auto name = uniqueName (newName, id);
    object.getDynamicObject()->setProperty ("name", name);

    // Written in the usual layout, a preset can grow past what a file may hold: it stays as it is.
    const auto text = LibraryJson::readableText (object, LibraryJson::maxPresetFileBytes);

    if (! text.has_value())
    {
        error = "The preset is too large to rename.";
        return false;
    }

    // The new text goes into place in one step: over the preset's own file, or
    // as a new file that replaces nothing, after which the old one goes.
    const auto folder = current.getParentDirectory();
    SafeFiles::PendingFile pending (folder, *text);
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

