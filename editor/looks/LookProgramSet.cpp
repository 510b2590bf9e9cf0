/*
 * Compiles one program per look, keeps it with its input locations under the look's number, and
 * draws it with a single oversized triangle. The order is create, then draw as often as needed,
 * then release while the context is still active. The vertex buffer's id doubles as the sign that
 * drawing is possible, and canDraw checks it together with the look's program.
 */
#include "looks/LookProgramSet.h"

#include "looks/LookPrograms.h"
#include "looks/Theme.h"

using namespace juce::gl;

LookProgramSet::LookProgramSet (juce::OpenGLContext& c)
    : context (c)
{
}

// The buffer is not deleted here, so release has to run first.
LookProgramSet::~LookProgramSet() = default;

void LookProgramSet::create (const std::function<juce::String (int)>& fragmentOf)
{
    const auto vertexText = juce::OpenGLHelpers::translateVertexShaderToV3 (LookPrograms::vertex());

    for (size_t i = 0; i < programs.size(); ++i)
    {
        auto program = std::make_unique<juce::OpenGLShaderProgram> (context);
        const auto fragment = fragmentOf != nullptr ? fragmentOf ((int) i) : LookPrograms::fragment ((int) i);
        const auto fragmentText = juce::OpenGLHelpers::translateFragmentShaderToV3 (fragment);

        if (program->addVertexShader (vertexText) && program->addFragmentShader (fragmentText) && program->link())
        {
            const auto id = program->getProgramID();
            const auto uniform = [&] (const char* name) { return context.extensions.glGetUniformLocation (id, name); };
            // The order must match the fields of Locations. A uniform that the linker dropped gets
            // -1, which glUniform calls ignore.
            locations[i] = { context.extensions.glGetAttribLocation (id, "position"),
                             uniform ("uRes"), uniform ("uTime"), uniform ("uIntro"), uniform ("uLow"), uniform ("uMid"),
                             uniform ("uHigh"), uniform ("uLevel"), uniform ("uKick"), uniform ("uBusy"),
                             uniform ("uSpin"), uniform ("uSpec") };
            programs[i] = std::move (program);
        }
        else
        {
            programs[i].reset();
        }
    }

    // Without the Disc program no buffer is made, so canDraw refuses every look, even those that
    // linked.
    if (programs[(size_t) Theme::Look::Disc] == nullptr)
        return;

    // The slanted side of the triangle runs from (3, -1) to (-1, 3) and passes through (1, 1), so
    // the whole -1 to 1 square is covered.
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

    // Zero makes canDraw false and keeps a second release from deleting the buffer again.
    vertexBuffer = 0;

    for (auto& program : programs)
        program.reset();
}

bool LookProgramSet::canDraw (int look) const
{
    // The range test comes first, so -1 or 4 never reaches the array.
    return juce::isPositiveAndBelow (look, (int) programs.size()) && programs[(size_t) look] != nullptr && vertexBuffer != 0;
}

void LookProgramSet::draw (int look, const DiscFrame& f, int width, int height)
{
    if (! canDraw (look))
        return;

    const auto& at = locations[(size_t) look];
    auto& gl = context.extensions;

    // The viewport and the disabled blending stay set after the call; a caller that needs other
    // values sets them itself.
    glViewport (0, 0, width, height);
    juce::OpenGLHelpers::clear (Theme::get (Theme::Look::Disc).background);
    glDisable (GL_BLEND);

    programs[(size_t) look]->use();
    gl.glUniform2f (at.res, (GLfloat) width, (GLfloat) height);
    gl.glUniform1f (at.time, f.time);
    gl.glUniform1f (at.intro, f.intro);
    gl.glUniform1f (at.low, f.low);
    gl.glUniform1f (at.mid, f.mid);
    gl.glUniform1f (at.high, f.high);
    gl.glUniform1f (at.level, f.level);
    gl.glUniform1f (at.kick, f.kick);
    gl.glUniform1f (at.busy, f.busy);
    gl.glUniform1f (at.spin, f.spin);
    gl.glUniform1fv (at.spec, (GLsizei) f.spec.size(), f.spec.data());

    gl.glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);

    // A location of -1 would turn into a huge index when cast, so then only the cleared background
    // remains.
    if (at.position >= 0)
    {
        // With a buffer bound, the null pointer means offset 0 in it, not client memory.
        gl.glVertexAttribPointer ((GLuint) at.position, 2, GL_FLOAT, GL_FALSE, 2 * sizeof (GLfloat), nullptr);
        gl.glEnableVertexAttribArray ((GLuint) at.position);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        gl.glDisableVertexAttribArray ((GLuint) at.position);
    }

    gl.glBindBuffer (GL_ARRAY_BUFFER, 0);
    gl.glUseProgram (0);
}
