/*
 * Unpacks the embedded library files into a folder below the user's config folder and brings that
 * folder in line with the embedded set. ensureFaustLibraries holds a mutex, works once per process
 * and hands productFolder to installFaustLibraries, which turns exceptions into failure entries.
 * installInto then does the steps in order: drop the obsolete folder, create the target, rewrite
 * files whose bytes differ, delete strays. Problems are collected in LibraryInstall, so one bad
 * file does not stop the others.
 */
#include "FaustLibraries.h"

#include "BinaryData.h"
#include "FileWrites.h"
#include "LibraryLoads.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tonquill
{
namespace
{
bool isAbsolute (const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string homeFolder()
{
    if (const char* home = std::getenv ("HOME"); isAbsolute (home))
        return home;

    // The strings that entry points to live in this buffer, so it must last until pw_dir has been
    // copied into the returned string.
    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && isAbsolute (found->pw_dir))
        return found->pw_dir;

    return {};
}

std::string configFolder()
{
    if (const char* config = std::getenv ("XDG_CONFIG_HOME"); isAbsolute (config))
        return config;

    if (auto home = homeFolder(); ! home.empty())
        return (fs::path (home) / ".config").string();

    // No home at all: a folder that at least exists for this session.
    std::error_code ec;
    auto temp = fs::temp_directory_path (ec);
    return (ec ? fs::path ("/tmp") : temp).string();
}

// True when the file is a regular file (not a link) holding exactly these bytes.
bool holds (const fs::path& file, const std::string& text)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link to a file with the right bytes still counts
    // as different and gets replaced by a real file.
    if (! fs::is_regular_file (fs::symlink_status (file, ec)) || ec)
        return false;
    if (fs::file_size (file, ec) != text.size() || ec)
        return false;

    std::ifstream in (file, std::ios::binary);
    std::string content (text.size(), '\0');
    in.read (content.data(), static_cast<std::streamsize> (content.size()));
    return in && in.gcount() == static_cast<std::streamsize> (content.size()) && content == text;
}

// Writes the text to a new file beside the target and renames it into place, so the target
// is never seen half-written and a link in its place is replaced, not followed.
bool replaceFile (const fs::path& target, const std::string& text)
{
    // Together with the process id this keeps temporary names apart between threads and processes,
    // as in ".a.lib.tmp-41-0" and ".a.lib.tmp-41-1".
    static std::atomic<unsigned> counter { 0 };

    std::error_code ec;
    // rename cannot put a file over a directory, so a real directory goes first. A link to a
    // directory is not caught here; rename replaces the link itself.
    if (fs::is_directory (fs::symlink_status (target, ec)))
        fs::remove_all (target, ec);

    // The temporary file sits in the target's own folder because rename works only within one file
    // system.
    const auto temp = target.parent_path()
                      / ("." + target.filename().string() + ".tmp-" + std::to_string (::getpid()) + "-"
                         + std::to_string (counter++));

    if (writeNewFile (temp.c_str(), text.data(), text.size(), 0644) != NewFile::written)
        return false;
    if (::rename (temp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink (temp.c_str());
    return false;
}

void installInto (const fs::path& product, LibraryInstall& install)
{
    std::error_code ec;
    const auto obsolete = product / "faust-2.88.0";
    if (fs::exists (fs::symlink_status (obsolete, ec)))
        if (fs::remove_all (obsolete, ec); ec)
            install.failures.push_back ("Could not remove " + obsolete.string());

    const auto dir = product / "faust-libraries";
    install.folder = dir.string();
    // A failure is recorded but does not return: the folder path is still wanted, and the writes
    // below then report their own failures.
    if (fs::create_directories (dir, ec); ec || ! fs::is_directory (dir, ec))
        install.failures.push_back ("Could not create " + install.folder);

    std::set<std::string> expected;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string fileName = BinaryData::originalFilenames[i];
        // Noted before the data is checked or written, so a file whose resource is empty or whose
        // write fails is not deleted as a stray below.
        expected.insert (fileName);

        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            continue;

        // The pinned text contains the folder's path, so the comparison must use it and not the
        // raw resource. When the folder's path changes, the files differ and are rewritten.
        const auto pinned = pinLibraryLoads (std::string (data, static_cast<size_t> (size)), install.folder);
        const auto target = dir / fileName;
        if (holds (target, pinned))
            continue;
        if (replaceFile (target, pinned))
            install.written.push_back (fileName);
        else
            install.failures.push_back ("Could not write " + target.string());
    }

    // Strays are gathered first and deleted afterwards, so the folder does not change under the
    // iterator.
    std::vector<fs::path> strays;
    for (fs::directory_iterator it (dir, ec), end; ! ec && it != end; it.increment (ec))
    {
        // A separate error code, since the loop condition tests ec and one unreadable entry would
        // otherwise end the scan.
        std::error_code statusError;
        if (! expected.count (it->path().filename().string()) && ! fs::is_directory (it->symlink_status (statusError)))
            strays.push_back (it->path());
    }
    for (const auto& stray : strays)
    {
        // remove returns false without an error when the file is already gone, which counts
        // neither as removed nor as a failure.
        if (fs::remove (stray, ec))
            install.removed.push_back (stray.filename().string());
        else if (ec)
            install.failures.push_back ("Could not remove " + stray.string());
    }
}
} // namespace

std::string productFolder()
{
    return (fs::path (configFolder()) / "Tonquill").string();
}

LibraryInstall installFaustLibraries (const std::string& folder)
{
    LibraryInstall install;
    // Set before the work starts, so the caller gets the path even when installInto throws early.
    install.folder = (fs::path (folder) / "faust-libraries").string();
    try
    {
        installInto (fs::path (folder), install);
    }
    catch (const std::exception& e)
    {
        install.failures.push_back (e.what());
    }
    return install;
}

std::string ensureFaustLibraries()
{
    static std::mutex lock;
    static std::string unpacked;

    std::lock_guard<std::mutex> guard (lock);
    // The returned folder is never empty, so a failed installation is not tried again in this
    // process. Threads that arrive meanwhile wait on the lock for the first one to finish.
    if (unpacked.empty())
        unpacked = installFaustLibraries (productFolder()).folder;
    return unpacked;
}

} // namespace tonquill
