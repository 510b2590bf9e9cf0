/*
 * Checks the embedded library and preset tables for names, order, lookup results and content. Each
 * table pairs original file names with identifier-like resource names, and resourceName recomputes
 * the second from the first so that both columns can be checked from one list. Lookups go by
 * resource name and give back the bytes with their size, or null with size zero. The library bytes
 * are also pinned and compared with a copy on disk, which ties the tables to the load pinning.
 */
#include "BinaryData.h"
#include "LibraryLoads.h"
#include "PresetData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// Stream buffer iterators copy the bytes unformatted, white space included. A file that cannot be
// opened gives an empty string, which then shows up as a mismatch.
std::string readFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Dots become underscores and hyphens vanish: "effect-names.txt" gives "effectnames_txt".
std::string resourceName (std::string fileName)
{
    std::string name;
    for (char c : fileName)
        if (c != '-')
            name.push_back (c == '.' ? '_' : c);
    return name;
}

// Takes the lookup as a callable that accepts a C string. EXPECT_STREQ compares the text and
// reports a null result as a failure instead of reading through it.
template <typename Table>
void expectTable (const std::vector<std::string>& fileNames, Table getOriginal)
{
    for (size_t i = 0; i < fileNames.size(); ++i)
    {
        const auto name = resourceName (fileNames[i]);
        EXPECT_STREQ (getOriginal (name.c_str()), fileNames[i].c_str());
    }
}
} // namespace

TEST (ResourceTables, LibraryTableHoldsTheFiftyFilesInOrder)
{
    // The order is part of the check and is not alphabetical throughout: tonquill.lib stands
    // between platform.lib and quantizers.lib.
    const std::vector<std::string> files = {
        "aanl.lib", "all.lib", "analyzers.lib", "basics.lib", "compressors.lib", "debug.lib", "delays.lib",
        "demos.lib", "dx7.lib", "effect.lib", "env.lib", "envelopes.lib", "fds.lib", "filter.lib", "filters.lib",
        "hoa.lib", "hysteresis.lib", "instruments.lib", "interpolators.lib", "lfo.lib", "linearalgebra.lib",
        "math.lib", "maths.lib", "maxmsp.lib", "misceffects.lib", "music.lib", "noises.lib", "operator.lib",
        "oscillator.lib", "oscillators.lib", "phaflangers.lib", "physmodels.lib", "pitchenv.lib", "platform.lib",
        "tonquill.lib", "quantizers.lib", "reducemaps.lib", "reverbs.lib", "routes.lib", "sf.lib", "signals.lib",
        "soundfiles.lib", "spats.lib", "stdfaust.lib", "synths.lib", "tonestacks.lib", "vaeffects.lib",
        "version.lib", "wdmodels.lib", "webaudio.lib"
    };
    // Stops the test on a wrong size, because the loop below indexes the tables up to 49.
    ASSERT_EQ (BinaryData::namedResourceListSize, 50);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ (BinaryData::originalFilenames[i], files[(size_t) i]);
        EXPECT_EQ (BinaryData::namedResourceList[i], resourceName (files[(size_t) i]));
    }
    expectTable (files, BinaryData::getNamedResourceOriginalFilename);
}

TEST (ResourceTables, PinnedCopyForTestsMatchesTheEngine)
{
    // The folder's spelling matters: pinning writes it into the loads, so the copy on disk must
    // have been made with the same string.
    const std::string dir = TONQUILL_FAUST_LIBRARY_DIR;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        // Building a string from a null pointer is undefined, so a failed lookup has to end the
        // test first.
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (readFile (dir + "/" + BinaryData::originalFilenames[i]),
                   tonquill::pinLibraryLoads (std::string (data, (size_t) size), dir))
            << BinaryData::originalFilenames[i];
    }
}

TEST (ResourceTables, LookupByName)
{
    int size = -1;
    const char* stdfaust = BinaryData::getNamedResource ("stdfaust_lib", size);
    ASSERT_NE (stdfaust, nullptr);
    const std::string text (stdfaust, (size_t) size);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ (text.rfind ("// Modified by Tonquill for distribution in its plugin.\n", 0), 0u);
    EXPECT_NE (text.find ("\ntql = library(\"tonquill.lib\");\n"), std::string::npos);

    // The cast gives the list one element type; a bare nullptr would stop the loop from compiling.
    // The first entry is an original file name, which is not a valid key.
    for (const char* unknown : { "stdfaust.lib", "nothing_lib", "", static_cast<const char*> (nullptr) })
    {
        // Starting at -1 proves that the failed lookup itself writes the zero.
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (unknown, size), nullptr);
        EXPECT_EQ (size, 0);
        size = -1;
        EXPECT_EQ (PresetData::getNamedResource (unknown, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing_lib"), nullptr);

    // Only the hashes are compared: a name with the same hash finds the same bytes.
    int basicsSize = 0;
    // The names collide in a hash that multiplies by 31: 99 * 31 + 66 for "cB" and 98 * 31 + 97
    // for "ba" both give 3135. The two pointers are compared here, not the text behind them.
    EXPECT_EQ (BinaryData::getNamedResource ("cBsics_lib", size), BinaryData::getNamedResource ("basics_lib", basicsSize));
    EXPECT_EQ (size, basicsSize);
}

TEST (ResourceTables, CatalogueTableKeepsTheCatalogueOrder)
{
    const std::vector<std::string> order = {
        "small_room.dsp", "concert_hall.dsp", "tape_echo.dsp", "ping_pong.dsp", "classic_chorus.dsp",
        "jet_flanger.dsp", "warm_tape.dsp", "tube_push.dsp", "distorted_drums.dsp", "old_radio.dsp",
        "cassette.dsp", "trance_gate.dsp", "stutter.dsp", "drum_glue.dsp", "vocal_leveler.dsp",
        "robot_voice.dsp", "frozen_moment.dsp", "presets.json", "effect-names.txt"
    };
    // The 19 files in this order, then the sources of the other 32 catalogue entries.
    ASSERT_EQ (PresetData::namedResourceListSize, 19 + 32);
    // Only the first 19 positions are compared by name; the remaining 32 count towards the size
    // alone.
    for (int i = 0; i < 19; ++i)
    {
        EXPECT_EQ (PresetData::originalFilenames[i], order[(size_t) i]);
        EXPECT_EQ (PresetData::namedResourceList[i], resourceName (order[(size_t) i]));
    }
    EXPECT_STREQ (PresetData::getNamedResourceOriginalFilename ("effectnames_txt"), "effect-names.txt");
    EXPECT_STREQ (PresetData::getNamedResourceOriginalFilename ("presets_json"), "presets.json");
    // Original names are results and not keys, so the hyphenated form finds nothing.
    EXPECT_EQ (PresetData::getNamedResourceOriginalFilename ("effect-names.txt"), nullptr);
}
