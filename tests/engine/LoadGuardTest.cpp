/*
 * Runs the load pinning and the load check against a real folder on disk. The fixture creates the
 * folder and its small library files before each test and removes it afterwards. Source text first
 * goes through pinLibraryLoads, which points plain library loads at that folder, and then through
 * findForbiddenLoad, which returns an empty string or the message for a load it refuses. Both
 * calls must be given the same folder, because a pinned load is accepted only under the folder it
 * was pinned to. Cases that skip pinning show what the check refuses by itself.
 */
#include "LibraryLoads.h"
#include "LoadGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using tonquill::findForbiddenLoad;
using tonquill::pinLibraryLoads;

namespace
{
namespace fs = std::filesystem;

// A library folder holding stdfaust.lib and maths.lib.
class LoadGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs that happen at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("tonquill-loadguard-" + std::to_string (::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Creates the parent as well. "sub" serves two refusals: a library one level too deep and
        // a path that names a directory.
        fs::create_directories (dir / "sub");
        // The files have to exist, since a well-formed name without a file gets a message of its
        // own, as nothere.lib shows below.
        for (const char* name : { "stdfaust.lib", "maths.lib", "sub/basics.lib" })
            std::ofstream (dir / name) << "// library\n";
        // Has no trailing slash, so cases can append "/name.lib" or "x/name.lib" directly.
        folder = dir.string();
    }

    void TearDown() override
    {
        // With an error code, remove_all reports a failed cleanup here instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all (dir, ec);
    }

    // Pastes the path in unescaped and adds no semicolon, so the text ends at the closing
    // parenthesis unless a case adds more.
    std::string load (const std::string& keyword, const std::string& path) const
    {
        return keyword + "(\"" + path + "\")";
    }

    fs::path dir;
    std::string folder;
};

const std::string kRefusedImport = "'import' can only use bundled libraries such as \"stdfaust.lib\".";
const std::string kRefusedLibrary = "'library' can only use bundled libraries such as \"stdfaust.lib\".";
const std::string kRefusedComponent = "'component' can only use bundled libraries such as \"stdfaust.lib\".";
const std::string kRefusedDoc = "'<mdoc>' is not allowed: generated effects can only process audio.";
} // namespace

TEST_F (LoadGuard, PinnedLoadsOfLibraryFilesPass)
{
    // The component case shows that pinning replaces the directory part:
    // "../../somewhere/maths.lib" passes only once it names the file in the folder. Load words
    // inside comments and strings must not count.
    const std::string sources[] = {
        "process = _,_;",
        "",
        "import(\"stdfaust.lib\");\nprocess = _,_;",
        "ma = library( \"maths.lib\" );\nimport\n(\n\"stdfaust.lib\"\n)\n;",
        "x = component(\"../../somewhere/maths.lib\");",
        "// import(\"/etc/passwd.lib\")\rprocess = _,_;",
        "/* library(\"x\") */ process = _,_ : hbargraph(\"import(\", 0, 1), _;",
        "e = environment { import(\"stdfaust.lib\"); };",
    };
    // Zero, one and two trailing slashes must name the same folder.
    for (const auto& source : sources)
        for (const auto& spelling : { folder, folder + "/", folder + "//" })
            EXPECT_EQ (findForbiddenLoad (pinLibraryLoads (source, spelling), spelling), "") << source << "\n" << spelling;

    // Faust allows comments between the tokens of a load.
    EXPECT_EQ (findForbiddenLoad ("import /* a */ (// b\r\"" + folder + "/stdfaust.lib\" /* c */ );", folder), "");
}

TEST_F (LoadGuard, RefusesEveryOtherLoad)
{
    // These texts go to the check unpinned. Appending "x" to the folder catches a plain prefix
    // comparison, and "/../" a path that starts inside the folder and leaves it. In the hbargraph
    // case the string ends right after the backslash, so the import that follows is code.
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        { "import(\"stdfaust.lib\");", kRefusedImport },
        { "x = library(\"maths.lib\");", kRefusedLibrary },
        { load ("import", "/usr/share/faust/stdfaust.lib"), kRefusedImport },
        { load ("import", "https://example.com/stdfaust.lib"), kRefusedImport },
        { load ("import", "http://example.com/x.lib"), kRefusedImport },
        { load ("import", "file://" + folder + "/stdfaust.lib"), kRefusedImport },
        { load ("import", folder + "x/stdfaust.lib"), kRefusedImport },
        { load ("import", folder + "/../stdfaust.lib"), kRefusedImport },
        { load ("import", folder + "/sub/basics.lib"), kRefusedImport },
        { load ("import", folder + "/"), kRefusedImport },
        { load ("import", folder + "/.lib"), kRefusedImport },
        { load ("import", folder + "/stdfaust.dsp"), kRefusedImport },
        { load ("component", folder + "/std-faust.lib"), kRefusedComponent },
        { load ("import", folder), kRefusedImport },
        { load ("import", folder + "/nothere.lib"), "nothere.lib is not one of the libraries bundled with Tonquill." },
        { load ("import", folder + "/sub"), kRefusedImport },
        { "import;", kRefusedImport },
        { "library = 1;", kRefusedLibrary },
        { "x = component", kRefusedComponent },
        { "import(\"" + folder + "/stdfaust.lib", kRefusedImport },
        { "import(\"" + folder + "/stdfaust.lib\";", kRefusedImport },
        { "import(\"" + folder + "/stdfaust.lib\", \"x\");", kRefusedImport },
        { "e = environment { " + load ("import", "/tmp/x.lib") + "; };", kRefusedImport },
        { "process = _,_;\n<mdoc>\n</mdoc>", kRefusedDoc },
        { "process = _,_; // fine\r" + load ("library", "/tmp/x.lib") + ";", kRefusedLibrary },
        { "process = hbargraph(\"a\\\", 0, 1); " + load ("import", "/tmp/x.lib") + "; y = \"\\\";", kRefusedImport },
        { "<mdoc> \" </mdoc>\n" + load ("import", "/tmp/x.lib") + ";\n<mdoc> \" </mdoc>", kRefusedDoc },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findForbiddenLoad (c.text, folder), c.error) << c.text;
}

TEST_F (LoadGuard, LoadsThatPinningMissesStayRefused)
{
    // Pinning only rewrites loads written as keyword, parenthesis and quoted name.
    for (const std::string source : { "import /* x */ (\"stdfaust.lib\");", "import(// x\n\"stdfaust.lib\");",
                                      "import(\"stdfaust.lib\" /* x */);", "import(\"Std-Faust.lib\");" })
        EXPECT_EQ (findForbiddenLoad (pinLibraryLoads (source, folder), folder), kRefusedImport) << source;
}

TEST_F (LoadGuard, NeedsAnAbsoluteLibraryFolder)
{
    // Joining an empty folder to "/stdfaust.lib" would match this path exactly, so the empty
    // folder itself has to cause the refusal.
    EXPECT_EQ (findForbiddenLoad ("import(\"/stdfaust.lib\");", ""), kRefusedImport);
    // The path does lie under "libs", but a relative folder is refused even when the prefix fits.
    EXPECT_EQ (findForbiddenLoad ("import(\"libs/stdfaust.lib\");", "libs"), kRefusedImport);
    // Without a load in the source, the folder does not matter.
    EXPECT_EQ (findForbiddenLoad ("process = _,_;", ""), "");
}
