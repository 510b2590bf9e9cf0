// The capture's push runs as the audio thread would while another thread takes
// snapshots: the real-time build checks push, the thread build the hand-over.

#include "AudioCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST (AudioCaptureOnTheAudioThread, PushesWhileSnapshotsAreTaken)
{
    tonquill::AudioCapture capture;
    capture.prepare (96000.0, 0.05); // 2400 reduced samples, so the ring wraps many times

    // Every block holds one value, so every reduced sample is one of the block values.
    constexpr int blocks = 2000, blockSize = 512;
    std::thread audio ([&capture]
    {
        std::vector<float> left (blockSize), right (blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            std::fill (left.begin(), left.end(), static_cast<float> (b % 7));
            std::fill (right.begin(), right.end(), -static_cast<float> (b % 7));
            capture.push (left.data(), right.data(), blockSize);
            capture.push (left.data(), nullptr, 0);
        }
    });

    std::vector<float> l, r;
    std::size_t last = 0;
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_DOUBLE_EQ (capture.snapshot (l, r), 48000.0);
        ASSERT_EQ (l.size(), r.size());
        EXPECT_GE (l.size(), last);
        EXPECT_LE (l.size(), 2400u);
        last = l.size();
        for (auto x : l)
            EXPECT_TRUE (x >= 0.0f && x <= 6.0f && x == static_cast<float> (static_cast<int> (x))) << x;
    }
    audio.join();

    capture.snapshot (l, r);
    ASSERT_EQ (l.size(), 2400u);
    // The last 2400 reduced samples are the last 9.375 blocks: values of blocks 1990 to 1999.
    EXPECT_EQ (l.back(), static_cast<float> (1999 % 7));
    EXPECT_EQ (r.back(), -static_cast<float> (1999 % 7));
    EXPECT_EQ (l.front(), static_cast<float> (1990 % 7));
}
