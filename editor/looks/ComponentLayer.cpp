/*
 * Tries the low frame buffer names one by one, asks each for the texture behind its first colour
 * attachment and compares that texture's size with the wanted one. colourTextureOf leaves the
 * frame buffer it asked about bound, so sampleComponentLayerNearest notes the bindings beforehand
 * and restores them after the loop.
 */
#include "looks/ComponentLayer.h"

using namespace juce::gl;

namespace
{
// Frame buffer names are handed out from 1 upwards; the window holds only a few.
constexpr GLuint namesSearched = 64;

GLuint colourTextureOf (GLuint frameBuffer)
{
    GLint type = GL_NONE;
    GLint name = 0;
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
    glGetFramebufferAttachmentParameteriv (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                           &type);

    if (type == GL_TEXTURE)
        glGetFramebufferAttachmentParameteriv (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);

    // An empty attachment or a renderbuffer gives 0, which the caller skips.
    return type == GL_TEXTURE ? (GLuint) name : 0;
}
} // namespace

bool sampleComponentLayerNearest (int width, int height, GLuint own)
{
    GLint window = 0;
    GLint boundTexture = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &window);
    // Unit 0 is selected before its binding is read, so the restore reaches the same unit.
    glActiveTexture (GL_TEXTURE0);
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &boundTexture);
    bool found = false;

    for (GLuint name = 1; name <= namesSearched; ++name)
    {
        if (name == own || ! glIsFramebuffer (name))
            continue;

        const auto texture = colourTextureOf (name);

        if (texture == 0)
            continue;

        GLint w = 0;
        GLint h = 0;
        glBindTexture (GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);

        if (w == width && h == height)
        {
            // Filters belong to the texture, so they outlast this binding. The loop goes on,
            // switching every match.
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            found = true;
        }
    }

    glBindTexture (GL_TEXTURE_2D, (GLuint) boundTexture);
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) window);
    return found;
}
