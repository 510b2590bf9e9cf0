#pragma once

#include <juce_opengl/juce_opengl.h>

#include <array>

/** One frame of inputs for the animated background; a plain value, copied whole. */
struct DiscFrame
{
    static constexpr int numSpecBands = 64;

    float time = 0.0f;  // animation time in seconds
    float intro = 1.0f; // 0: the small opening emblem, 1: the full background
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float level = 0.0f;
    float kick = 0.0f;
    float busy = 0.0f; // 0 … 1 while an effect is being built
    float spin = 0.0f; // rotation phase in radians
    std::array<float, numSpecBands> spec {};
    int look = 2; // Theme::Look

    /** Field by field: every float exactly equal and the same look. */
    bool operator== (const DiscFrame& other) const;
    bool operator!= (const DiscFrame& other) const { return ! (*this == other); }
};
