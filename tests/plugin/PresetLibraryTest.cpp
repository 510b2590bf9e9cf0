/*
 * Exercises the preset library on real files: listing, loading, saving, renaming and deleting
 * presets, and keeping settings. A typical test writes files or points environment variables at
 * scratch folders, builds a PresetLibrary, acts on it, and compares its lists with what is on
 * disk. Ids tie the parts together: "factory:" with a catalogue key, or "user:" with a file name.
 * Renaming a file therefore changes its id, and favourites, which store ids, have to follow.
 * Settings are shared between library instances through one file, so several tests change that
 * file behind an instance's back.
 */
#include "PresetLibraryTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace librarytest;

TEST_F (PresetLibraryTest, FactoryCatalogueAndEffectNames)
{
    PresetLibrary library;

    ASSERT_EQ (library.factoryPresets.size(), 49u);
    EXPECT_EQ (library.factoryPresets.front().id, "factory:small_room");
    EXPECT_EQ (library.factoryPresets[6].id, "factory:tape_echo");
    EXPECT_EQ (library.factoryPresets.back().id, "factory:alien_choir");

    // No user folder yet: the list is the catalogue alone, in category order.
    ASSERT_EQ (library.allPresets.size(), 49u);
    // Starting at 0 also catches an unknown category: indexOf gives -1 for it, which fails the
    // first comparison.
    int lastCategory = 0;
    juce::StringArray ids;

    for (const auto& p : library.allPresets)
    {
        const auto category = PresetLibrary::categories().indexOf (p.category);
        EXPECT_GE (category, lastCategory) << p.id;
        lastCategory = category;
        EXPECT_TRUE (p.factory);
        EXPECT_TRUE (p.name.isNotEmpty() && p.description.isNotEmpty() && p.request.isNotEmpty()) << p.id;
        EXPECT_TRUE (p.uses.size() >= 1 && p.uses.size() <= 3) << p.id;

        for (const auto& use : p.uses)
            EXPECT_TRUE (PresetLibrary::uses().contains (use)) << p.id;

        // A factory preset has no file behind it, so its file is empty and its modification time
        // is 0.
        EXPECT_EQ (p.file, juce::File());
        EXPECT_EQ (p.modified, 0);
        // Repeated ids are dropped here, so the count of 49 after the loop proves that they are
        // all different.
        ids.addIfNotAlreadyThere (p.id);
    }

    EXPECT_EQ (ids.size(), 49);
    EXPECT_EQ (PresetLibrary::categories().joinIntoString (","), "Space,Echo,Movement,Drive,Lo-fi,Rhythm,Dynamics,Weird");
    EXPECT_EQ (PresetLibrary::uses().joinIntoString (","), "Drums,Vocals,Bass,Synths,Guitar,Mix bus");

    ASSERT_EQ (library.effectNames.size(), 1000);
    EXPECT_EQ (library.effectNames[0], "Liquid Boulevard");
    EXPECT_EQ (library.effectNames[999], "Summer Tide");

    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE (library.effectNames.contains (library.newEffectName()));
}

TEST_F (PresetLibraryTest, LoadsFactoryPresetsAsPresetObjects)
{
    PresetLibrary library;
    const auto* room = library.find ("factory:small_room");
    ASSERT_NE (room, nullptr);

    const auto preset = library.load (*room);
    // The comparison depends on order, so this fixes the sequence of the keys as well as their
    // presence.
    EXPECT_EQ (keysOf (preset), juce::StringArray ({ "schemaVersion", "name", "category", "request", "source", "uses" }));
    EXPECT_EQ ((int) preset["schemaVersion"], 2);
    EXPECT_EQ (preset["name"].toString(), "Small Room");
    EXPECT_EQ (preset["category"].toString(), "Space");
    EXPECT_EQ (preset["request"].toString(), "put my drums in a small wooden room, short and natural");
    EXPECT_TRUE (preset["source"].toString().startsWith ("// A tight, natural room"));
    EXPECT_EQ (preset["uses"].size(), 2);

    // No catalogue entry is left without its source.
    for (const auto& p : library.factoryPresets)
        EXPECT_TRUE (library.load (p)["source"].toString().startsWith ("// ")) << p.id;

    // An entry made by hand, not taken from the library's list: an unknown factory id must load as
    // void.
    PresetInfo missing;
    missing.id = "factory:no_such_effect";
    missing.factory = true;
    EXPECT_TRUE (library.load (missing).isVoid());
    // Ids are matched with case, unlike names, which collide whatever their case.
    EXPECT_EQ (library.find ("factory:Small_Room"), nullptr);
}

