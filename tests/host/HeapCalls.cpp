/*
 * Defines the C allocation functions again so that each call can be counted on its way to glibc's
 * own __libc_ entry points, which do the real work. A thread-local flag and counter tie the two
 * halves together: begin zeroes and opens the count, the replacements add to it through note, and
 * end closes and returns it. Both ends must therefore run on the same thread, and a second begin
 * before end restarts the count, so measurements can't be nested.
 */
#include "HeapCalls.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>

// The C library's own entry points, which the replacements below forward to.
extern "C"
{
void* __libc_malloc (size_t) noexcept;
void* __libc_calloc (size_t, size_t) noexcept;
void* __libc_realloc (void*, size_t) noexcept;
void* __libc_memalign (size_t, size_t) noexcept;
void* __libc_valloc (size_t) noexcept;
void* __libc_pvalloc (size_t) noexcept;
void __libc_free (void*) noexcept;
}

namespace
{
// Plain thread-locals of the executable in its static block: reaching them never calls
// __tls_get_addr (which may itself allocate), and they need no constructor.
[[gnu::tls_model ("initial-exec")]] thread_local bool counting = false;
[[gnu::tls_model ("initial-exec")]] thread_local long count = 0;

// Runs inside malloc itself, so it must not allocate or it would call itself again.
inline void note() noexcept
{
    if (counting)
        ++count;
}
} // namespace

namespace tonquill::testhost::heapcalls
{

void begin() noexcept
{
    count = 0;
    counting = true;
}

long end() noexcept
{
    counting = false;
    return count;
}

} // namespace tonquill::testhost::heapcalls

extern "C"
{
void* malloc (size_t size) noexcept
{
    note();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size) noexcept
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size) noexcept
{
    note();
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, size_t n, size_t size) noexcept
{
    note();

    // Tests by division because the product itself could wrap: with n = SIZE_MAX / 2 + 1 and size
    // = 2, n * size would be 0. The refused call still counts, and the block at p stays valid.
    if (size != 0 && n > SIZE_MAX / size)
    {
        errno = ENOMEM;
        return nullptr;
    }

    return __libc_realloc (p, n * size);
}

void free (void* p) noexcept
{
    // Freeing null releases nothing, so it is left out of the count.
    if (p != nullptr)
        note();

    __libc_free (p);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    note();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    note();

    // The alignment must be a power of two and a multiple of the pointer size. With 8-byte
    // pointers, 24 passes the first test but 24 & 23 is 16, so it is refused. Zero passes both bit
    // tests, hence its own check.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    // Errors go back as the return value, and *result is left untouched.
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* valloc (size_t size) noexcept
{
    note();
    return __libc_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    note();
    return __libc_pvalloc (size);
}
}
