#pragma once

// Frames that OpenGL contexts in this process have shown, counted from outside the plug-in:
// the executable exports glXSwapBuffers (link it with SwapCounter.cpp and export the symbol), so
// the plug-in's calls land here first and go on to libGL's.

#include <cstdint>

namespace swapcounter
{
/** Buffer swaps since the process started. Any thread. */
std::uint64_t swaps();
} // namespace swapcounter
