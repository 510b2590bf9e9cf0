/*
 * Compiles one shader program per look and paints a chosen look over the whole viewport, with the
 * values of a DiscFrame as uniforms. create fills the programs, their attribute locations and one
 * shared vertex buffer; draw reads them, and release gives them back. These three make OpenGL
 * calls, so the context must be active on the calling thread. A look whose shaders fail keeps an
 * empty slot, which canDraw reports and draw skips.
 */
#include "LookProgramSet.h"

#include "LookPrograms.h"
#include "Theme.h"

using namespace juce::gl;

LookProgramSet::LookProgramSet (juce::OpenGLContext& c)
    : context (c)
{
}

LookProgramSet::~LookProgramSet() = default;

void LookProgramSet::create (const std::function<juce::String (int)>& fragmentOf)
{
    const auto vertexText = juce::OpenGLHelpers::translateVertexShaderToV3 (LookPrograms::vertex());

    // One look's failure leaves the others usable; its slot is cleared so that no program from an
    // earlier call stays there.
    for (size_t i = 0; i < programs.size(); ++i)
    {
        auto program = std::make_unique<juce::OpenGLShaderProgram> (context);
        const auto fragment = fragmentOf != nullptr ? fragmentOf ((int) i) : LookPrograms::fragment ((int) i);
        const auto fragmentText = juce::OpenGLHelpers::translateFragmentShaderToV3 (fragment);

        if (program->addVertexShader (vertexText) && program->addFragmentShader (fragmentText) && program->link())
        {
            positionAttributes[i] = context.extensions.glGetAttribLocation (program->getProgramID(), "position");
            programs[i] = std::move (program);
        }
        else
        {
            programs[i].reset();
        }
    }

    // Returning here makes no vertex buffer, and canDraw needs one, so a fresh set without the
    // Disc program draws no look.
    if (programs[(size_t) Theme::Look::Disc] == nullptr)
        return;

    // One triangle covers the clip square from -1 to 1: its long edge runs from (3, -1) to (-1, 3)
    // and passes through the corner (1, 1).
    const GLfloat corners[] = { -1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f };
    context.extensions.glGenBuffers (1, &vertexBuffer);
    context.extensions.glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    context.extensions.glBufferData (GL_ARRAY_BUFFER, sizeof (corners), corners, GL_STATIC_DRAW);
    context.extensions.glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void LookProgramSet::release()
{
    if (vertexBuffer != 0)
        context.extensions.glDeleteBuffers (1, &vertexBuffer);

    vertexBuffer = 0;

    for (auto& program : programs)
        program.reset();
}

bool LookProgramSet::canDraw (int look) const
{
    // The range check comes first, so a negative look is never cast to an index.
    return juce::isPositiveAndBelow (look, (int) programs.size()) && programs[(size_t) look] != nullptr && vertexBuffer != 0;
}

void LookProgramSet::draw (int look, const DiscFrame& f, int width, int height)
{
    if (! canDraw (look))
        return;

    auto& program = *programs[(size_t) look];

    glViewport (0, 0, width, height);
    juce::OpenGLHelpers::clear (kDiscPaper);
    glDisable (GL_BLEND);

    program.use();
    program.setUniform ("uRes", (GLfloat) width, (GLfloat) height);
    program.setUniform ("uTime", f.time);
    program.setUniform ("uIntro", f.intro);
    program.setUniform ("uLow", f.low);
    program.setUniform ("uMid", f.mid);
    program.setUniform ("uHigh", f.high);
    program.setUniform ("uLevel", f.level);
    program.setUniform ("uKick", f.kick);
    program.setUniform ("uBusy", f.busy);
    program.setUniform ("uSpin", f.spin);
    program.setUniform ("uSpec", f.spec.data(), (GLsizei) f.spec.size());

    auto& gl = context.extensions;
    const auto position = positionAttributes[(size_t) look];
    gl.glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);

    // The location is -1 when the linked program has no active "position"; then only the cleared
    // background shows.
    if (position >= 0)
    {
        gl.glVertexAttribPointer ((GLuint) position, 2, GL_FLOAT, GL_FALSE, 2 * sizeof (GLfloat), nullptr);
        gl.glEnableVertexAttribArray ((GLuint) position);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        gl.glDisableVertexAttribArray ((GLuint) position);
    }

    gl.glBindBuffer (GL_ARRAY_BUFFER, 0);
    gl.glUseProgram (0);
}
