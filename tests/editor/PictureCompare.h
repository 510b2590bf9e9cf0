#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

// Measures for comparing pictures in tests.

/** The largest difference of the two colours' red, green and blue levels. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

/** A set of pixels: how many, their mean position and their bounds. */
struct PixelRegion
{
    int count = 0;
    double centreX = 0.0;
    double centreY = 0.0;
    juce::Rectangle<int> bounds;
};

template <typename Predicate>
PixelRegion pixelsWhere (const juce::Image& picture, Predicate&& selected)
{
    PixelRegion region;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (selected (x, y))
            {
                ++region.count;
                region.centreX += x;
                region.centreY += y;
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                region.bounds = region.count == 1 ? pixel : region.bounds.getUnion (pixel);
            }

    if (region.count > 0)
    {
        region.centreX /= region.count;
        region.centreY /= region.count;
    }

    return region;
}

/** Pixels further than `threshold` levels from `reference`. */
inline PixelRegion differingFrom (const juce::Image& picture, juce::Colour reference, int threshold)
{
    return pixelsWhere (picture, [&] (int x, int y) { return channelDistance (picture.getPixelAt (x, y), reference) > threshold; });
}

/** Pixels that are not exactly equal in two pictures of the same size. */
inline PixelRegion changedBetween (const juce::Image& a, const juce::Image& b)
{
    return pixelsWhere (a, [&] (int x, int y) { return a.getPixelAt (x, y) != b.getPixelAt (x, y); });
}

struct PictureDifference
{
    double meanLevels = 0.0;           // mean over pixels of the largest channel difference
    double fractionAbove4Levels = 0.0; // pixels differing by more than 4 levels
};

/** Compares two pictures of the same size. */
inline PictureDifference compare (const juce::Image& a, const juce::Image& b)
{
    PictureDifference d;
    const auto total = (double) a.getWidth() * a.getHeight();
    double sum = 0.0;
    int above = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto distance = channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
            sum += distance;
            above += distance > 4 ? 1 : 0;
        }

    d.meanLevels = sum / total;
    d.fractionAbove4Levels = above / total;
    return d;
}

inline bool everyPixelOpaque (const juce::Image& picture)
{
    return pixelsWhere (picture, [&] (int x, int y) { return picture.getPixelAt (x, y).getAlpha() != 255; }).count == 0;
}
