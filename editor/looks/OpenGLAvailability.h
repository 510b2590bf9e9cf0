#pragma once

#include <juce_opengl/juce_opengl.h>

/** Whether the display can give this pixel format an OpenGL context at all. Attaching a context
    where it cannot crashes the framework's render thread on Linux (it does not check for GLX),
    so a window asks first and otherwise keeps its CPU picture. Message thread. */
bool canMakeOpenGLContext (const juce::OpenGLPixelFormat& format = {});
