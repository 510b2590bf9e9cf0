/*
 * Runs the looks' shader programs in real OpenGL contexts and checks the pictures that come back
 * from the render thread. Most cases share one window, so renderer settings outlive a case, and
 * SetUp puts scale and still mode back before the next. A picture is made by handing over a frame,
 * asking for a snapshot and pumping messages until it arrives. The cases for reduced resolution
 * and for broken shaders open contexts of their own, since they need other window sizes or other
 * programs.
 */
#include "BackgroundWindow.h"
#include "PictureCompare.h"

#include "looks/LookPrograms.h"
#include "looks/LookProgramSet.h"
#include "looks/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
// The expected picture size in pixels, which is also the window's size at a display density of 1.
constexpr int width = 320;
constexpr int height = 200;

// Gives the inputs values away from 0 and 1, so a test can move them and see a difference. The
// field intro keeps its default; tests that need another value set it themselves.
DiscFrame busyFrame (int look)
{
    DiscFrame f;
    f.time = 3.7f;
    f.low = 0.4f;
    f.mid = 0.5f;
    f.high = 0.6f;
    f.level = 0.7f;
    f.kick = 0.3f;
    f.busy = 0.2f;
    f.spin = 1.3f;

    // 37 shares no factor with 64, so 64 neighbouring bands take the values 0 to 63 once each in
    // mixed order: 0, 37, 10, 47 and so on, divided by 63.
    for (size_t i = 0; i < f.spec.size(); ++i)
        f.spec[i] = (float) ((i * 37) % 64) / 63.0f;

    f.look = look;
    return f;
}

// One window for the whole suite: opening a context costs more than every test here.
class DiscRendererTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { window = std::make_unique<BackgroundWindow> (width, height); }
    // Closes the window at the end of the suite. Left to the static pointer, it would live until
    // the process exits, after main has returned.
    static void TearDownTestSuite() { window.reset(); }

    void SetUp() override
    {
        // A failed assertion in SetUp makes the framework skip the test body, so no test runs
        // without finished programs.
        ASSERT_TRUE (window->waitUntilReady (2000.0));
        window->renderer.renderScale = 1.0f;
        window->renderer.still = false;
    }

    static juce::Image render (const DiscFrame& frame)
    {
        // The picture is empty when no frame came back in time. The ASSERT macros need a void
        // function, so this only records the failure and the caller still gets the empty picture.
        auto picture = window->render (frame);
        EXPECT_TRUE (picture.isValid());
        return picture;
    }

    static std::unique_ptr<BackgroundWindow> window;
};

std::unique_ptr<BackgroundWindow> DiscRendererTest::window;

TEST_F (DiscRendererTest, EveryLookHasAWorkingOpaqueProgram)
{
    for (auto look : Theme::all())
    {
        const auto picture = render (busyFrame ((int) look));
        ASSERT_EQ (picture.getWidth(), width);
        ASSERT_EQ (picture.getHeight(), height);

        // A look without a program would be a plain fill of its background colour.
        const auto& theme = Theme::get (look);
        // More than 6400 of the 64000 pixels must differ from the background.
        EXPECT_GT (differingFrom (picture, theme.background, 24).count, width * height / 10) << theme.name;
        EXPECT_TRUE (everyPixelOpaque (picture)) << theme.name;
    }
}

TEST_F (DiscRendererTest, EveryLookOpensFromASmallEmblemSlightlyAboveTheMiddle)
{
    for (auto look : Theme::all())
    {
        const auto& theme = Theme::get (look);
        auto frame = busyFrame ((int) look);
        frame.intro = 0.0f;
        const auto emblem = render (frame);
        // The corner lies outside the emblem and gives the look's own bare colour. It is also the
        // reference for the opened picture below.
        const auto corner = emblem.getPixelAt (0, 0);
        const auto small = differingFrom (emblem, corner, 12);
        const auto box = small.bounds.toDouble();

        // In numbers: more than 320 pixels, a box under 140 on each side, centred within 6 pixels
        // of 160, 90.
        EXPECT_GT (small.count, width * height / 200) << theme.name;
        EXPECT_LT (box.getWidth(), 0.7 * height) << theme.name;
        EXPECT_LT (box.getHeight(), 0.7 * height) << theme.name;
        EXPECT_NEAR (box.getCentreX(), width / 2.0, 0.03 * height) << theme.name;
        EXPECT_NEAR (box.getCentreY(), height / 2.0 - 0.05 * height, 0.03 * height) << theme.name;

        frame.intro = 1.0f;
        EXPECT_GT (differingFrom (render (frame), corner, 40).count, width * height / 4) << theme.name;
    }
}

