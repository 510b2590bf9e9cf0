/*
 * Draws the current look behind the components on the OpenGL render thread and hands results to
 * other threads. setFrame leaves the inputs, renderOpenGL copies them once and draws either
 * straight to the window or into a smaller or reusable target that is then scaled up. The lock
 * guards the frame, the statistics, the snapshot and the drawn size, and is held only for short
 * copies and updates, never around GL calls. GL objects live from newOpenGLContextCreated to
 * openGLContextClosing.
 */
#include "looks/DiscVisual.h"

#include "looks/ComponentLayer.h"
#include "looks/Theme.h"

#include <utility>

using namespace juce::gl;

namespace
{
// Brings any int into the enum's range, so the casts to Theme::Look name a real look.
int lookIndex (int look)
{
    return juce::jlimit ((int) Theme::Look::Glow, (int) Theme::Look::Halo, look);
}

// The version string starts with "major.minor".
bool versionAtLeast (int wantedMajor, int wantedMinor)
{
    const auto* text = reinterpret_cast<const char*> (glGetString (GL_VERSION));

    if (text == nullptr)
        return false;

    // "3.3.0 build 27" is cut to "3.3.0" and gives 3 and 3. Text with no leading digits gives 0
    // and 0, which counts as too old.
    const auto version = juce::String (text).initialSectionContainingOnly ("0123456789.");
    const auto major = version.upToFirstOccurrenceOf (".", false, false).getIntValue();
    const auto minor = version.fromFirstOccurrenceOf (".", false, false).getIntValue();
    return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
}

void clearErrors()
{
    // Each call returns one error flag; the limit stops the loop if errors never cease.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}
} // namespace

DiscRenderer::DiscRenderer (juce::OpenGLContext& c)
    : context (c), programs (c)
{
}

DiscRenderer::~DiscRenderer() = default;

void DiscRenderer::setFrame (const DiscFrame& newFrame)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    frame = newFrame;
}

void DiscRenderer::newOpenGLContextCreated()
{
    programs.create();
    clearErrors();

    // Leaves before the queries are made and contextReady is set; renderOpenGL still fills the
    // window with the background colour.
    if (! programs.canDraw ((int) Theme::Look::Disc))
        return;

    timerAvailable = versionAtLeast (3, 3) || juce::OpenGLHelpers::isExtensionSupported ("GL_EXT_timer_query")
                     || juce::OpenGLHelpers::isExtensionSupported ("GL_ARB_timer_query");

    if (timerAvailable)
    {
        // Old errors must go first, so that the check below speaks for glGenQueries alone.
        clearErrors();
        glGenQueries ((GLsizei) queries.size(), queries.data());
        timerAvailable = glGetError() == GL_NO_ERROR;
    }

    queryPending.fill (false);
    queryIndex = 0;
    publishTimerAvailable();
    layerSearch = {};
    contextReady = true;
}

void DiscRenderer::renderOpenGL()
{
    // Taken before the frame, so a capture never shows a frame older than the request.
    const auto wantSnapshot = snapshotWanted.exchange (false);

    const auto f = [this]
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return frame;
    }();

    const auto look = lookIndex (f.look);
    auto* component = context.getTargetComponent();

    if (component == nullptr)
    {
        juce::OpenGLHelpers::clear (Theme::get ((Theme::Look) look).background);
        return;
    }

    // The component's size is in logical units: 800 wide at scale 1.5 is 1200 pixels.
    const auto pixelScale = context.getRenderingScale();
    const auto W = juce::roundToInt (component->getWidth() * pixelScale);
    const auto H = juce::roundToInt (component->getHeight() * pixelScale);
    findComponentLayer (W, H);

    if (! programs.canDraw (look))
    {
        juce::OpenGLHelpers::clear (Theme::get ((Theme::Look) look).background);

        if (wantSnapshot)
            captureSnapshot (W, H);

        return;
    }

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        ++stats.framesRendered;
    }

    bool timing = false;

    if (timerAvailable && timingWanted)
    {
        // Collecting results first frees slots. If the next slot is still waiting for the GPU,
        // this frame goes untimed rather than stalling.
        finishTiming();

        if (! queryPending[(size_t) queryIndex])
        {
            glBeginQuery (GL_TIME_ELAPSED, queries[(size_t) queryIndex]);
            timing = true;
        }
    }

    const auto scale = renderScale.load();
    const auto isStill = still.load();
    // A still picture goes through the target even at full scale, because only the target keeps it
    // for the next frame.
    auto offscreen = isStill || scale < 0.999f;

    if (offscreen)
    {
        const auto w = juce::jmax (1, juce::roundToInt (scale * (float) W));
        const auto h = juce::jmax (1, juce::roundToInt (scale * (float) H));

        if (! target.isValid() || target.getWidth() != w || target.getHeight() != h)
        {
            // A resized target holds no picture yet, so the reuse test below must fail.
            lastDrawnValid = false;

            // Without a target the look is drawn directly at full size.
            if (! target.initialise (context, w, h))
                offscreen = false;
        }

        // A change in any field, time included, forces a redraw; when not still, every frame is
        // redrawn.
        if (offscreen && ! (isStill && lastDrawnValid && f == lastDrawn))
        {
            target.makeCurrentRenderingTarget();
            drawLook (look, f, w, h);
            target.releaseAsRenderingTarget();
            lastDrawn = f;
            lastDrawnValid = true;
        }
    }
    else if (target.isValid())
    {
        target.release();
        lastDrawnValid = false;
    }

    if (offscreen)
    {
        // Scale the target's picture up to the whole window; every look is opaque, so the
        // framework's blended copy equals a plain one.
        glViewport (0, 0, W, H);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, target.getTextureID());
        const juce::Rectangle<int> whole (0, 0, W, H);
        context.copyTexture (whole, whole, W, H, false);
        // Unbinding and switching blending off keep the copy's state out of the next draw.
        glBindTexture (GL_TEXTURE_2D, 0);
        glDisable (GL_BLEND);
    }
    else
    {
        drawLook (look, f, W, H);
    }

    if (timing)
    {
        // Slots are used in a ring, and the pending flag keeps this one from being restarted
        // before finishTiming has read it.
        glEndQuery (GL_TIME_ELAPSED);
        queryPending[(size_t) queryIndex] = true;
        queryIndex = (queryIndex + 1) % (int) queries.size();
    }

    if (wantSnapshot)
        captureSnapshot (W, H);
}

