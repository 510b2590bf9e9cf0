#pragma once

#include "looks/DiscFrame.h"

#include <functional>
#include <memory>

/** The four looks' compiled programs and the one triangle that covers the viewport. Lives on the
    OpenGL render thread: every call needs the context active. */
class LookProgramSet
{
public:
    explicit LookProgramSet (juce::OpenGLContext& context);
    ~LookProgramSet();

    /** Compiles and links every look (a failing look stays empty, silently); the triangle is made
        only when the Disc look exists. The fragment programs come from LookPrograms::fragment
        unless given. */
    void create (const std::function<juce::String (int)>& fragmentOf = {});
    void release();

    /** The look's program and the triangle exist. */
    bool canDraw (int look) const;

    /** Draws the look over a width × height viewport of the current target: cleared to the
        Disc look's background, no blending, the frame as the program's inputs. */
    void draw (int look, const DiscFrame& frame, int width, int height);

private:
    // Where a linked program takes its inputs, looked up once; -1 for one it does not use.
    struct Locations
    {
        GLint position = -1;
        GLint res = -1, time = -1, intro = -1, low = -1, mid = -1, high = -1, level = -1, kick = -1, busy = -1,
              spin = -1, spec = -1;
    };

    juce::OpenGLContext& context;
    std::array<std::unique_ptr<juce::OpenGLShaderProgram>, 4> programs;
    std::array<Locations, 4> locations;
    GLuint vertexBuffer = 0;

    JUCE_DECLARE_NON_COPYABLE (LookProgramSet)
};