TEST_F (PresetLibraryTest, UniqueNamesCollapseSpacesAndNumberCollisions)
{
    // The file names differ from the names inside, so a collision found below can only come from
    // the "name" member.
    writeFile ("a.tonquill", "{\"name\": \"warm tape 2\"}");
    writeFile ("b.tonquill", "{\"name\": \"room 12\"}");
    PresetLibrary library;

    // A taken name loses its trailing number and counting starts again at 2, so "Room 12" gives
    // "Room 2" and not "Room 13". "Warm Tape" gets 3, because the factory has the plain name and
    // a.tonquill holds 2. A free name keeps its number, as "Slapback 7" does. The second column is
    // the id of a preset whose own name doesn't count as taken.
    const struct { const char* name; const char* except; juce::String expected; } cases[] = {
        { "  Warm   Tape \t\n", "", "Warm Tape 3" },   // "Warm Tape" is a factory preset
        { "Tape Echo", "", "Tape Echo 2" },
        { "Tape Echo", "factory:tape_echo", "Tape Echo" },
        { "Room 12", "", "Room 2" },
        { "ROOM 12", "user:b.tonquill", "ROOM 12" },
        { "", "", "Untitled" },
        { " \t\r\n ", "", "Untitled" },
        { "Something New", "", "Something New" },
        { "Slapback ", "", "Slapback 2" },
        { "Slapback 7", "", "Slapback 7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (library.uniqueName (c.name, c.except), c.expected) << c.name;

    // Names are cut to 80 characters.
    EXPECT_EQ (library.uniqueName (juce::String::repeatedString ("a", 100), {}), juce::String::repeatedString ("a", 80));

    EXPECT_TRUE (library.isTaken ("WARM TAPE", {}));
    EXPECT_FALSE (library.isTaken ("Warm Tape", "factory:warm_tape"));
    // isTaken compares the name as given apart from case. Collapsing spaces is left to uniqueName,
    // so callers with raw input should go through that first.
    EXPECT_FALSE (library.isTaken ("Warm  Tape", {}));
}

TEST_F (PresetLibraryTest, SaveWritesANewFileUnderAUniqueName)
{
    PresetLibrary library;
    // The folder must not exist yet, so that the save below has to create it.
    ASSERT_FALSE (presetFolder().exists());

    const auto preset = presetObject ("Mine");
    juce::String error;
    const auto id = library.save (preset, "Tape Echo", error);

    // The name comes from the second argument, not from the object's own "name", and is numbered
    // because the factory already has "Tape Echo".
    EXPECT_EQ (id, "user:Tape Echo 2.tonquill");
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (preset["name"].toString(), "Mine"); // the caller's object is untouched

    const auto file = presetFolder().getChildFile ("Tape Echo 2.tonquill");
    ASSERT_TRUE (file.existsAsFile());
    expectFileFormat (file);

    const auto* info = library.find (id);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->name, "Tape Echo 2");
    EXPECT_EQ (info->category, "Echo");
    EXPECT_EQ (info->description, "Your preset, made from a Echo preset.");
    EXPECT_EQ (info->uses, juce::StringArray ({ "Vocals", "Guitar" }));
    EXPECT_EQ (info->file, file);
    EXPECT_FALSE (info->factory);

    // The stored object keeps its keys in order, with the final name.
    const auto stored = library.load (*info);
    EXPECT_EQ (keysOf (stored), keysOf (preset));
    EXPECT_EQ (stored["name"].toString(), "Tape Echo 2");

    // The values are narrowed back to float before comparing, since the expected ones are computed
    // as floats and their decimal form on disk need not match to double precision.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ ((float) (double) stored["knobs"][i], 0.123456f * (float) i);

    // The factory preset and the file saved above hold the plain name and number 2, whatever the
    // case, so this becomes 3 and keeps the capitals it was given.
    EXPECT_EQ (library.save (preset, "tape echo", error), "user:tape echo 3.tonquill");
}

TEST_F (PresetLibraryTest, FileNamesAreCleanedAndNeverReplaceOtherFiles)
{
    writeFile ("a b.tonquill", "{\"name\": \"Something Else\"}");
    PresetLibrary library;
    juce::String error;

    // The cases run in order and each save takes a file name that later ones meet. Names made of
    // dots and spaces leave nothing usable and fall back to "Untitled", so the second of them gets
    // "(2)". Forbidden characters become spaces, so "a/b" wants "a b.tonquill", which exists
    // already. The "(2)" belongs to the file name alone, while a number without brackets belongs
    // to the preset's name.
    const struct { juce::String name; juce::String expectedId; } cases[] = {
        { "..Word", "user:Word.tonquill" },
        { ". . .", "user:Untitled.tonquill" },
        { ".", "user:Untitled (2).tonquill" },
        { "a/b", "user:a b (2).tonquill" },
        { "x/y\\z:1*2?3\"4<5>6|7", "user:x y z 1 2 3 4 5 6 7.tonquill" },
        { "Word", "user:Word (2).tonquill" }, // "..Word" holds the file name, not the name
    };

    for (const auto& c : cases)
        EXPECT_EQ (library.save (presetObject ("n"), c.name, error), c.expectedId) << c.name;

    // The file that was there first still holds its own content, so the collision was avoided and
    // not overwritten.
    EXPECT_EQ (juce::JSON::parse (presetFolder().getChildFile ("a b.tonquill")).getProperty ("name", {}).toString(), "Something Else");

    // 80 four-byte characters would exceed the 255 bytes a file name may have.
    const auto wide = juce::String::repeatedString (juce::String::fromUTF8 ("\xf0\x9f\x98\x80"), 80);
    // The characters alone take 80 x 4 = 320 bytes, so the file name has to be cut, with room left
    // for the extension.
    const auto first = library.save (presetObject ("n"), wide, error);
    const auto second = library.save (presetObject ("n"), wide, error);
    ASSERT_TRUE (first.isNotEmpty() && second.isNotEmpty()) << error;
    // Both names begin with the same 80 characters, so the shortened file names must still be told
    // apart.
    EXPECT_NE (first, second);
    EXPECT_LE (first.fromFirstOccurrenceOf ("user:", false, false).getNumBytesAsUTF8(), 255u);
    // Only the file name is shortened. The name stored inside is whole, and its number is added
    // after the 80-character cut.
    EXPECT_EQ (library.find (second)->name, wide + " 2");

    // Nothing but the presets: no temporary files left behind.
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findFilesAndDirectories))
        EXPECT_TRUE (entry.getFile().getFileName().endsWith (".tonquill")) << entry.getFile().getFileName();
}

