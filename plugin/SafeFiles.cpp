/*
 * Reads text files whole under a size limit, and brings new text to its final name through a
 * temporary file in the same folder, so that a reader finds the old text or the new, not a part. A
 * PendingFile is written when built and placed at most once; until then its destructor owns the
 * removal. Moves that succeed end with a sync of the folder. Several functions choose their next
 * step by errno, so no other call may slip in between a failing system call and its check.
 */
#include "SafeFiles.h"

#include "FileWrites.h"
#include "StrictUtf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    // The pointer leads into the File's own string, so it holds only while that File lives
    // unchanged.
    const char* path (const juce::File& file)
    {
        return file.getFullPathName().toRawUTF8();
    }

    // A new name is an entry in the folder, so the folder needs its own fsync to survive a power
    // cut. The move is done by then, so a failure here is not reported.
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (path (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    juce::String randomSuffix()
    {
        // One generator per thread needs no lock.
        static thread_local std::mt19937_64 generator { std::random_device{}() };
        return juce::String::toHexString ((juce::int64) generator());
    }
}

namespace SafeFiles
{
    bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& text)
    {
        // O_NONBLOCK: opening a pipe must not wait for a writer.
        const int fd = ::open (path (file), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return false;

        struct stat info;

        // The open descriptor is checked, not the path, so the file measured is the file read even
        // if the name is swapped meanwhile.
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
        {
            ::close (fd);
            return false;
        }

        // The size it has now, and one byte more to see whether it grew.
        std::string data ((size_t) info.st_size + 1, '\0');
        size_t length = 0;
        bool ok = true;

        // A file of 10 bytes gets a buffer of 11: the first read can bring 10, and the next has
        // one byte of room and returns 0 at the end. Only a file that grew fills the buffer and
        // doubles it.
        for (;;)
        {
            if (length == data.size())
                data.resize (data.size() * 2);

            const auto got = ::read (fd, data.data() + length, data.size() - length);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                ok = false;

            if (got <= 0)
                break;

            length += (size_t) got;

            // The file may have grown since fstat, so the limit is tested again on what was really
            // read.
            if ((juce::int64) length > maxBytes)
            {
                ok = false;
                break;
            }
        }

        ::close (fd);

        if (! ok)
            return false;

        auto* bytes = data.data();
        auto size = (int) length;

        // A byte order mark is dropped, so that it does not become the first character of the
        // text.
        if (size >= 3 && (juce::uint8) bytes[0] == 0xef && (juce::uint8) bytes[1] == 0xbb && (juce::uint8) bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }

        // Strict UTF-8 is taken as it is; the framework's reading of the rest (overlong forms,
        // surrogates) writes each character out anew.
        if (StrictUtf8::isValid (bytes, (size_t) size) && std::memchr (bytes, 0, (size_t) size) == nullptr)
        {
            // The end pointer bounds the copy, because the buffer can hold spare bytes after the
            // text.
            text = juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size));
            return true;
        }

        // Nothing is assigned before this point, so a refused file leaves the caller's string as
        // it was.
        if (! juce::CharPointer_UTF8::isValidString (bytes, size))
            return false;

        text = juce::String::fromUTF8 (bytes, size);
        return true;
    }

    PendingFile::PendingFile (const juce::File& folder, const juce::String& text)
    {
        // Only a name already taken leads to another try with a new suffix; any other failure ends
        // the loop with written still false.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            // Hidden, and without the extension of the files it becomes.
            const auto candidate = folder.getChildFile (".tonquill-" + randomSuffix() + ".tmp");
            const auto result = tonquill::writeNewFile (path (candidate), text.toRawUTF8(), text.getNumBytesAsUTF8(), 0666);

            if (result == tonquill::NewFile::exists)
                continue;

            if (result == tonquill::NewFile::written)
            {
                // Set only after a successful write, so the destructor cannot unlink a file that
                // belongs to someone else.
                temporary = candidate;
                written = true;
            }

            return;
        }
    }

    PendingFile::~PendingFile()
    {
        if (temporary != juce::File() && ! placed)
            ::unlink (path (temporary));
    }

    void PendingFile::copyModeFrom (const juce::File& file)
    {
        struct stat info;

        // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. If the
        // file does not exist, the temporary file keeps the mode it was created with.
        if (written && ! placed && ::stat (path (file), &info) == 0)
            ::chmod (path (temporary), info.st_mode & 07777);
    }

    bool PendingFile::replace (const juce::File& target)
    {
        if (! written || placed)
            return false;

        // Done before the rename, so the target never shows up with the wrong permissions.
        copyModeFrom (target);

        // A rename acts on the name itself: a target that is a symbolic link would be replaced,
        // not followed. linkTarget finds the file behind it.
        if (std::rename (path (temporary), path (target)) != 0)
            return false;

        placed = true;
        syncFolder (target.getParentDirectory());
        return true;
    }

    Placement PendingFile::placeAsNew (const juce::File& target)
    {
        if (! written || placed)
            return Placement::failed;

        // A hard link never replaces an existing file.
        if (::link (path (temporary), path (target)) == 0)
        {
            ::unlink (path (temporary));
            // The link gave the file a second name and the unlink took the first, so the
            // destructor has nothing left to remove.
            placed = true;
            syncFolder (target.getParentDirectory());
            return Placement::placed;
        }

        if (errno == EEXIST)
            return Placement::targetExists;

        // File systems without hard links.
        if (::renameat2 (AT_FDCWD, path (temporary), AT_FDCWD, path (target), RENAME_NOREPLACE) == 0)
        {
            placed = true;
            syncFolder (target.getParentDirectory());
            return Placement::placed;
        }

        if (errno == EEXIST)
            return Placement::targetExists;

        // EINVAL and ENOSYS mean that the no-replace rename is not supported here; any other error
        // would meet a plain rename too.
        if (errno != EINVAL && errno != ENOSYS)
            return Placement::failed;

        struct stat info;

        // lstat does not follow links, so a dangling link counts as an existing target.
        if (::lstat (path (target), &info) == 0)
            return Placement::targetExists;

        if (std::rename (path (temporary), path (target)) != 0)
            return Placement::failed;

        placed = true;
        syncFolder (target.getParentDirectory());
        return Placement::placed;
    }

    bool replaceWithText (const juce::File& target, const juce::String& text)
    {
        // The temporary file goes into the target's own folder because a rename cannot cross file
        // systems.
        PendingFile pending (target.getParentDirectory(), text);
        return pending.replace (target);
    }

    juce::File linkTarget (const juce::File& file)
    {
        char resolved[PATH_MAX];

        // realpath succeeds only when the whole path exists, and then also resolves links among
        // the parent folders.
        if (::realpath (path (file), resolved) != nullptr)
            return juce::File (juce::CharPointer_UTF8 (resolved));

        // A dangling link: follow the chain by hand to the missing file.
        auto current = file;

        // The bound ends a loop of links, which yields the empty File below.
        for (int hops = 0; hops < 40; ++hops)
        {
            char target[PATH_MAX];
            // readlink writes no terminating zero, so the length it returns marks the end of the
            // text.
            const auto length = ::readlink (path (current), target, sizeof (target) - 1);

            // Not a link, or nothing there: the chain ends at this path.
            if (length <= 0)
                return current;

            const auto text = juce::String::fromUTF8 (target, (int) length);
            // A relative link counts from the folder that holds it: /a/link containing b/file
            // leads to /a/b/file.
            current = text.startsWithChar ('/') ? juce::File (text) : current.getParentDirectory().getChildFile (text);
        }

        return {};
    }

    bool moveAside (const juce::File& file, const juce::String& suffix)
    {
        // With the suffix ".bad", x becomes x.bad, then x.bad-2, up to x.bad-1000.
        for (int n = 1; n <= 1000; ++n)
        {
            const juce::File aside (file.getFullPathName() + suffix + (n == 1 ? juce::String() : "-" + juce::String (n)));

            if (::renameat2 (AT_FDCWD, path (file), AT_FDCWD, path (aside), RENAME_NOREPLACE) == 0)
            {
                syncFolder (file.getParentDirectory());
                return true;
            }

            if (errno == EEXIST)
                continue;

            if (errno != EINVAL && errno != ENOSYS)
                return false;

            // File systems without the no-replace rename.
            if (::link (path (file), path (aside)) == 0)
            {
                ::unlink (path (file));
                syncFolder (file.getParentDirectory());
                return true;
            }

            // A taken name moves on to the next number here as well.
            if (errno != EEXIST)
                return false;
        }

        return false;
    }

    FileLock::FileLock (const juce::File& lockFile, int timeoutMs)
    {
        const int handle = ::open (path (lockFile), O_RDWR | O_CREAT | O_CLOEXEC, 0666);

        if (handle < 0)
            return;

        // A negative timeout counts as 0, which still allows one try.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

        for (;;)
        {
            // flock has no timeout, so the lock is polled. It belongs to this opening of the file,
            // which is why a second FileLock in the same process is shut out too.
            if (::flock (handle, LOCK_EX | LOCK_NB) == 0)
            {
                // Set only once the lock is held; isLocked relies on that.
                fd = handle;
                return;
            }

            if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        ::close (handle);
    }

    FileLock::~FileLock()
    {
        // The lock file stays on disk: if it were deleted, a waiter could lock the old file while
        // a newcomer locks a new one of the same name.
        if (fd >= 0)
        {
            ::flock (fd, LOCK_UN);
            ::close (fd);
        }
    }
}
