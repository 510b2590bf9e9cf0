// Shows that this build really checks audio-thread code: a marked function
// that allocates must end the process.

#include "RealtimeSafe.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #define TONQUILL_TEST_REALTIME 1
 #endif
#endif

#ifdef TONQUILL_TEST_REALTIME

#include <cstdlib>

namespace
{
void* volatile sink = nullptr;

void allocatesOnTheAudioThread (size_t bytes) TONQUILL_NONBLOCKING;

void allocatesOnTheAudioThread (size_t bytes)
{
    sink = std::malloc (bytes);
}
} // namespace

TEST (RealtimeSanitizer, CatchesAnAllocationInAMarkedFunction)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (allocatesOnTheAudioThread (64), testing::ExitedWithCode (43),
                 "RealtimeSanitizer: unsafe-library-call");
}

#endif