// While Glow's lens opens, the parts no light blob reaches stay pale, never grey.
TEST_F (DiscRendererTest, GlowStaysPaleWhereNoBlobReachesWhileOpening)
{
    auto frame = busyFrame ((int) Theme::Look::Glow);

    for (auto intro : { 0.3f, 0.5f, 0.7f })
    {
        frame.intro = intro;
        const auto picture = render (frame);

        for (auto [x, y] : { std::pair { 1, 1 }, { width - 2, 1 }, { 1, height - 2 }, { width - 2, height - 2 } })
            EXPECT_GT (picture.getPixelAt (x, y).getPerceivedBrightness(), 0.85f) << intro << " at " << x << "," << y;
    }
}

// Which frame fields each look's program reads; fields it ignores leave the picture unchanged
// to the last bit (the grain depends on time only).
TEST_F (DiscRendererTest, EachLookFollowsTheInputsItReads)
{
    using Change = std::function<void (DiscFrame&)>;
    // The changes must lead away from the values in busyFrame, which is why level drops to 0 and
    // time and spin are added to.
    const std::pair<const char*, Change> inputs[] = {
        { "time", [] (DiscFrame& f) { f.time += 1.5f; } },   { "intro", [] (DiscFrame& f) { f.intro = 0.7f; } },
        { "low", [] (DiscFrame& f) { f.low = 1.0f; } },      { "mid", [] (DiscFrame& f) { f.mid = 1.0f; } },
        { "high", [] (DiscFrame& f) { f.high = 1.0f; } },    { "level", [] (DiscFrame& f) { f.level = 0.0f; } },
        { "kick", [] (DiscFrame& f) { f.kick = 1.0f; } },    { "busy", [] (DiscFrame& f) { f.busy = 1.0f; } },
        { "spin", [] (DiscFrame& f) { f.spin += 0.4f; } },   { "spec", [] (DiscFrame& f) { f.spec.fill (1.0f); } },
    };

    // Columns in the order of `inputs`.
    const std::pair<Theme::Look, std::array<bool, 10>> reads[] = {
        { Theme::Look::Glow, { true, true, true, false, true, true, true, true, false, false } },
        { Theme::Look::Droplet, { true, true, true, true, true, true, true, true, false, false } },
        { Theme::Look::Disc, { true, true, false, false, true, true, true, false, true, true } },
        { Theme::Look::Halo, { true, true, true, true, false, true, true, true, false, false } },
    };

    for (const auto& [look, readsInput] : reads)
    {
        const auto base = busyFrame ((int) look);
        // One picture per look is enough as reference, because the same frame gives the same
        // pixels again.
        const auto before = render (base);

        for (size_t i = 0; i < std::size (inputs); ++i)
        {
            // Starts from the base again, so a difference can only come from this one input.
            auto frame = base;
            inputs[i].second (frame);
            const auto changed = changedBetween (before, render (frame)).count;
            EXPECT_EQ (changed > 0, readsInput[i]) << Theme::get (look).name << " and " << inputs[i].first << ": " << changed;
        }
    }
}

TEST_F (DiscRendererTest, DiscProgramDrawsWhatTheCpuPictureShows)
{
    for (auto intro : { 1.0f, 0.45f, 0.0f })
    {
        auto frame = busyFrame ((int) Theme::Look::Disc);
        frame.intro = intro;
        const auto gpu = render (frame);
        // Both sides get the same frame, size and intro, so what differs is the drawing alone.
        const auto cpu = renderDiscImage (width, height, frame);

        // The GPU adds a grain of ±1 level; edges may round differently.
        const auto difference = compare (gpu, cpu);
        EXPECT_LT (difference.meanLevels, 1.0) << intro;
        // At most 127 of the 64000 pixels may be off by more than 4 levels, enough for edges but
        // not for a shifted shape.
        EXPECT_LT (difference.fractionAbove4Levels, 0.002) << intro;
    }
}

TEST_F (DiscRendererTest, LooksOutsideTheRangeDrawTheNearestLook)
{
    // Numbers below 0 end at look 0 and those above 3 at look 3. This is not the rule of
    // Theme::get, which answers Disc for numbers outside the range.
    const std::pair<int, int> cases[] = { { -1, 0 }, { -40, 0 }, { 7, 3 }, { 4, 3 } };

    for (const auto& [outside, nearest] : cases)
        EXPECT_EQ (changedBetween (render (busyFrame (outside)), render (busyFrame (nearest))).count, 0) << outside;
}