TEST_F (PresetLibraryTest, SaveFailuresAreReported)
{
    // A regular file where a folder is needed makes creating anything below it fail, whatever the
    // user's rights.
    const auto blocker = scratch / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    juce::String error;

    env.set ("TONQUILL_PRESET_DIR", blocker.getChildFile ("Presets").getFullPathName());
    {
        PresetLibrary library;
        EXPECT_TRUE (library.save (presetObject ("a"), "A", error).isEmpty());
        EXPECT_EQ (error, "Tonquill couldn't make its presets folder in Documents.");
    }

    // A folder nobody can create files in, not even root.
    env.set ("TONQUILL_PRESET_DIR", "/proc/self");
    {
        PresetLibrary library;
        // The message from the block before is cleared, so the check below can't pass on a
        // leftover.
        error.clear();
        EXPECT_TRUE (library.save (presetObject ("a"), "A", error).isEmpty());
        EXPECT_EQ (error, "The preset couldn't be written to the presets folder.");
    }

    env.set ("TONQUILL_PRESET_DIR", presetFolder().getFullPathName());
    {
        PresetLibrary library;
        error.clear();
        // A void var isn't a preset object, so the save fails although the folder is usable, and
        // leaves no file.
        EXPECT_TRUE (library.save (juce::var(), "A", error).isEmpty());
        EXPECT_EQ (error, "The preset couldn't be written to the presets folder.");
        EXPECT_FALSE (presetFolder().getChildFile ("A.tonquill").exists());
    }
}

