#pragma once

#include <juce_opengl/juce_opengl.h>

/** The framework paints the window's components into a texture of the window's pixel size and
    lays it over the background after every frame, one texel on each pixel, but samples it with
    linear filtering, which software OpenGL pays for on every pixel of every frame. This finds that
    texture (the one of the window's size held by a frame buffer other than `own`) and has it
    sampled nearest, which lays the same pixels. Render thread, with the context active and the
    window's frame buffer bound; true once the texture was found. */
bool sampleComponentLayerNearest (int width, int height, GLuint own);