TEST_F (DiscRendererTest, StillModeDrawsOnlyWhenTheFrameChanged)
{
    auto& renderer = window->renderer;
    // Both settings stay in the shared renderer when the test ends; SetUp resets them for the next
    // one.
    renderer.renderScale = 0.5f;
    renderer.still = true;

    auto frame = busyFrame ((int) Theme::Look::Glow);
    const auto first = render (frame);
    // Throws away the counts of the first picture, which had to be drawn.
    renderer.takeStats();

    const auto again = render (frame);
    render (frame);
    render (frame);
    auto stats = renderer.takeStats();
    // Rendered counts have only a lower limit, since the window may be repainted for other
    // reasons. The drawn count is exact, as an unchanged frame must not be drawn again.
    EXPECT_GE (stats.framesRendered, 3u);
    EXPECT_EQ (stats.framesDrawn, 0u);
    EXPECT_EQ (changedBetween (first, again).count, 0); // the last picture is shown again

    // A tiny change in a field Glow does not read still counts as a new frame: the decision
    // depends on the frame's values, not on whether the picture would differ.
    frame.spec[17] += 0.01f;
    const auto changed = render (frame);
    render (frame);
    stats = renderer.takeStats();
    // The first of the two calls draws the changed frame, the second shows it again.
    EXPECT_EQ (stats.framesDrawn, 1u);
    EXPECT_GE (stats.framesRendered, 2u);
    EXPECT_EQ (changedBetween (first, changed).count, 0); // Glow ignores the spectrum

    // Moving, the same frame is drawn every time.
    renderer.still = false;
    render (frame);
    render (frame);
    EXPECT_GE (renderer.takeStats().framesDrawn, 2u);
}

TEST_F (DiscRendererTest, GpuTimingStartsWithTheFirstStatisticsRequest)
{
    auto& renderer = window->renderer;
    // This first request starts the GPU timing; its result is of no interest.
    renderer.takeStats();

    // Goes through the four looks twice. OpenGL delivers timer results some time after the
    // drawing, so several frames are needed before samples can be counted.
    for (int i = 0; i < 8; ++i)
        render (busyFrame (i % 4));

    const auto stats = renderer.takeStats();
    ASSERT_TRUE (stats.timerAvailable); // OpenGL 4.5 on the software rasteriser
    EXPECT_GT (stats.gpuSamples, 0u);
    // The average cannot exceed the maximum: samples of 1, 2 and 3 ms give 3 * 3 = 9 against a
    // total of 6.
    EXPECT_GE (stats.gpuMaxMs * (double) stats.gpuSamples, stats.gpuTotalMs);
    EXPECT_EQ (renderer.takeStats().framesDrawn, 0u); // counters start again from zero
}

TEST_F (DiscRendererTest, ClosingTheContextClearsTheReadyFlagUntilItIsMadeAgain)
{
    // detach() returns after the render thread has closed the context, so the flag can be checked
    // without waiting.
    window->context.detach();
    EXPECT_FALSE (window->renderer.isContextReady());

    // Later tests use the same window, so it needs a working context again, with its programs
    // built anew.
    window->attachWhenPossible();
    ASSERT_TRUE (window->waitUntilReady (2000.0));
    EXPECT_TRUE (render (busyFrame (2)).isValid());
}

// Reduced resolution draws into an offscreen target and scales the picture up to the window's
// pixel size; full resolution draws the window directly.
// The share of pixels 2i and 2i + 1 in a row that are the same.
double repeatedPairs (const juce::Image& picture)
{
    int same = 0;
    int pairs = 0;

    // Pairs do not overlap, so a row of 320 has 160 of them and an odd last column is left out. At
    // half scale a nearest copy would make both pixels of a pair equal and the share 1.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x + 1 < picture.getWidth(); x += 2, ++pairs)
            same += picture.getPixelAt (x, y) == picture.getPixelAt (x + 1, y) ? 1 : 0;

    // A picture less than two pixels wide has no pairs; dividing by at least 1 then gives 0.
    return (double) same / juce::jmax (1, pairs);
}