TEST_F (PresetLibraryTest, ListingSkipsBadFilesAndPutsNewestFirst)
{
    // One reading of the clock serves all the files, and their times lie an hour apart, so the
    // expected order doesn't depend on how fast they are written: new, hidden, old, future.
    const auto now = juce::Time::getCurrentTime();
    writeFile ("old.tonquill", "{\"name\": \"Old\", \"category\": \"Drive\", \"uses\": \"Bass\"}")
        .setLastModificationTime (now - juce::RelativeTime::hours (2));
    writeFile ("new.tonquill", "{\"name\": \"New\", \"uses\": [\"Bass\", 3]}")
        .setLastModificationTime (now);
    writeFile (".hidden.tonquill", "{\"request\": \"r\"}")
        .setLastModificationTime (now - juce::RelativeTime::hours (1));
    writeFile ("future.tonquill", "{\"schemaVersion\": 7, \"name\": \"Future\"}")
        .setLastModificationTime (now - juce::RelativeTime::hours (3));

    // From here on nothing may be listed. Each entry is unfit in its own way: cut short, wrong
    // root, NaN, too deep, too large, wrong extension, a folder, bytes that aren't UTF-8, a pipe
    // and a link to nothing.
    writeFile ("truncated.tonquill", "{\"name\": \"Cut");
    writeFile ("array.tonquill", "[{\"name\": \"Array\"}]");
    writeFile ("nan.tonquill", "{\"name\": \"NaN\", \"knobs\": [NaN, 0, 0, 0, 0, 0, 0, 0]}");
    writeFile ("deep.tonquill", "{\"name\": \"Deep\", \"x\": " + juce::String::repeatedString ("[", 200000) + "}");
    // The text is well formed, so its size is the only thing that keeps it out.
    writeFile ("huge.tonquill", "{\"name\": \"Huge\", \"x\": \"" + juce::String::repeatedString ("x", 5 * 1024 * 1024) + "\"}");
    writeFile ("notes.json", "{\"name\": \"Wrong extension\"}");
    ASSERT_TRUE (presetFolder().getChildFile ("folder.tonquill").createDirectory());
    // The length is 16 because the lone E9 is a single byte. It is "é" in Latin-1 but an
    // unfinished sequence in UTF-8.
    ASSERT_TRUE (presetFolder().getChildFile ("latin1.tonquill").replaceWithData ("{\"name\": \"caf\xe9\"}", 16));
    // Opening a pipe for reading normally blocks until something opens it for writing, so listing
    // must get past this one without waiting.
    ASSERT_EQ (::mkfifo (presetFolder().getChildFile ("pipe.tonquill").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("missing.tonquill", presetFolder().getChildFile ("dangling.tonquill").getFullPathName().toRawUTF8()), 0);

    PresetLibrary library;
    EXPECT_EQ (userIds (library), juce::StringArray ({ "user:new.tonquill", "user:.hidden.tonquill", "user:old.tonquill", "user:future.tonquill" }));
    // Four user presets and 49 factory ones. User presets come first, so index 4 below is the
    // start of the catalogue.
    EXPECT_EQ (library.allPresets.size(), 53u);
    EXPECT_EQ (library.allPresets[4].id, "factory:small_room");

    const auto& hidden = *library.find ("user:.hidden.tonquill");
    EXPECT_EQ (hidden.name, ".hidden"); // no name: the file name without its extension
    EXPECT_EQ (hidden.description, "Your preset.");
    EXPECT_EQ (hidden.request, "r");

    EXPECT_EQ (library.find ("user:old.tonquill")->description, "Your preset, made from a Drive preset.");
    // "uses" must be an array: the plain string "Bass" reads as no uses at all, not as one.
    EXPECT_TRUE (library.find ("user:old.tonquill")->uses.isEmpty());
    // A number among the uses is turned into text and kept, though "3" isn't one of the known
    // uses.
    EXPECT_EQ (library.find ("user:new.tonquill")->uses, juce::StringArray ({ "Bass", "3" }));

    // A newer format is listed; loading it is refused where the object is read.
    EXPECT_EQ ((int) library.load (*library.find ("user:future.tonquill"))["schemaVersion"], 7);

    // A listed file that disappears loads as nothing.
    const auto old = *library.find ("user:old.tonquill");
    ASSERT_TRUE (old.file.deleteFile());
    EXPECT_TRUE (library.load (old).isVoid());
}

TEST_F (PresetLibraryTest, CraftedFilesAreSkippedAndOddWellFormedOnesListed)
{
    const auto deep = juce::String::repeatedString ("[", 50000) + juce::String::repeatedString ("]", 50000);
    // The single-quoted string holds one double quote. A depth check that knew only double quotes
    // would think a string begins there and skip the brackets.
    writeFile ("hidden-by-quote.tonquill", "{\"name\": \"Q\", \"x\": ['\"', " + deep + "]}");
    // Here an escaped single quote does the hiding: a check that ignored the backslash would lose
    // track of where the string ends.
    writeFile ("hidden-by-escape.tonquill", "{\"name\": \"E\", \"x\": '\\'', \"y\": " + deep + "}");
    writeFile ("deep-objects.tonquill", "{\"name\": \"O\", \"x\": " + juce::String::repeatedString ("{\"a\": ", 50000) + "}");

    juce::StringArray members;
    for (int i = 0; i < 100000; ++i)
        members.add ("\"k" + juce::String (i) + "\": 0");
    // Flat and well formed, so this file is refused for its number of members alone: 100000 and
    // the name.
    writeFile ("many-members.tonquill", "{\"name\": \"M\", " + members.joinIntoString (", ") + "}");

    // Everything odd here is accepted: single-quoted values, an escaped quote, trailing commas,
    // brackets inside strings and text after the closing brace.
    writeFile ("odd.tonquill", "{\"name\": 'It\\'s \"odd\" [', \"uses\": ['Bass', \"Drums\",], \"request\": \"{ ]\",} trailing");

    PresetLibrary library;
    EXPECT_EQ (userIds (library), juce::StringArray ({ "user:odd.tonquill" }));

    const auto* odd = library.find ("user:odd.tonquill");
    ASSERT_NE (odd, nullptr);
    EXPECT_EQ (odd->name, "It's \"odd\" [");
    EXPECT_EQ (odd->uses, juce::StringArray ({ "Bass", "Drums" }));
    EXPECT_EQ (odd->request, "{ ]");

    // Renaming writes it back in the usual form.
    juce::String error, finalName;
    ASSERT_TRUE (library.rename ("user:odd.tonquill", "Odd", finalName, error)) << error;
    // The trailing text, single quotes and extra commas have to be gone after the rename, because
    // the file is written from the values that were read.
    expectFileFormat (presetFolder().getChildFile ("Odd.tonquill"));
    EXPECT_EQ (library.find ("user:Odd.tonquill")->uses, juce::StringArray ({ "Bass", "Drums" }));
}

TEST_F (PresetLibraryTest, RenamedPresetsKeepTheirFileModes)
{
    PresetLibrary library;
    juce::String error, finalName;

    // 0444 has no write bit, so an ordinary user can't write into that file in place, yet both
    // renames have to succeed and keep the mode.
    for (const auto mode : { 0444, 0600, 0640 })
    {
        // The mode is printed in decimal, so 0444 gives the name "Mode 292". It only has to differ
        // from round to round.
        const auto name = "Mode " + juce::String (mode);
        const auto id = library.save (presetObject ("x"), name, error);
        ASSERT_EQ (::chmod (library.find (id)->file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);

        // Written over its own file, then moved to a new one.
        ASSERT_TRUE (library.rename (id, name, finalName, error)) << error;
        EXPECT_EQ (modeOf (presetFolder().getChildFile (name + ".tonquill")), mode);

        ASSERT_TRUE (library.rename (id, name + " renamed", finalName, error)) << error;
        EXPECT_EQ (modeOf (presetFolder().getChildFile (name + " renamed.tonquill")), mode);
    }
}

TEST_F (PresetLibraryTest, RenameKeepsTheFileNameInStepWithTheName)
{
    PresetLibrary library;
    juce::String error, finalName;
    const auto id = library.save (presetObject ("x"), "Lead", error);
    ASSERT_EQ (id, "user:Lead.tonquill");

    // A preset's own name doesn't collide with itself, so this stays "Lead" and doesn't become
    // "Lead 2".
    EXPECT_TRUE (library.rename (id, "Lead", finalName, error));
    EXPECT_EQ (finalName, "Lead");
    EXPECT_NE (library.find (id), nullptr);

    // Marked as a favourite before the id changes, so the checks below can see the entry follow
    // the preset, both in memory and on disk.
    library.setFavourite (id, true);
    EXPECT_TRUE (library.rename (id, "  Big   Lead ", finalName, error));
    EXPECT_EQ (finalName, "Big Lead");
    EXPECT_FALSE (presetFolder().getChildFile ("Lead.tonquill").exists());
    EXPECT_EQ (library.find (id), nullptr);

    const auto* renamed = library.find ("user:Big Lead.tonquill");
    ASSERT_NE (renamed, nullptr);
    EXPECT_EQ (renamed->name, "Big Lead");
    EXPECT_EQ (library.load (*renamed)["source"].toString(), "process = _, _;");
    EXPECT_EQ (library.favourites, juce::StringArray ({ "user:Big Lead.tonquill" }));
    EXPECT_EQ (settingsOnDisk()["favourites"][0].toString(), "user:Big Lead.tonquill");

    // The file name of another preset is never taken over.
    writeFile ("Pad.tonquill", "{\"name\": \"Other\"}");
    juce::String newId;
    // The name "Pad" is free, since Pad.tonquill calls itself "Other", but the file name isn't.
    // The file also appeared after the library was built, so the folder itself has to be consulted
    // and not just the list.
    EXPECT_TRUE (library.rename ("user:Big Lead.tonquill", "Pad", finalName, newId, error));
    EXPECT_EQ (finalName, "Pad");
    EXPECT_EQ (newId, "user:Pad (2).tonquill") << "the new id comes from the rename, not from the name";
    EXPECT_NE (library.find ("user:Pad (2).tonquill"), nullptr);
    EXPECT_EQ (library.find ("user:Pad.tonquill")->name, "Other");
    EXPECT_EQ (library.favourites, juce::StringArray ({ "user:Pad (2).tonquill" }));

    // Kept in its own file, a preset keeps its id.
    EXPECT_TRUE (library.rename (newId, "Pad", finalName, newId, error));
    EXPECT_EQ (newId, "user:Pad (2).tonquill");
}

TEST_F (PresetLibraryTest, RenameRefusals)
{
    PresetLibrary library;
    // A marker value shows that a refused rename leaves finalName as it was.
    juce::String error, finalName = "unchanged";

    EXPECT_FALSE (library.rename ("factory:tape_echo", "Mine", finalName, error));
    EXPECT_EQ (error, "Only your own presets can be renamed.");
    EXPECT_FALSE (library.rename ("user:nothing.tonquill", "Mine", finalName, error));
    EXPECT_EQ (error, "Only your own presets can be renamed.");
    EXPECT_EQ (finalName, "unchanged");

    // A file that went bad since it was listed is left alone.
    const auto id = library.save (presetObject ("x"), "Bass", error);
    const auto file = library.find (id)->file;
    // The library still lists the preset with its old details. Renaming has to read the file again
    // and notice that it now holds an array.
    ASSERT_TRUE (file.replaceWithText ("[\"not a preset\"]"));
    error.clear();
    EXPECT_FALSE (library.rename (id, "Other", finalName, error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (file.loadFileAsString(), "[\"not a preset\"]");
}

TEST_F (PresetLibraryTest, RemoveDeletesOutrightWhenTheFolderComesFromTheEnvironment)
{
    PresetLibrary library;
    juce::String error;

    EXPECT_FALSE (library.remove ("factory:tape_echo", error));
    EXPECT_EQ (error, "Only your own presets can be deleted.");

    const auto id = library.save (presetObject ("x"), "Gone", error);
    library.setFavourite (id, true);
    library.setFavourite ("factory:tape_echo", true);

    // Starts as true, so the check below proves that remove set it to false.
    bool movedToTrash = true;
    EXPECT_TRUE (library.remove (id, error, movedToTrash));
    EXPECT_FALSE (movedToTrash);
    EXPECT_FALSE (presetFolder().getChildFile ("Gone.tonquill").exists());
    EXPECT_FALSE ((scratch / "data/Trash").exists());
    EXPECT_EQ (library.find (id), nullptr);
    // Deleting a preset takes its id out of the favourites and leaves the others in place.
    EXPECT_EQ (library.favourites, juce::StringArray ({ "factory:tape_echo" }));
    EXPECT_EQ (settingsOnDisk()["favourites"].size(), 1);

    // A delete that fails says so, without a word about the Trash.
    const auto kept = library.save (presetObject ("x"), "Kept", error);
    // Locked after the save, which still needs to write to the folder. The lock may have no effect
    // for some users, and then the rest is skipped.
    LockedFolder locked (presetFolder());

    if (! locked.isLocked())
        GTEST_SKIP() << "the preset folder can't be locked here";

    EXPECT_FALSE (library.remove (kept, error));
    EXPECT_EQ (error, "The preset couldn't be deleted.");
    // After a failed delete the preset must still be listed as well as present on disk.
    EXPECT_TRUE (library.find (kept)->file.existsAsFile());
}

TEST_F (PresetLibraryTest, RemoveMovesToTheTrashAndKeepsTheFileWhenThatFails)
{
    ScratchFolder home;
    // With the override cleared below, the presets folder is found through HOME, so HOME has to
    // point into a scratch folder first.
    env.set ("HOME", home.folder.getFullPathName());
    env.clear ("TONQUILL_PRESET_DIR");
    // Stops the test before it writes anything if the folder isn't the scratch one, so a real
    // Documents folder stays out of reach.
    ASSERT_EQ (PresetLibrary::userFolder(), home / "Documents/Tonquill/Presets");

    PresetLibrary library;
    juce::String error;
    const auto kept = library.save (presetObject ("x"), "Kept", error);
    const auto binned = library.save (presetObject ("x"), "Binned", error);
    library.setFavourite (kept, true);

    // The Trash cannot be made: the user is told and nothing is lost.
    const auto blocker = scratch / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The Trash lives below XDG_DATA_HOME on Linux desktops. A regular file in that place means no
    // folder can be made there.
    env.set ("XDG_DATA_HOME", blocker.getFullPathName());
    EXPECT_FALSE (library.remove (kept, error));
    EXPECT_EQ (error, "The preset couldn't be moved to the Trash.");
    EXPECT_TRUE (library.find (kept)->file.existsAsFile());
    // The favourite goes only when the file does, so a failed delete keeps both.
    EXPECT_EQ (library.favourites, juce::StringArray ({ kept }));

    // The same library instance succeeds now, so the Trash's location is looked up at each removal
    // and not remembered from construction.
    env.set ("XDG_DATA_HOME", (scratch / "data").getFullPathName());
    bool movedToTrash = false;
    EXPECT_TRUE (library.remove (binned, error, movedToTrash));
    EXPECT_TRUE (movedToTrash);
    EXPECT_EQ (library.find (binned), nullptr);
    EXPECT_FALSE ((home / "Documents/Tonquill/Presets/Binned.tonquill").exists());
    EXPECT_TRUE ((scratch / "data/Trash/files/Binned.tonquill").existsAsFile());
    // The desktop Trash format pairs each binned file with a .trashinfo record, which a file
    // manager needs to put it back.
    EXPECT_TRUE ((scratch / "data/Trash/info/Binned.tonquill.trashinfo").existsAsFile());
}

TEST_F (PresetLibraryTest, SettingsRoundTrip)
{
    {
        PresetLibrary library;
        EXPECT_TRUE (library.favourites.isEmpty());
        EXPECT_EQ (library.look, "disc");
        EXPECT_EQ (library.howItWorksShown(), 0);

        library.setFavourite ("factory:tape_echo", true);
        library.setFavourite ("user:b.tonquill", true);
        // Setting the same favourite again must neither add a second entry nor move the first one.
        library.setFavourite ("factory:tape_echo", true);
        library.setLook ("halo");
        library.setDrawing ({ 1.0f, 60, true });
        library.markHowItWorksShown();
    }

    expectFileFormat (settingsFile());
    EXPECT_EQ (keysOf (settingsOnDisk()), juce::StringArray ({ "favourites", "look", "howItWorksShown", "drawing" }));
    EXPECT_EQ (keysOf (settingsOnDisk()["drawing"]), juce::StringArray ({ "resolution", "fps", "still" }));

    // The current drawing lives outside the library, so it is set to other values first. What is
    // read below can then only have come from the file when the new library is built.
    setCurrentDrawing ({ 0.5f, 30, false });
    PresetLibrary library;
    EXPECT_EQ (library.favourites, juce::StringArray ({ "factory:tape_echo", "user:b.tonquill" }));
    EXPECT_EQ (library.look, "halo");
    EXPECT_EQ (library.howItWorksShown(), 1);

    const auto drawing = currentDrawing();
    EXPECT_EQ (drawing.resolution, 1.0f);
    EXPECT_EQ (drawing.fps, 60);
    EXPECT_TRUE (drawing.still);

    library.setFavourite ("factory:tape_echo", false);
    EXPECT_EQ (library.favourites, juce::StringArray ({ "user:b.tonquill" }));
}

TEST_F (PresetLibraryTest, SettingsFileValuesAreReadLeniently)
{
    // Only some of the settings are present, and some values aren't on offer, to show that each
    // one is read or replaced by itself.
    writeSettings ("{\"favourites\": [\"a\", \"b\", \"a\", 7], \"howItWorksShown\": 2, \"drawing\": {\"resolution\": 0.3, \"fps\": 50}}");
    PresetLibrary library;

    // Repeated entries are kept as they stand in the file and the number 7 becomes text. Only
    // setFavourite avoids adding a duplicate.
    EXPECT_EQ (library.favourites, juce::StringArray ({ "a", "b", "a", "7" }));
    EXPECT_EQ (library.look, "disc");

    const auto drawing = currentDrawing();
    // Values that aren't on offer move to one that is: 0.3 becomes 0.25 here, and 50 frames per
    // second become 60 below.
    EXPECT_EQ (drawing.resolution, 0.25f);
    EXPECT_EQ (drawing.fps, 60);
    EXPECT_FALSE (drawing.still);

    library.setFavourite ("a", false); // every occurrence goes
    EXPECT_EQ (library.favourites, juce::StringArray ({ "b", "7" }));

    // The counter never goes down, also when another instance counted further.
    writeSettings ("{\"howItWorksShown\": 5}");
    // Sees 5 without a refresh, so the counter is taken from the file when asked.
    EXPECT_EQ (library.howItWorksShown(), 5);
    library.markHowItWorksShown();
    // One is added to the file's 5, giving 6, and not to the 2 this instance began with.
    EXPECT_EQ ((int) settingsOnDisk()["howItWorksShown"], 6);
}

TEST_F (PresetLibraryTest, UnreadableSettingsReadAsDefaults)
{
    // An unclosed object, an array as the root, nesting without end, and a well-formed text that
    // is refused for its size. These 2 MB are too much for settings although larger presets are
    // read.
    const juce::String texts[] = {
        "{\"favourites\": [\"a\"], \"look\": \"halo\"",
        "[{\"look\": \"halo\"}]",
        "{\"look\": \"halo\", \"x\": " + juce::String::repeatedString ("[", 100000) + "}",
        "{\"look\": \"halo\", \"x\": \"" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"}",
    };

    for (const auto& text : texts)
    {
        writeSettings (text);
        setCurrentDrawing ({ 1.0f, 15, true });
        PresetLibrary library;
        EXPECT_TRUE (library.favourites.isEmpty());
        EXPECT_EQ (library.look, "disc");
        EXPECT_EQ (library.howItWorksShown(), 0);
        // Unreadable settings leave the current drawing as it was set above instead of resetting
        // it.
        EXPECT_EQ (currentDrawing().fps, 15);
    }

    // Readable JSON with wrong types or extreme numbers: each value is judged alone, so the list
    // that isn't one is dropped while the number 5 becomes the look "5".
    writeSettings ("{\"favourites\": \"a\", \"look\": 5, \"howItWorksShown\": 1e30, \"drawing\": {\"fps\": -1e30}}");
    PresetLibrary library;
    EXPECT_TRUE (library.favourites.isEmpty());
    EXPECT_EQ (library.look, "5");

    // Objects and arrays read as no text, not as the framework's printout of an address.
    writeSettings ("{\"favourites\": [\"a\", {\"b\": 1}, [2]], \"look\": {\"fps\": 61}}");
    PresetLibrary withObjects;
    EXPECT_EQ (withObjects.favourites, juce::StringArray ({ "a" }));
    // An object gives no text, so the look falls back to its default.
    EXPECT_EQ (withObjects.look, "disc");
    // This is the earlier instance. 1e30 was held to the largest int, and the count stays there
    // although the file has since been replaced by one without a counter.
    EXPECT_EQ (library.howItWorksShown(), std::numeric_limits<int>::max());
    EXPECT_EQ (currentDrawing().fps, 15);
    // The loop left 1.0 behind, so 0.5 shows that the stored drawing was applied and its missing
    // resolution filled in with a default.
    EXPECT_EQ (currentDrawing().resolution, 0.5f);
}

TEST_F (PresetLibraryTest, UnreadableSettingsAreKeptBesideTheNewFile)
{
    // Three separate reasons for being unreadable: a stray comma, a byte that isn't UTF-8, and
    // nesting that is too deep.
    const std::string contents[] = {
        "{\"favourites\": [\"factory:tape_echo\"], \"look\": \"halo\",, }",
        "{\"favourites\": [\"caf\xe9\"], \"look\": \"halo\"}",
        "{\"look\": \"halo\", \"x\": ['\"', " + std::string (100000, '[') + std::string (100000, ']') + "]}",
    };
    const char* const keptNames[] = { "settings.json.unreadable", "settings.json.unreadable-2", "settings.json.unreadable-3" };

    // The set-aside copies stay from round to round while settings.json is deleted at the end of
    // each, so the second and third need the numbered names.
    for (size_t i = 0; i < std::size (contents); ++i)
    {
        settingsFolder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (contents[i].data(), contents[i].size()));

        PresetLibrary library;
        EXPECT_EQ (library.look, "disc");
        // The first change after an unreadable read. The old file has to be moved aside before the
        // new one takes its place, or the user's content would be lost.
        library.setFavourite ("factory:ping_pong", true);

        ASSERT_EQ (settingsOnDisk()["favourites"].size(), 1);
        EXPECT_EQ (settingsOnDisk()["favourites"][0].toString(), "factory:ping_pong");
        juce::MemoryBlock kept;
        ASSERT_TRUE (settingsFolder().getChildFile (keptNames[i]).loadFileAsData (kept)) << keptNames[i];
        // Compared as raw bytes, since passing the invalid UTF-8 through a string could hide a
        // difference.
        EXPECT_TRUE (kept == juce::MemoryBlock (contents[i].data(), contents[i].size())) << keptNames[i];

        // A readable file is replaced as usual.
        library.setLook ("halo");
        // The pattern has a dot after "json", so it counts only the copies set aside. A second
        // write over a file that is now readable must not add one.
        EXPECT_EQ (settingsFolder().getNumberOfChildFiles (juce::File::findFiles, "settings.json.*"), (int) i + 1);
        ASSERT_TRUE (settingsFile().deleteFile());
    }
}

TEST_F (PresetLibraryTest, ALinkedSettingsFileIsWrittenThroughItsLink)
{
    const auto real = scratch / "real";
    ASSERT_TRUE (real.createDirectory());
    const auto target = real.getChildFile ("settings.json");
    ASSERT_TRUE (target.replaceWithText ("{\"look\": \"glow\"}"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    ASSERT_TRUE (settingsFolder().createDirectory());
    // A relative link is resolved from the folder it lies in, so "../real" leads to the scratch
    // folder's "real" directory.
    ASSERT_EQ (::symlink ("../real/settings.json", settingsFile().getFullPathName().toRawUTF8()), 0);

    PresetLibrary library;
    EXPECT_EQ (library.look, "glow");
    library.setLook ("halo");

    // Moving a finished file over the link's own path would replace the link with a regular file
    // and leave the target stale.
    EXPECT_TRUE (settingsFile().isSymbolicLink());
    EXPECT_EQ (JsonText::read (target.loadFileAsString())["look"].toString(), "halo");
    // Writing through the link must also keep the target's mode, so settings that were private
    // stay private.
    EXPECT_EQ (modeOf (target), 0600);

    // A link to a file that is gone makes that file again.
    ASSERT_TRUE (target.deleteFile());
    library.setFavourite ("factory:tape_echo", true);
    EXPECT_TRUE (settingsFile().isSymbolicLink());
    const auto favourites = JsonText::read (target.loadFileAsString())["favourites"];
    ASSERT_EQ (favourites.size(), 1);
    EXPECT_EQ (favourites[0].toString(), "factory:tape_echo");
}

TEST_F (PresetLibraryTest, InstancesSharingSettingsKeepEachOthersChanges)
{
    PresetLibrary first;
    PresetLibrary second;

    first.setFavourite ("factory:tape_echo", true);
    // This instance was built before the favourite above was written. It must take in the file's
    // state before writing, or its own list would erase the other instance's entry.
    second.setFavourite ("factory:ping_pong", true);
    EXPECT_EQ (second.favourites, juce::StringArray ({ "factory:tape_echo", "factory:ping_pong" }));

    second.setLook ("glow");
    first.markHowItWorksShown();
    // Only this one id is taken out of what the file holds, so the other instance's favourite and
    // look survive, as checked below.
    first.setFavourite ("factory:tape_echo", false);

    const auto onDisk = settingsOnDisk();
    ASSERT_EQ (onDisk["favourites"].size(), 1);
    EXPECT_EQ (onDisk["favourites"][0].toString(), "factory:ping_pong");
    EXPECT_EQ (onDisk["look"].toString(), "glow");
    EXPECT_EQ ((int) onDisk["howItWorksShown"], 1);

    PresetLibrary third;
    EXPECT_EQ (third.favourites, juce::StringArray ({ "factory:ping_pong" }));
    EXPECT_EQ (third.look, "glow");
    // An instance made earlier takes another's changes over when it refreshes.
    second.setLook ("halo");
    second.setFavourite ("factory:tape_echo", true);
    // Another instance's write isn't seen until refresh is called, so a look on screen may lag
    // behind the file.
    EXPECT_EQ (third.look, "glow");
    third.refresh();
    EXPECT_EQ (third.look, "halo");
    EXPECT_EQ (third.favourites, juce::StringArray ({ "factory:ping_pong", "factory:tape_echo" }));
}

TEST_F (PresetLibraryTest, AFailedSettingsWriteKeepsTheSettingsInMemory)
{
    const auto blocker = scratch / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The settings folder would have to lie inside a regular file, so every attempt to create it
    // fails.
    env.set ("TONQUILL_SETTINGS_DIR", blocker.getChildFile ("Tonquill").getFullPathName());

    PresetLibrary library;
    library.setFavourite ("factory:tape_echo", true);
    library.setLook ("halo");
    // Failure is reported by the return value, while the changes stay usable in memory for as long
    // as this instance lives.
    EXPECT_FALSE (library.saveSettings());
    EXPECT_EQ (library.favourites, juce::StringArray ({ "factory:tape_echo" }));
    EXPECT_EQ (library.look, "halo");
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}
