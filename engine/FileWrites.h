#pragma once

#include <cstddef>

#include <sys/types.h>

namespace tonquill
{

// Writes all the bytes, going on after interruptions by signals. False on an error or a
// write that makes no progress.
bool writeAll (int fd, const char* data, size_t size);

enum class NewFile
{
    written,
    exists,    // something, a link included, is already at the path
    failed
};

// Creates the file, which must not exist yet, with the bytes and syncs it to disk. Unless
// the result is 'written', nothing new is left at the path.
NewFile writeNewFile (const char* path, const char* data, size_t size, mode_t mode);

} // namespace tonquill
