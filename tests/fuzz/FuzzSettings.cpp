// libFuzzer target: any bytes as settings.json. A library reads it and changes a setting; an
// unreadable file is kept with its bytes beside the new one, a readable one keeps its values, and
// one that can't be written back readably stays as it was.
#include "FuzzFiles.h"
#include "JsonText.h"
#include "PresetLibrary.h"
#include "SafeFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzFolders folders;

    const auto file = folders.settings().getChildFile ("settings.json");
    const auto kept = folders.settings().getChildFile ("settings.json.unreadable");
    kept.deleteFile();
    folders.write (file, data, size);

    juce::String text;
    const auto before = SafeFiles::readText (file, 1024 * 1024, text) ? JsonText::read (text) : juce::var();
    const bool readable = before.getDynamicObject() != nullptr;

    PresetLibrary library;
    library.howItWorksShown();
    library.setFavourite ("factory:fuzz", true);

    // Settings that would outgrow what may be read once written in the usual layout (deep nesting
    // indented): the write is refused, said, and the file kept.
    if (library.takeNotice().isNotEmpty())
    {
        juce::MemoryBlock kept;
        FUZZ_CHECK (readable && file.loadFileAsData (kept) && kept == juce::MemoryBlock (data, size));
        return 0;
    }

    if (readable)
    {
        FUZZ_CHECK (! kept.exists());
    }
    else
    {
        juce::MemoryBlock keptBytes;
        FUZZ_CHECK (kept.loadFileAsData (keptBytes) && keptBytes.getSize() == size);
        FUZZ_CHECK (size == 0 || std::memcmp (keptBytes.getData(), data, size) == 0);
    }

    FUZZ_CHECK (SafeFiles::readText (file, 1024 * 1024, text));
    const auto after = JsonText::read (text);
    FUZZ_CHECK (after.getDynamicObject() != nullptr);
    FUZZ_CHECK (library.favourites.contains ("factory:fuzz"));
    FUZZ_CHECK (after["favourites"].getArray() != nullptr && after["favourites"].getArray()->contains ("factory:fuzz"));

    // A look with a text of its own is kept; objects and arrays have none.
    const auto look = before["look"];

    if (readable && before.hasProperty ("look") && look.getDynamicObject() == nullptr && ! look.isArray())
        FUZZ_CHECK (after["look"].toString() == look.toString());

    return 0;
}
