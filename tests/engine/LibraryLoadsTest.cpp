/*
 * Checks the two functions that find library loads in Faust source: loadedLibraryNames lists the
 * file names, and pinLibraryLoads redirects the loads to one folder. Fixed examples set the rules
 * for paths, word boundaries and incomplete text, and very long inputs test the stack use. A
 * seeded random test then holds both functions to a regular expression that describes the same
 * grammar.
 */
#include "LibraryLoads.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <regex>

using tonquill::loadedLibraryNames;
using tonquill::pinLibraryLoads;

TEST (PinLibraryLoads, PointsEveryLoadIntoTheFolder)
{
    // Whatever path precedes the last slash is dropped, so "x/y/reverbs.lib" keeps only
    // reverbs.lib, while the spaces inside the parentheses survive.
    const std::string text = "ba = library(\"basics.lib\");\nimport( \"../faust/maths.lib\" );\ncomponent(\"x/y/reverbs.lib\")";
    EXPECT_EQ (pinLibraryLoads (text, "/opt/libs"),
               "ba = library(\"/opt/libs/basics.lib\");\nimport( \"/opt/libs/maths.lib\" );\ncomponent(\"/opt/libs/reverbs.lib\")");
}

TEST (PinLibraryLoads, FolderSpellingsGiveTheSameResult)
{
    const std::string text = "import(\"stdfaust.lib\");";
    const auto clean = pinLibraryLoads (text, "/opt/libs");
    for (const char* dir : { "/opt/libs/", "/opt/libs///", "\\opt\\libs", "\\opt\\libs\\" })
        EXPECT_EQ (pinLibraryLoads (text, dir), clean) << dir;
}

TEST (PinLibraryLoads, LeavesOtherTextAlone)
{
    // Near misses: a wrong extension, a hyphen that a library name may not contain, and a missing
    // closing parenthesis.
    for (const char* text : { "process = _,_;",
                              "import(\"stdfaust.dsp\");",
                              "import(\"my-lib.lib\");",
                              "import(\"stdfaust.lib\"" ,
                              "" })
        EXPECT_EQ (pinLibraryLoads (text, "/opt/libs"), text) << text;
}

TEST (LoadedLibraryNames, ListsEveryLoadInOrderWithDuplicates)
{
    // The load behind // is listed, since comments are not treated specially. The one inside the
    // string is not, because a backslash stands between its parenthesis and its quote.
    const std::string source = "import(\"stdfaust.lib\");\n// import(\"maths.lib\");\nx = \"library(\\\"a.lib\\\")\";\nimport(\"stdfaust.lib\");";
    EXPECT_EQ (loadedLibraryNames (source), (std::vector<std::string> { "stdfaust.lib", "maths.lib", "stdfaust.lib" }));
    EXPECT_TRUE (loadedLibraryNames ("process = _,_;").empty());
}

TEST (LoadedLibraryNames, KeywordMustStandAlone)
{
    EXPECT_TRUE (loadedLibraryNames ("myimport(\"a.lib\")").empty());
    EXPECT_EQ (loadedLibraryNames ("x=import(\"a.lib\")"), (std::vector<std::string> { "a.lib" }));
}

TEST (LibraryLoads, LongQuotedTextsDoNotExhaustTheStack)
{
    // A matcher that recurses for each character, as some std::regex implementations do, could
    // overflow the stack on a run of this length.
    const std::string run (60000, 'a');
    const std::string unclosed = "// import(\"" + run + "\n";
    EXPECT_TRUE (loadedLibraryNames (unclosed).empty());
    EXPECT_EQ (pinLibraryLoads (unclosed, "/d"), unclosed);

    const std::string longName = "import(\"" + run + ".lib\")";
    EXPECT_EQ (loadedLibraryNames (longName), (std::vector<std::string> { run + ".lib" }));
    EXPECT_EQ (pinLibraryLoads (longName, "/d"), "import(\"/d/" + run + ".lib\")");

    const std::string longPath = "import(\"" + std::string (60000, '/') + "a.lib\")";
    EXPECT_EQ (loadedLibraryNames (longPath), (std::vector<std::string> { "a.lib" }));
    EXPECT_EQ (pinLibraryLoads (longPath, "/d"), "import(\"/d/a.lib\")");
}

TEST (LibraryLoads, FindsWhatTheLoadPatternFinds)
{
    // Groups: 1 the keyword, 2 the text up to the opening quote, 3 the optional path, 4 the file
    // name, 5 the closing part. Pinning replaces group 3 alone.
    const std::regex pattern (R"re(\b(library|import|component)(\s*\(\s*")([^"]*/)?([A-Za-z0-9_]+\.lib)("\s*\)))re");
    // Whole and broken fragments, so that random joins give real loads as well as near misses; \v
    // counts as white space for \s.
    const char* pieces[] = { "import(\"", "library (\"", "component(\v\"", "a.lib\")", "B_9.lib\" )", "x/", "../", "import", "library", "component",
                             "x", "_", " ", "\n", "(", ")", "\"", "/", "a", ".lib", ".", "-" };
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random (7);
    int loads = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text;
        const int count = 1 + static_cast<int> (random() % 24);
        for (int k = 0; k < count; ++k)
            text += pieces[random() % std::size (pieces)];

        std::vector<std::string> expected;
        std::string pinned;
        auto last = text.cbegin();
        // Text between matches is copied unchanged: last marks the end of the previous match, and
        // the tail is appended after the loop.
        for (std::sregex_iterator it (text.cbegin(), text.cend(), pattern), end; it != end; ++it)
        {
            expected.push_back ((*it)[4].str());
            pinned.append (last, (*it)[0].first).append ((*it)[1].str()).append ((*it)[2].str()).append ("/d/").append ((*it)[4].str()).append ((*it)[5].str());
            last = (*it)[0].second;
        }
        pinned.append (last, text.cend());

        loads += static_cast<int> (expected.size());
        ASSERT_EQ (loadedLibraryNames (text), expected) << text;
        ASSERT_EQ (pinLibraryLoads (text, "/d"), pinned) << text;
    }
    // Without this the comparison could pass on texts that hold hardly any loads.
    EXPECT_GT (loads, 1000);
}
