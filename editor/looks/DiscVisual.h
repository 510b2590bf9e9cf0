#pragma once

#include "looks/DiscFrame.h"
#include "looks/LookProgramSet.h"

#include <atomic>
#include <cstdint>

/** The look's still picture drawn on the CPU, for when OpenGL is not drawing. Disc is the GPU
    program's own picture; the other looks are soft shapes in their colours. Any thread. */
juce::Image renderLookImage (int look, int width, int height, const DiscFrame& frame);

/** The Disc look's program evaluated per pixel on the CPU, without its grain. Any thread. */
juce::Image renderDiscImage (int width, int height, const DiscFrame& frame);

/** Draws the background look of the latest frame on the framework's OpenGL render thread,
    optionally at reduced resolution into an offscreen target that is then scaled up, and in
    still mode only when the frame changed. */
class DiscRenderer : public juce::OpenGLRenderer
{
public:
    struct Stats
    {
        std::uint64_t framesRendered = 0;
        std::uint64_t framesDrawn = 0;
        std::uint64_t gpuSamples = 0;
        double gpuTotalMs = 0.0;
        double gpuMaxMs = 0.0;
        bool timerAvailable = false;
    };

    explicit DiscRenderer (juce::OpenGLContext& context);
    ~DiscRenderer() override;

    /** Message thread: hands over the frame to draw next. */
    void setFrame (const DiscFrame& newFrame);

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** True while the programs are built and the GL picture is drawn. */
    bool isContextReady() const noexcept { return contextReady.load(); }

    /** The statistics since the last call, counters reset; also switches GPU timing on. */
    Stats takeStats();

    /** Asks the render thread to read back the next rendered window. */
    void requestSnapshot() noexcept { snapshotWanted = true; }

    /** The last read-back picture (empty when none), leaving an empty one behind. */
    juce::Image takeSnapshot();

    /** The size in pixels that the look program last drew at. */
    juce::Point<int> lastDrawnSize() const;

    /** The drawing resolution, a fraction of the window's pixel size (the editor keeps it
        within 0.25 … 1), and still mode, which draws only when the frame changed. */
    std::atomic<float> renderScale { 0.5f };
    std::atomic<bool> still { false };

private:
    void finishTiming();
    void findComponentLayer (int width, int height);
    void drawLook (int look, const DiscFrame& f, int width, int height);
    void captureSnapshot (int width, int height);
    void publishTimerAvailable();

    juce::OpenGLContext& context;
    mutable juce::SpinLock lock;
    DiscFrame frame;
    LookProgramSet programs;
    std::atomic<bool> timingWanted { false };
    juce::OpenGLFrameBuffer target;
    DiscFrame lastDrawn;
    bool lastDrawnValid = false;
    juce::Point<int> drawnSize;

    // The framework's component layer, looked for over the first frames at each window size.
    struct LayerSearch
    {
        static constexpr int frames = 30;

        juce::Point<int> size;
        bool found = false;
        int framesLeft = 0;
    };

    LayerSearch layerSearch;

    std::array<GLuint, 4> queries {};
    std::array<bool, 4> queryPending {};
    int queryIndex = 0;
    bool timerAvailable = false;

    Stats stats; // timerAvailable mirrors the render thread's flag
    std::atomic<bool> contextReady { false };
    std::atomic<bool> snapshotWanted { false };
    juce::Image snapshot;

    JUCE_DECLARE_NON_COPYABLE (DiscRenderer)
};
