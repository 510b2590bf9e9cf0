/*
 * Writes whole buffers to descriptors and to newly created files.
 */
#include "FileWrites.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tonquill
{

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t> (written);
    }
    return true;
}

NewFile writeNewFile (const char* path, const char* data, size_t size, mode_t mode)
{
    // O_EXCL makes open fail when the name is taken, so the unlink below removes only a file
    // created here.
    const int fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errno == EEXIST ? NewFile::exists : NewFile::failed;

    bool ok = writeAll (fd, data, size) && ::fsync (fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    ok = ::close (fd) == 0 && ok;
    if (ok)
        return NewFile::written;
    ::unlink (path);
    return NewFile::failed;
}

} // namespace tonquill