TEST (DiscRendererScaleTest, ReducedResolutionIsDrawnOffscreenAndScaledUp)
{
    const struct
    {
        float scale, density;
        int drawnWidth, drawnHeight;
    } cases[] = {
        { 1.0f, 1.0f, 320, 200 }, { 0.5f, 1.0f, 160, 100 }, { 0.25f, 1.0f, 80, 50 }, { 0.25f, 2.0f, 80, 50 },
    };

    const auto frame = busyFrame ((int) Theme::Look::Disc);
    juce::Image full;

    for (const auto& c : cases)
    {
        // Must be set before the window opens. At density 2 the window is 160 by 100 units but
        // still 320 by 200 pixels, so a scale of 0.25 draws 80 by 50 at both densities.
        juce::Desktop::getInstance().setGlobalScaleFactor (c.density);
        {
            // The inner block closes the window before the scale factor goes back to 1.
            BackgroundWindow window (juce::roundToInt (width / c.density), juce::roundToInt (height / c.density));
            ASSERT_TRUE (window.waitUntilReady (2000.0));
            window.renderer.renderScale = c.scale;
            const auto picture = window.render (frame);

            ASSERT_TRUE (picture.isValid());
            EXPECT_EQ (picture.getWidth(), width) << c.scale << " at " << c.density;
            EXPECT_EQ (picture.getHeight(), height) << c.scale << " at " << c.density;
            EXPECT_EQ (window.renderer.lastDrawnSize(), juce::Point<int> (c.drawnWidth, c.drawnHeight))
                << c.scale << " at " << c.density;

            // The same picture, only softer: not shifted, flipped or cut.
            const auto coarse = picture.rescaled (width / 8, height / 8, juce::Graphics::highResamplingQuality);

            // Scaled up with linear filtering: the two pixels that share a drawn pixel's column
            // mostly differ, where a nearest copy would repeat it.
            if (c.scale < 1.0f)
            {
                EXPECT_LT (repeatedPairs (picture), 0.5) << c.scale << " at " << c.density;
            }

            // The first case, full resolution at density 1, becomes the reference for the others,
            // so it has to stay first in the table.
            if (full.isNull())
                full = coarse;
            else
                EXPECT_LT (compare (coarse, full).meanLevels, 15.0) << c.scale << " at " << c.density;

        }
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }
}
} // namespace

namespace
{
// Builds the programs with some looks broken and notes which can draw, on the render thread.
class BrokenLooks : public juce::OpenGLRenderer
{
public:
    BrokenLooks (juce::OpenGLContext& c, std::set<int> broken)
        : programs (c), brokenLooks (std::move (broken))
    {
    }

    void newOpenGLContextCreated() override
    {
        // The set asks this function for the fragment source of a look. For a broken look it gets
        // text that cannot compile, for the others the real program.
        programs.create ([this] (int look)
                         { return brokenLooks.count (look) > 0 ? juce::String ("void main() { no such thing; }")
                                                                : LookPrograms::fragment (look); });

        for (int look = 0; look < 4; ++look)
            drawable[(size_t) look] = programs.canDraw (look);

        // Set last: the test's thread reads drawable only after it has seen this flag, so the
        // results must be complete by then. The flag is atomic because two threads use it.
        built = true;
    }

    void renderOpenGL() override {}
    // Runs on the render thread while the context is still active, which deleting OpenGL objects
    // requires.
    void openGLContextClosing() override { programs.release(); }

    LookProgramSet programs;
    std::set<int> brokenLooks;
    std::array<bool, 4> drawable {};
    std::atomic<bool> built { false };
};

TEST (LookProgramSetTest, AFailingLookStaysEmptyAndWithoutDiscNothingDraws)
{
    const std::pair<std::set<int>, std::array<bool, 4>> cases[] = {
        { {}, { true, true, true, true } },
        { { 0 }, { false, true, true, true } },
        { { 1, 3 }, { true, false, true, false } },
        { { 2 }, { false, false, false, false } }, // no triangle without the Disc look
    };

    for (const auto& [broken, expected] : cases)
    {
        juce::Component view;
        view.setSize (64, 40);
        view.addToDesktop (0);
        view.setVisible (true);
        juce::OpenGLContext context;
        BrokenLooks renderer (context, broken);
        // The renderer has to be set before attaching, because attaching is what leads to
        // newOpenGLContextCreated.
        context.setRenderer (&renderer);
        context.attachTo (view);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return renderer.built.load(); }, 2000.0));
        // The renderer is declared after the context and so destroyed first. Detaching here ends
        // the render thread's use of it before that happens.
        context.detach();
        EXPECT_EQ (renderer.drawable, expected) << broken.size();
    }
}
} // namespace
