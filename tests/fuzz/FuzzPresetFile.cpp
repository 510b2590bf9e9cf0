// libFuzzer target: any bytes as a preset file in the user's folder. It is listed, loaded, renamed
// (written back) and deleted; what was read comes back the same after writing; and text our reader
// takes is read the same way by the framework's parser.
#include "FuzzFiles.h"
#include "JsonText.h"
#include "PresetLibrary.h"
#include "SafeFiles.h"
#include "SameValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

        if (! ours.isVoid() && ! hasHugeNumber (text))
            FUZZ_CHECK (juce::JSON::parse (text, theirs).wasOk() && sameValue (ours, theirs));
    }

    library.refresh();

    if (library.find ("user:fuzz.tonquill") != nullptr)
    {
        const auto before = library.load (*library.find ("user:fuzz.tonquill"));
        FUZZ_CHECK (before.getDynamicObject() != nullptr);

        juce::String finalName, error;
        FUZZ_CHECK (library.rename ("user:fuzz.tonquill", "Renamed", finalName, error));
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