// A new size starts a fresh search with LayerSearch::frames attempts, after which it gives up. The
// target's own frame buffer is passed along because at full scale its texture has the window's
// size too.
void DiscRenderer::findComponentLayer (int width, int height)
{
    const juce::Point<int> size (width, height);

    if (layerSearch.size != size)
        layerSearch = { size, false, LayerSearch::frames };

    // The framework makes the layer when it first paints the components, after this frame.
    if (layerSearch.found || layerSearch.framesLeft <= 0)
        return;

    --layerSearch.framesLeft;
    layerSearch.found = sampleComponentLayerNearest (width, height, target.getFrameBufferID());
}

// framesDrawn counts runs of the program, so it falls behind framesRendered while a still picture
// is reused.
void DiscRenderer::drawLook (int look, const DiscFrame& f, int width, int height)
{
    programs.draw (look, f, width, height);

    const juce::SpinLock::ScopedLockType sl (lock);
    ++stats.framesDrawn;
    drawnSize = { width, height };
}

// Only asks whether a result is ready and never waits; the rest are tried again next time.
// 2,500,000 ns are added as 2.5 ms.
void DiscRenderer::finishTiming()
{
    for (size_t i = 0; i < queries.size(); ++i)
    {
        if (! queryPending[i])
            continue;

        GLint available = 0;
        glGetQueryObjectiv (queries[i], GL_QUERY_RESULT_AVAILABLE, &available);

        if (available == 0)
            continue;

        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v (queries[i], GL_QUERY_RESULT, &nanoseconds);
        queryPending[i] = false;

        const auto ms = (double) nanoseconds / 1.0e6;
        const juce::SpinLock::ScopedLockType sl (lock);
        ++stats.gpuSamples;
        stats.gpuTotalMs += ms;
        stats.gpuMaxMs = juce::jmax (stats.gpuMaxMs, ms);
    }
}

void DiscRenderer::captureSnapshot (int width, int height)
{
    if (width <= 0 || height <= 0)
        return;

    juce::HeapBlock<juce::uint8> rgba ((size_t) width * (size_t) height * 4);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());

    juce::Image image (juce::Image::ARGB, width, height, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            // GL rows start at the bottom.
            const auto* source = rgba.get() + (size_t) (height - 1 - y) * (size_t) width * 4;

            for (int x = 0; x < width; ++x, source += 4)
                pixels.setPixelColour (x, y, juce::Colour (source[0], source[1], source[2], source[3]));
        }
    }

    const juce::SpinLock::ScopedLockType sl (lock);
    // The previous picture ends up in image, which is destroyed after the lock is released.
    std::swap (snapshot, image);
}

void DiscRenderer::openGLContextClosing()
{
    // The context is still active during this callback, so this is the last chance to delete GL
    // objects.
    contextReady = false;

    programs.release();

    if (timerAvailable)
        glDeleteQueries ((GLsizei) queries.size(), queries.data());

    timerAvailable = false;
    queryPending.fill (false);
    publishTimerAvailable();
    target.release();
    lastDrawnValid = false;
}

// The render thread reads its own timerAvailable without the lock; other threads see this copy.
void DiscRenderer::publishTimerAvailable()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    stats.timerAvailable = timerAvailable;
}

DiscRenderer::Stats DiscRenderer::takeStats()
{
    // Timing begins only once someone asks for statistics, so the first result may hold no GPU
    // samples.
    timingWanted = true;
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto taken = stats;
    stats = {};
    // Carried over the reset, as it is published only when a context opens or closes.
    stats.timerAvailable = taken.timerAvailable;
    return taken;
}

juce::Image DiscRenderer::takeSnapshot()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // Each picture is handed out once; until the next capture, callers get a null image.
    return std::exchange (snapshot, juce::Image());
}

juce::Point<int> DiscRenderer::lastDrawnSize() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    // The size last shaded, which is smaller than the window when the render scale is below 1.
    return drawnSize;
}
