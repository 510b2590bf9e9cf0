/*
 * Checks the installer that copies the embedded Faust libraries into a folder and repairs that
 * folder on later runs. The fixture gives each test a product folder of its own; a test installs,
 * damages or adds files, installs again, and compares both the returned lists and the disk. The
 * expected text of a file is its resource with the loads pinned to the folder. Changes to the
 * environment, signals or file size limit happen in a forked child, which hands its verdict back
 * as an exit status.
 */
#include "BinaryData.h"
#include "FaustCompiler.h"
#include "FaustLibraries.h"
#include "LibraryLoads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tonquill::installFaustLibraries;
using tonquill::pinLibraryLoads;

namespace
{
// Reads in binary, so the comparison is byte for byte. A file that cannot be opened gives an empty
// string.
std::string readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// text is written before the caller goes on.
void writeFile (const fs::path& file, const std::string& text)
{
    std::ofstream (file, std::ios::binary) << text;
}

// Takes the resource name, such as "maths_lib", not the file name "maths.lib". The name must exist
// in BinaryData.
std::string resourceText (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    return { data, static_cast<size_t> (size) };
}

// The folder's path becomes part of the text through the pinned loads, so dir must be the folder
// that was installed to.
std::string installedText (const char* resourceName, const fs::path& dir)
{
    return pinLibraryLoads (resourceText (resourceName), dir.string());
}

std::set<std::string> libraryNames()
{
    return { BinaryData::originalFilenames, BinaryData::originalFilenames + BinaryData::namedResourceListSize };
}

// Lists one level only, with hidden files, subfolders and dangling links included, so a comparison
// with libraryNames() also finds leftovers.
std::set<std::string> entriesIn (const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator (dir))
        names.insert (entry.path().filename().string());
    return names;
}

// Runs the body in a child process and returns its exit status (-1 when it did not exit).
template <typename Body>
int inChild (Body body)
{
    const pid_t pid = ::fork();
    // _exit ends the child at once; a normal return would let it run the remaining tests and the
    // parent's exit handlers. The status keeps only 8 bits, so a body should return 0 to 255.
    if (pid == 0)
        ::_exit (body());
    int status = 0;
    ::waitpid (pid, &status, 0);
    // A child killed by a signal gives -1, which cannot be mistaken for a status of its own.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// Holds a fresh product folder for each test and the path of the library folder inside it, which
// the installer has to create.
class LibraryInstaller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time apart.
        product = fs::temp_directory_path()
                  / ("tonquill-" + std::string (info->name()) + "-" + std::to_string (::getpid())) / "Tonquill";
        // Clears what an earlier run with the same process id may have left.
        fs::remove_all (product.parent_path());
        fs::create_directories (product);
        libraries = product / "faust-libraries";
    }

    // Deletes the parent, so the files that tests put next to the product folder go too.
    void TearDown() override { fs::remove_all (product.parent_path()); }

    // Every file in the folder gets the same old modification time.
    fs::file_time_type ageFiles() const
    {
        // Three hours back is far enough for any rewritten file to show a clearly newer time.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours (3);
        for (const auto& entry : fs::directory_iterator (libraries))
            fs::last_write_time (entry.path(), old);
        return old;
    }

    fs::path product;
    fs::path libraries;
};
} // namespace

TEST_F (LibraryInstaller, FreshFolderGetsExactlyTheFiftyPinnedFiles)
{
    const auto install = installFaustLibraries (product.string());

    EXPECT_EQ (install.folder, libraries.string());
    EXPECT_TRUE (install.failures.empty());
    EXPECT_EQ (install.written.size(), 50u);
    ASSERT_EQ (entriesIn (libraries), libraryNames());

    // Finds library, import and component calls with a quoted argument and captures the path. The
    // raw string needs its own delimiter because the pattern contains a bracket followed by a
    // quote.
    const std::regex load (R"re(\b(?:library|import|component)\s*\(\s*"([^"]*)"\s*\))re");
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto file = libraries / BinaryData::originalFilenames[i];
        const auto text = readFile (file);
        EXPECT_EQ (text, installedText (BinaryData::namedResourceList[i], libraries)) << file;

        for (std::sregex_iterator it (text.begin(), text.end(), load), end; it != end; ++it)
        {
            const fs::path loaded = (*it)[1].str();
            // Loads of other kinds of file are not pinned to the folder and are skipped.
            if (loaded.extension() != ".lib")
                continue;
            // Each library load must point straight into this folder and, by the next check, at a
            // file that is there.
            EXPECT_EQ (loaded.parent_path(), libraries) << file << ": " << loaded;
            EXPECT_TRUE (fs::is_regular_file (loaded)) << file << ": " << loaded;
        }
    }
}

