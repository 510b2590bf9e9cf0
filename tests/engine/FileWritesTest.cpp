/*
 * Checks that writeNewFile creates a file with the exact bytes and mode asked for, and refuses a
 * name that is already taken. The fixture gives each test its own folder under the system's
 * temporary directory. Results are read back through readFile and stat, independently of the
 * function under test.
 */
#include "FileWrites.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tonquill::NewFile;
using tonquill::writeNewFile;

namespace
{
std::string readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

class FileWrites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep concurrent runs and neighbouring tests out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("tonquill-filewrites-" + std::to_string (::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dir);
    }

    void TearDown() override
    {
        // With an error_code, remove_all reports a failed clean-up there instead of throwing out
        // of the teardown.
        std::error_code ec;
        fs::remove_all (dir, ec);
    }

    fs::path dir;
};
} // namespace

TEST_F (FileWrites, NewFileGetsTheBytesAndTheMode)
{
    const auto file = dir / "new.txt";
    // The explicit length keeps the bytes from the embedded null on; from the literal alone the
    // string would be just "a".
    const std::string text ("a\0b", 3);
    ASSERT_EQ (writeNewFile (file.c_str(), text.data(), text.size(), 0600), NewFile::written);
    EXPECT_EQ (readFile (file), text);

    struct stat info {};
    ASSERT_EQ (::stat (file.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

// "exists" tells a caller to try another name; "failed" that no name will do.
TEST_F (FileWrites, NeverWritesOverOrThroughWhatIsThere)
{
    const auto file = dir / "old.txt";
    std::ofstream (file) << "old";
    fs::create_symlink (file, dir / "link.txt");
    // This link's target does not exist, so following it would create nowhere.txt; the link itself
    // must count as a taken name.
    fs::create_symlink (dir / "nowhere.txt", dir / "dangling.txt");

    for (const auto& name : { "old.txt", "link.txt", "dangling.txt" })
        EXPECT_EQ (writeNewFile ((dir / name).c_str(), "new", 3, 0644), NewFile::exists) << name;
    EXPECT_EQ (readFile (file), "old");
    EXPECT_FALSE (fs::exists (dir / "nowhere.txt"));

    EXPECT_EQ (writeNewFile ((dir / "missing" / "x.txt").c_str(), "new", 3, 0644), NewFile::failed);
    EXPECT_EQ (writeNewFile ((file / "x.txt").c_str(), "new", 3, 0644), NewFile::failed);
}
