/*
 * Checks the process-wide drawing settings: their starting values, how odd values snap to the
 * supported steps, when the version counter moves, and that concurrent readers get whole values.
 * The tests share one stored value, so those that follow the counter first store a known setting
 * and then compare against the version read after it.
 */
#include "DrawingSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    DrawingSettings stored (float resolution, int fps, bool still = false)
    {
        setCurrentDrawing ({ resolution, fps, still });
        return currentDrawing();
    }
}

TEST (DrawingSettings, StartsAtHalfResolutionThirtyFramesMoving)
{
    // Re-run in a fresh process: other tests change the shared value.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child process cannot report expectations to this one, so the outcome travels back as its
    // exit code.
    EXPECT_EXIT (
        {
            const auto d = currentDrawing();
            const bool fresh = d.resolution == 0.5f && d.fps == 30 && ! d.still && drawingVersion() == 0;
            std::exit (fresh ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST (DrawingSettings, SnapsResolutionAndFrameRate)
{
    // The cut-offs lie midway between steps, and the midpoint goes up: 0.75 gives 1.0 and 0.375
    // gives 0.5. Values out of range end at the nearest step, and NaN at the lowest.
    const struct { float in; float out; } resolutions[] = {
        { 1.0f, 1.0f }, { 0.75f, 1.0f }, { 0.7499f, 0.5f }, { 0.375f, 0.5f }, { 0.3749f, 0.25f },
        { 0.0f, 0.25f }, { -3.0f, 0.25f }, { 40.0f, 1.0f }, { std::nanf (""), 0.25f }
    };

    for (const auto& r : resolutions)
        EXPECT_EQ (stored (r.in, 30).resolution, r.out) << r.in;

    // 45, midway between 30 and 60, goes up. The midpoint of 15 and 30 is 22.5, yet 22 already
    // counts as 30; 21 is the highest rate that gives 15.
    const struct { int in; int out; } rates[] = {
        { 60, 60 }, { 45, 60 }, { 44, 30 }, { 22, 30 }, { 21, 15 }, { 0, 15 }, { -60, 15 }, { 1000, 60 }
    };

    for (const auto& r : rates)
        EXPECT_EQ (stored (0.5f, r.in).fps, r.out) << r.in;
}

TEST (DrawingSettings, CounterMovesOnlyOnARealChange)
{
    setCurrentDrawing ({ 0.5f, 30, false });
    const auto before = drawingVersion();

    // 0.6 lies below 0.75 and 40 below 45, so they become 0.5 and 30 again.
    setCurrentDrawing ({ 0.6f, 40, false }); // snaps to what is stored
    EXPECT_EQ (drawingVersion(), before);

    setCurrentDrawing ({ 0.5f, 30, true });
    EXPECT_EQ (drawingVersion(), before + 1);
    EXPECT_TRUE (currentDrawing().still);

    // Two fields change in one call, and the counter still moves by one.
    setCurrentDrawing ({ 0.25f, 15, true });
    EXPECT_EQ (drawingVersion(), before + 2);
}

TEST (DrawingSettings, ReadersNeverSeeAHalfWrittenValue)
{
    // The two differ in every field, so any mixture matches neither. Both use supported steps,
    // since snapping would otherwise alter them and make the exact comparisons fail.
    const DrawingSettings a { 1.0f, 60, true };
    const DrawingSettings b { 0.25f, 15, false };
    // Stored before the readers start, or they could see an earlier test's value and count it as
    // torn.
    setCurrentDrawing (a);

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::vector<std::thread> readers;

    for (int i = 0; i < 3; ++i)
        readers.emplace_back ([&]
        {
            while (! done.load())
            {
                const auto d = currentDrawing();
                const bool isA = d.resolution == a.resolution && d.fps == a.fps && d.still == a.still;
                const bool isB = d.resolution == b.resolution && d.fps == b.fps && d.still == b.still;

                if (! isA && ! isB)
                    ++torn;
            }
        });

    const auto before = drawingVersion();

    // Starts with b because a is already stored. That makes each of the 20000 calls a real change;
    // starting with a would move the counter only 19999 times.
    for (int i = 0; i < 20000; ++i)
        setCurrentDrawing (i % 2 == 0 ? b : a);

    done = true;

    for (auto& t : readers)
        t.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (drawingVersion(), before + 20000);
}
