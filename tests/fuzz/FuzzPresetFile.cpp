// libFuzzer target: any bytes as a preset file in the user's folder. It is listed, loaded, renamed
// (written back) and deleted; what was read comes back the same after writing; and text the
// framework's parser takes, ours reads the same way.
#include "FuzzFiles.h"
#include "JsonText.h"
#include "PresetLibrary.h"
#include "SafeFiles.h"
#include "SameValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The framework's parser overflows on integers of 19 digits and more and on exponents of ten
// digits and more: those are not compared.
bool hasHugeNumber (const juce::String& text)
{
    int run = 0;
    bool exponent = false;
    juce::juce_wchar previous = 0, beforePrevious = 0;

    for (auto c : text)
    {
        if (c >= '0' && c <= '9')
        {
            const auto isExponentMark = [] (juce::juce_wchar x) { return x == 'e' || x == 'E'; };

            if (run == 0)
                exponent = isExponentMark (previous) || ((previous == '+' || previous == '-') && isExponentMark (beforePrevious));

            if (++run >= (exponent ? 10 : 19))
                return true;
        }
        else
        {
            run = 0;
        }

        beforePrevious = previous;
        previous = c;
    }

    return false;
}

// The framework's parser keeps each half of a surrogate pair, where ours reads the character.
bool hasSurrogateEscape (const juce::String& text)
{
    const auto bytes = text.toStdString();

    for (auto i = bytes.find ("\\u"); i != std::string::npos && i + 3 < bytes.size(); i = bytes.find ("\\u", i + 1))
        if ((bytes[i + 2] == 'd' || bytes[i + 2] == 'D') && std::strchr ("89abcdefABCDEF", bytes[i + 3]) != nullptr)
            return true;

    return false;
}

juce::var withoutName (juce::var preset)
{
    auto copy = preset.clone();
    copy.getDynamicObject()->removeProperty ("name");
    return copy;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static FuzzFolders folders;
    static PresetLibrary library;

    const auto file = folders.presets().getChildFile ("fuzz.tonquill");
    folders.write (file, data, size);

    juce::String text;

    if (SafeFiles::readText (file, 4 * 1024 * 1024, text))
    {
        const auto ours = JsonText::read (text);
        juce::var theirs;

        // What both take, both read alike; ours also takes the valid JSON the framework's refuses
        // (empty names, "\u0000"). Text ours refuses can send the framework's parser past a zero
        // byte in it.
        if (! ours.isVoid() && ! hasHugeNumber (text) && ! hasSurrogateEscape (text) && juce::JSON::parse (text, theirs).wasOk())
            FUZZ_CHECK (sameValue (ours, theirs));
    }

    library.refresh();

    if (library.find ("user:fuzz.tonquill") != nullptr)
    {
        const auto before = library.load (*library.find ("user:fuzz.tonquill"));
        FUZZ_CHECK (before.getDynamicObject() != nullptr);

        juce::String finalName, error;

        // One that would outgrow a file once written in the usual layout stays as it was.
        if (! library.rename ("user:fuzz.tonquill", "Renamed", finalName, error))
        {
            juce::MemoryBlock kept;
            FUZZ_CHECK (error == "The preset is too large to rename.");
            FUZZ_CHECK (file.loadFileAsData (kept) && kept == juce::MemoryBlock (data, size));
            file.deleteFile();
            return 0;
        }

        FUZZ_CHECK (finalName == "Renamed");

        const auto* renamed = library.find ("user:Renamed.tonquill");
        FUZZ_CHECK (renamed != nullptr && renamed->name == "Renamed");

        const auto after = library.load (*renamed);
        FUZZ_CHECK (after["name"].toString() == "Renamed");
        FUZZ_CHECK (sameValue (withoutName (before), withoutName (after), true));

        FUZZ_CHECK (library.remove ("user:Renamed.tonquill", error));
    }

    file.deleteFile();
    return 0;
}
