#pragma once

#include <cstdint>

/** How the editor's animated background is drawn; one value is shared by the
    whole process. */
struct DrawingSettings
{
    float resolution = 0.5f; // 1, 0.5 or 0.25 of the window, once stored
    int fps = 30;            // 60, 30 or 15, once stored
    bool still = false;
};

/** A copy of the process-wide value. */
DrawingSettings currentDrawing();

/** Snaps the values to the allowed ones and stores them; the change counter
    moves only when something changed. Safe from any thread. */
void setCurrentDrawing (DrawingSettings settings);

/** Counts changes of the process-wide value; read without a lock. */
int32_t drawingVersion();