TEST_F (LibraryInstaller, SecondRunWritesNothingAndRestoresAChangedByte)
{
    installFaustLibraries (product.string());
    const auto old = ageFiles();

    auto again = installFaustLibraries (product.string());
    EXPECT_TRUE (again.written.empty());
    EXPECT_TRUE (again.removed.empty());
    EXPECT_TRUE (again.failures.empty());

    auto maths = readFile (libraries / "maths.lib");
    const auto good = maths;
    // Flips one bit and keeps the size. With the old time put back below, only a comparison of the
    // contents can notice the change.
    maths[maths.size() / 2] ^= 1;
    writeFile (libraries / "maths.lib", maths);
    fs::last_write_time (libraries / "maths.lib", old);

    again = installFaustLibraries (product.string());
    EXPECT_EQ (again.written, std::vector<std::string> { "maths.lib" });
    EXPECT_EQ (readFile (libraries / "maths.lib"), good);
    // The other files must keep their old time, which shows that the repair rewrote just the
    // damaged one.
    for (const auto& entry : fs::directory_iterator (libraries))
        if (entry.path().filename() != "maths.lib")
            EXPECT_EQ (fs::last_write_time (entry.path()), old) << entry.path();

    // A truncated file is restored too.
    writeFile (libraries / "basics.lib", "");
    again = installFaustLibraries (product.string());
    EXPECT_EQ (again.written, std::vector<std::string> { "basics.lib" });
    EXPECT_EQ (readFile (libraries / "basics.lib"), installedText ("basics_lib", libraries));
}

TEST_F (LibraryInstaller, StraysGoSubfoldersStay)
{
    installFaustLibraries (product.string());
    writeFile (libraries / "notes.txt", "stray");
    writeFile (libraries / ".hidden", "stray");
    // The ending does not protect a file: this name is not among the embedded ones, so it counts
    // as a stray.
    writeFile (libraries / "mi.lib", "stray");
    fs::create_directory (libraries / "mine");
    writeFile (libraries / "mine" / "keep.lib", "kept");
    // The target does not exist, so a check that follows links would not see this entry at all.
    fs::create_symlink (product / "nowhere", libraries / "dangling.lib");

    const auto install = installFaustLibraries (product.string());

    // Compared as sets, as the order of the removed names does not matter here.
    EXPECT_EQ (std::set<std::string> (install.removed.begin(), install.removed.end()),
               (std::set<std::string> { "notes.txt", ".hidden", "mi.lib", "dangling.lib" }));
    auto expected = libraryNames();
    expected.insert ("mine");
    EXPECT_EQ (entriesIn (libraries), expected);
    EXPECT_EQ (readFile (libraries / "mine" / "keep.lib"), "kept");
}

TEST_F (LibraryInstaller, ObsoleteFolderIsRemovedWithoutFollowingLinks)
{
    // The nested folder makes sure that the removal goes all the way down.
    fs::create_directories (product / "faust-2.88.0" / "deeper");
    writeFile (product / "faust-2.88.0" / "deeper" / "old.lib", "old");
    installFaustLibraries (product.string());
    EXPECT_FALSE (fs::exists (product / "faust-2.88.0"));

    // A link in its place goes; what it points to stays.
    const auto outside = product.parent_path() / "outside";
    fs::create_directories (outside);
    writeFile (outside / "precious.lib", "precious");
    fs::create_directory_symlink (outside, product / "faust-2.88.0");
    installFaustLibraries (product.string());
    // symlink_status looks at the link itself, so a link left behind would be found whatever
    // became of its target.
    EXPECT_FALSE (fs::exists (fs::symlink_status (product / "faust-2.88.0")));
    EXPECT_EQ (readFile (outside / "precious.lib"), "precious");
}

TEST_F (LibraryInstaller, LinksAndFoldersNamedLikeALibraryAreReplacedNotFollowed)
{
    installFaustLibraries (product.string());
    const auto outside = product.parent_path() / "elsewhere.lib";
    writeFile (outside, "someone else's file");
    fs::remove (libraries / "filters.lib");
    // Writing straight to filters.lib would go through this link and overwrite the outside file.
    fs::create_symlink (outside, libraries / "filters.lib");
    fs::remove (libraries / "reverbs.lib");
    // The folder is not empty, so it has to be removed with its contents before the file can take
    // its place.
    fs::create_directories (libraries / "reverbs.lib" / "inner");

    const auto install = installFaustLibraries (product.string());

    EXPECT_TRUE (install.failures.empty());
    EXPECT_EQ (readFile (outside), "someone else's file");
    // Without symlink_status a link to a regular file would pass as well.
    EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (libraries / "filters.lib")));
    EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (libraries / "reverbs.lib")));
    EXPECT_EQ (readFile (libraries / "filters.lib"), installedText ("filters_lib", libraries));
    EXPECT_EQ (readFile (libraries / "reverbs.lib"), installedText ("reverbs_lib", libraries));
    EXPECT_EQ (entriesIn (libraries), libraryNames());
}

