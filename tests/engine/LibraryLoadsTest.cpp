#include "LibraryLoads.h"

#include <gtest/gtest.h>

using tonquill::loadedLibraryNames;
using tonquill::pinLibraryLoads;

TEST (PinLibraryLoads, PointsEveryLoadIntoTheFolder)
{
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
    for (const char* text : { "process = _,_;",
                              "import(\"stdfaust.dsp\");",
                              "import(\"my-lib.lib\");",
                              "import(\"stdfaust.lib\"" ,
                              "" })
        EXPECT_EQ (pinLibraryLoads (text, "/opt/libs"), text) << text;
}

TEST (LoadedLibraryNames, ListsEveryLoadInOrderWithDuplicates)
{
    const std::string source = "import(\"stdfaust.lib\");\n// import(\"maths.lib\");\nx = \"library(\\\"a.lib\\\")\";\nimport(\"stdfaust.lib\");";
    EXPECT_EQ (loadedLibraryNames (source), (std::vector<std::string> { "stdfaust.lib", "maths.lib", "stdfaust.lib" }));
    EXPECT_TRUE (loadedLibraryNames ("process = _,_;").empty());
}

TEST (LoadedLibraryNames, KeywordMustStandAlone)
{
    EXPECT_TRUE (loadedLibraryNames ("myimport(\"a.lib\")").empty());
    EXPECT_EQ (loadedLibraryNames ("x=import(\"a.lib\")"), (std::vector<std::string> { "a.lib" }));
}
