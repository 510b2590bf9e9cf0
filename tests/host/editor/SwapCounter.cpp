#include "SwapCounter.h"

// Kept apart from the framework's headers: Xlib's macros clash with them.
#include <GL/glx.h>

#include <dlfcn.h>

#include <atomic>

namespace
{
std::atomic<std::uint64_t> counted { 0 };

using SwapFunction = void (*) (Display*, GLXDrawable);

SwapFunction libraryGlXSwapBuffers()
{
    static const auto function = []
    {
        auto* found = dlsym (RTLD_NEXT, "glXSwapBuffers");

        // libGL came with the plug-in, outside the global scope.
        if (found == nullptr)
            if (auto* gl = dlopen ("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD))
                found = dlsym (gl, "glXSwapBuffers");

        return reinterpret_cast<SwapFunction> (found);
    }();

    return function;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void glXSwapBuffers (Display* display, GLXDrawable drawable)
{
    counted.fetch_add (1, std::memory_order_relaxed);

    if (auto* forward = libraryGlXSwapBuffers())
        forward (display, drawable);
}

namespace swapcounter
{
std::uint64_t swaps()
{
    return counted.load (std::memory_order_relaxed);
}
} // namespace swapcounter