TEST_F (LibraryInstaller, FolderThatCannotBeMadeStillGivesThePath)
{
    // A regular file in the folder's place makes creating the folder fail, and with it each write
    // into it.
    writeFile (libraries, "a file where the folder should be");

    const auto install = installFaustLibraries (product.string());

    EXPECT_EQ (install.folder, libraries.string());
    EXPECT_TRUE (install.written.empty());
    // One failure for the folder and one for each of the 50 libraries. ASSERT ends the test here
    // if the list is shorter, before the entries below are read.
    ASSERT_EQ (install.failures.size(), 51u);
    EXPECT_EQ (install.failures[0], "Could not create " + libraries.string());
    EXPECT_EQ (install.failures[1], "Could not write " + (libraries / "aanl.lib").string());
    EXPECT_EQ (readFile (libraries), "a file where the folder should be");

    // The plug-in goes on; a compile names the library it cannot find.
    const auto compiled = tonquill::CompiledEffect::compile ("import(\"stdfaust.lib\");\nprocess = _, _;",
                                                             tonquill::Backend::Compiled, install.folder);
    EXPECT_EQ (compiled.effect, nullptr);
    EXPECT_EQ (compiled.error, "stdfaust.lib is not one of the libraries bundled with Tonquill.");
}

TEST_F (LibraryInstaller, FailedWriteLeavesNoTruncatedLibraryAndNoTemporaryFile)
{
    installFaustLibraries (product.string());
    // Both files are out of date, so the installer has to try to write both.
    writeFile (libraries / "filters.lib", "an older filters.lib");
    writeFile (libraries / "version.lib", "an older version.lib");

    // Files over 20 kB cannot be written in the child: filters.lib fails, version.lib does not.
    const int failures = inChild ([this]
    {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write returns an error that the installer can handle.
        std::signal (SIGXFSZ, SIG_IGN);
        // Sets the soft and the hard limit. An ordinary process cannot raise the hard one again,
        // hence the child.
        const rlimit limit { 20000, 20000 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        return static_cast<int> (installFaustLibraries (product.string()).failures.size());
    });

    EXPECT_GE (failures, 1);
    // The old text must survive whole, so a failed write may not have touched the file in place.
    EXPECT_EQ (readFile (libraries / "filters.lib"), "an older filters.lib");
    EXPECT_EQ (readFile (libraries / "version.lib"), installedText ("version_lib", libraries));
    EXPECT_EQ (entriesIn (libraries), libraryNames());
}

TEST (ProductFolder, FollowsXdgConfigHomeWhenItIsAbsolute)
{
    const int status = inChild ([]
    {
        ::setenv ("HOME", "/home/someone", 1);
        struct Case
        {
            const char* xdg;
            const char* folder;
        };
        // Only an absolute XDG_CONFIG_HOME is used; an empty, relative or unset one falls back to
        // .config under HOME.
        const Case cases[] = { { "/data/config", "/data/config/Tonquill" },
                               { "", "/home/someone/.config/Tonquill" },
                               { "relative/config", "/home/someone/.config/Tonquill" },
                               { nullptr, "/home/someone/.config/Tonquill" } };
        for (const auto& c : cases)
        {
            if (c.xdg != nullptr)
                ::setenv ("XDG_CONFIG_HOME", c.xdg, 1);
            else
                ::unsetenv ("XDG_CONFIG_HOME");
            if (tonquill::productFolder() != c.folder)
                return 1;
        }
        return 0;
    });
    EXPECT_EQ (status, 0);
}

TEST_F (LibraryInstaller, EnsureInstallsOncePerProcess)
{
    const auto config = product.parent_path();
    // Removes the folder that SetUp made, so the first call has to create the whole path.
    fs::remove_all (product);

    // The install happens once per process, so it runs in a child and leaves the test process
    // without a cached folder.
    const int status = inChild ([&config]
    {
        ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        const auto dir = (config / "Tonquill" / "faust-libraries").string();

        // Several first calls at once: one installs, all get the folder.
        std::vector<std::string> results (8);
        std::vector<std::thread> threads;
        for (auto& result : results)
            threads.emplace_back ([&result] { result = tonquill::ensureFaustLibraries(); });
        for (auto& thread : threads)
            thread.join();
        for (const auto& result : results)
            if (result != dir)
                return 1;
        if (entriesIn (dir) != libraryNames())
            return 1;

        // Later calls return the cached path without touching the disk.
        fs::remove (fs::path (dir) / "maths.lib");
        ::setenv ("XDG_CONFIG_HOME", "/nowhere", 1);
        // A second install would bring maths.lib back, and a path worked out again would start
        // with /nowhere. Status 2 tells this failure from the earlier ones.
        if (tonquill::ensureFaustLibraries() != dir || fs::exists (fs::path (dir) / "maths.lib"))
            return 2;
        return 0;
    });
    EXPECT_EQ (status, 0);

    // The next process restores the file.
    EXPECT_EQ (inChild ([&config]
    {
        ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        return fs::exists (fs::path (tonquill::ensureFaustLibraries()) / "maths.lib") ? 0 : 1;
    }),
               0);
}
