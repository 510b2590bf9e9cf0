#pragma once

// Counts the heap calls (malloc, calloc, realloc, the aligned allocations and free) that one thread
// makes between begin and end. The functions replace the C library's for the whole test process, so
// they also see every call made inside the loaded bundle; other threads are never counted.

namespace tonquill::testhost::heapcalls
{

// Starts counting on the calling thread, from zero.
void begin() noexcept;

// Stops counting on the calling thread and returns the count.
long end() noexcept;

// Counts the heap calls fn makes on this thread.
template <typename Fn>
long during (Fn&& fn)
{
    begin();
    fn();
    return end();
}

} // namespace tonquill::testhost::heapcalls
