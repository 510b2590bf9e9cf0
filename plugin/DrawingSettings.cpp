/*
 * Keeps one process-wide set of drawing settings behind a mutex, with an atomic change counter
 * beside it. A reader can poll the counter without locking and copy the settings again once the
 * number has moved.
 */
#include "DrawingSettings.h"

#include <atomic>
#include <mutex>

namespace
{
    DrawingSettings gDrawing;
    std::mutex gDrawingLock;
    std::atomic<int32_t> gDrawingVersion { 0 };

    // The cuts lie midway between neighbouring steps: 0.6 becomes 0.5 and 0.8 becomes 1.
    float snapResolution (float resolution)
    {
        if (resolution >= 0.75f)
            return 1.0f;

        if (resolution >= 0.375f)
            return 0.5f;

        return 0.25f; // also NaN
    }

    int snapFps (int fps)
    {
        if (fps >= 45)
            return 60;

        if (fps >= 22)
            return 30;

        return 15;
    }
}

DrawingSettings currentDrawing()
{
    std::lock_guard<std::mutex> lock (gDrawingLock);
    return gDrawing;
}

void setCurrentDrawing (DrawingSettings settings)
{
    settings.resolution = snapResolution (settings.resolution);
    settings.fps = snapFps (settings.fps);

    {
        std::lock_guard<std::mutex> lock (gDrawingLock);

        if (settings.resolution == gDrawing.resolution
            && settings.fps == gDrawing.fps
            && settings.still == gDrawing.still)
            return;

        gDrawing = settings;
    }

    // Comes after the store, so that whoever sees the new count also copies settings at least that
    // new.
    gDrawingVersion.fetch_add (1);
}

int32_t drawingVersion()
{
    return gDrawingVersion.load();
}
