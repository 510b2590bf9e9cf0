#include "guide/HowItWorks.h"
#include "kit/Callout.h"
#include "ScreenCapture.h"
#include "WindowHarness.h"

#include <gtest/gtest.h>

using namespace window;
using BuildState = TonquillProcessor::BuildState;
using juce::Rectangle;

namespace
{
double msSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

template <typename Type>
Type* findOfType (juce::Component& root)
{
    for (auto* child : root.getChildren())
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

    return nullptr;
}

// Every direct child whose opacity follows the opening (the explorer, the request box, its
// expand button and "Edit request" follow the fold instead).
bool childrenAt (TonquillEditor& editor, float alpha)
{
    for (auto* child : editor.getChildren())
    {
        const auto exempt = dynamic_cast<PresetExplorer*> (child) != nullptr || child->getTitle() == "Describe the effect"
                            || child->getName() == "Expand" || child->getTitle() == "Edit request";

        if (! exempt && child->getAlpha() != alpha)
            return false;
    }

    return true;
}

void waitForState (Session& session, BuildState state, double timeoutMs = 60000.0)
{
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.processor->status().state == state; }, timeoutMs))
        << "state " << (int) session.processor->status().state;
    pumpMessagesFor (50);
}
} // namespace

TEST (EditorWindowTest, TheFirstWindowShowsTheLoaderAndLaterWindowsOnlyFadeIn)
{
    Session session;
    ASSERT_TRUE (session.processor->hasEditor());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto& first = session.open();
    EXPECT_EQ (first.getBounds().withZeroOrigin(), Rectangle<int> (0, 0, 1000, 640));
    EXPECT_TRUE (first.isOpening());
    EXPECT_TRUE (childrenAt (first, 0.0f));

    // The loader holds for 1.4 s before anything fades.
    pumpMessagesFor (700);
    EXPECT_EQ (first.loaderOpacity(), 1.0f);
    EXPECT_EQ (first.interfaceAlpha(), 0.0f);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! first.isOpening(); }, 8000.0));
    EXPECT_GE (msSince (start), 2600.0) << "1.4 s of loader and 1.3 s of fade";
    EXPECT_EQ (first.interfaceAlpha(), 1.0f);
    EXPECT_EQ (first.loaderOpacity(), 0.0f);
    EXPECT_TRUE (childrenAt (first, 1.0f));

    session.close();
    const auto again = juce::Time::getMillisecondCounterHiRes();
    auto& second = session.open();
    bool loaderSeen = false;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                            {
                                loaderSeen = loaderSeen || second.loaderOpacity() > 0.0f;
                                return ! second.isOpening();
                            },
                            8000.0));
    EXPECT_FALSE (loaderSeen);
    EXPECT_GE (msSince (again), 750.0) << "a 0.8 s fade";
    EXPECT_TRUE (childrenAt (second, 1.0f));
}

TEST (EditorWindowTest, FixedPartsSitWhereTheLayoutPutsThem)
{
    Session session;
    auto& editor = session.openSettled();

    const std::pair<const char*, Rectangle<int>> fixed[] = {
        { "Hear original", { 480, 17, 120, 32 } }, { "Code", { 608, 17, 64, 32 } },
        { "Presets", { 680, 17, 104, 32 } },       { "Save preset", { 792, 17, 108, 32 } },
        { "Settings", { 946, 17, 32, 32 } },       { "Describe the effect", { 196, 575, 377, 22 } },
        { "Expand", { 585, 570, 32, 32 } },        { "Action", { 611, 547, 228, 78 } },
    };

    for (const auto& [name, bounds] : fixed)
    {
        auto* part = find (editor, name);
        ASSERT_NE (part, nullptr) << name;
        EXPECT_EQ (part->getBounds(), bounds) << name;
    }

    EXPECT_EQ (editor.requestBox(), Rectangle<int> (170, 556, 660, 60));
    EXPECT_EQ (editor.trayEdge(), 514);

    // Nothing live: the examples sit on the request box and the indicator floats above them.
    auto* examples = find (editor, "Make the drums ring like bells")->getParentComponent();
    EXPECT_TRUE (examples->isVisible());
    EXPECT_EQ (examples->getY(), 410);
    auto* indicator = find (editor, "Step 1 of 3");
    EXPECT_EQ (indicator, nullptr) << "the indicator's texts are painted, not children";

    // Four lines grow the box upwards; expanded it is ten lines high.
    click (*find (editor, "Describe the effect"));
    type (editor, "a\nb\nc\nd");
    EXPECT_EQ (editor.requestBox(), Rectangle<int> (170, 518, 660, 98));
    EXPECT_EQ (editor.trayEdge(), 476);
    click (*find (editor, "Expand"));
    EXPECT_EQ (editor.requestBox(), Rectangle<int> (170, 428, 660, 188));
    EXPECT_EQ (editor.trayEdge(), 386);
    click (*find (editor, "Expand"));

    // Copied: the box folds into the pill, "Edit request" under it, the callout points at it.
    click (*find (editor, "Action"));
    auto* callout = findOfType<Callout> (editor);
    ASSERT_NE (callout, nullptr);
    EXPECT_EQ (callout->getX(), 364);
    EXPECT_EQ (callout->getBottom(), 532);
    editor.finishAnimations();
    EXPECT_EQ (editor.requestBox(), Rectangle<int> (379, 542, 242, 60));
    EXPECT_EQ (editor.trayEdge(), 500);
    EXPECT_EQ (find (editor, "Action")->getBounds(), Rectangle<int> (371, 532, 258, 78));
    EXPECT_TRUE (find (editor, "Edit request")->isVisible());
    EXPECT_EQ (find (editor, "Edit request")->getBounds(), Rectangle<int> (430, 609, 140, 24));
    EXPECT_FALSE (find (editor, "Describe the effect")->isVisible());

    // Back to describing: open again, the callout 10 px above the box.
    click (*find (editor, "Edit request"));
    editor.finishAnimations();
    editor.showCallout ("Title", "Body", 2.0);
    EXPECT_EQ (callout->getX(), 564);
    EXPECT_EQ (callout->getBottom(), editor.requestBox().getY() - 10);

    // A toast ends at x 978 and is at most 360 wide.
    editor.showToast (juce::String::repeatedString ("A long message ", 20));
    EXPECT_EQ (editor.shownToast().length(), 15 * 20);
    int toasts = 0;

    for (auto* child : editor.getChildren())
    {
        if (dynamic_cast<PaintedPanel*> (child) != nullptr && child->isVisible() && child->getY() == 58)
        {
            EXPECT_EQ (child->getBounds(), Rectangle<int> (618, 58, 360, 38));
            ++toasts;
        }
    }

    EXPECT_EQ (toasts, 1);

    // The window keeps its size when asked for another.
    editor.setSize (800, 500);
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 640);
    EXPECT_EQ (find (editor, "Settings")->getBounds(), Rectangle<int> (946, 17, 32, 32));
}

TEST (EditorWindowTest, TheRequestBoxTakesClicksWhileTheWindowFadesIn)
{
    Session session;
    auto& editor = session.open();
    auto& composer = *find (editor, "Describe the effect");
    auto& expand = *find (editor, "Expand");

    // Only the fold hides the box; the opening only fades it.
    EXPECT_TRUE (composer.isVisible());
    EXPECT_TRUE (expand.isVisible());
    EXPECT_EQ (composer.getAlpha(), 0.0f);

    click (composer);
    EXPECT_TRUE (composer.hasKeyboardFocus (false));
    type (editor, "warm");
    EXPECT_EQ (session.processor->request(), "warm");

    click (expand);
    EXPECT_EQ (editor.requestBox(), Rectangle<int> (170, 428, 660, 188));
    EXPECT_EQ (editor.interfaceAlpha(), 0.0f) << "all of it while the loader shows";
}

TEST (EditorWindowTest, TheTimerFollowsTheProcessorsStatus)
{
    Session session;
    auto& editor = session.openSettled();

    // Nothing moves: the timer drops to 10 per second.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.timerRate() == 10; }, 2000.0));
    EXPECT_EQ (editor.shownStatus().badge, "Off");

    session.processor->requestBuild (effects::threeControls, "warm");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.shownStatus().badge == "Building"; }, 2000.0));
    EXPECT_EQ (editor.shownStatus().headline, "Checking and testing your effect");
    EXPECT_TRUE (editor.shownStatus().busy);
    EXPECT_EQ (editor.currentAction(), TonquillEditor::ActionMode::Building);
    EXPECT_FALSE (editor.actionEnabled());

    waitForState (session, BuildState::Ready);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.visibleControls().size() == 3; }, 2000.0));
    EXPECT_EQ (editor.shownStatus().title, "Effect on");
    EXPECT_EQ (editor.shownStatus().badge, "On");
    EXPECT_TRUE (editor.actionEnabled());
    // Faust lists the controls by label.
    const auto cards = editor.visibleControls();
    EXPECT_EQ (cards[0]->getSwitch().getTitle(), "Bright");
    EXPECT_TRUE (cards[0]->getSwitch().isVisible());
    EXPECT_EQ (cards[1]->getKnob().getTitle(), "Mix");
    EXPECT_EQ (cards[2]->getKnob().getTitle(), "Size");

    // More controls than cards: the first eight show, with the processor's note above them.
    juce::String many;
    juce::String sum = "0";

    for (int i = 0; i < 12; ++i)
    {
        many << "k" << i << " = hslider(\"K" << juce::String (i).paddedLeft ('0', 2) << "\", 0.5, 0, 1, 0.01);\n";
        sum << " + k" << i;
    }

    session.processor->requestBuild (many + "process = *((" + sum + ") * 0.05), *(0.5);", "many");
    waitForState (session, BuildState::Ready);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.visibleControls().size() == 8; }, 2000.0));
    EXPECT_EQ (editor.shownReadyNote(), "Only the first 8 of 12 controls are shown.");

    // Audio through the effect keeps the timer at the frame rate; silence lets it drop again.
    session.play (0.3f, 20);
    ASSERT_TRUE (pumpMessagesUntil ([&] { session.play (0.3f, 2); return editor.timerRate() == 30; }, 3000.0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.timerRate() == 10; }, 5000.0));
}

TEST (EditorWindowTest, LookAndDrawingSettingsChangedInOneWindowAreFollowedByAnother)
{
    Session first;
    Session second;
    auto& a = first.openSettled();
    auto& b = second.open (0, 100);
    pumpMessagesUntil ([&] { return ! b.isOpening(); }, 8000.0);

    a.setLook (Theme::Look::Halo);
    EXPECT_EQ (a.lookApplied(), Theme::Look::Halo);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return b.lookApplied() == Theme::Look::Halo; }, 1000.0));

    DrawingSettings settings;
    settings.resolution = 0.25f;
    settings.fps = 15;
    settings.still = true;
    a.setDrawingSettings (settings);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return b.drawingFollowed().fps == 15; }, 1000.0));
    EXPECT_EQ (b.drawingFollowed().resolution, 0.25f);
    EXPECT_TRUE (b.drawingFollowed().still);
    EXPECT_EQ (b.drawingFollowed().idleFps, 10);

    // Stored for the next window too.
    PresetLibrary stored;
    EXPECT_EQ (stored.look, "halo");

    // A frame rate of 0 repaints continuously and holds the timer at 60.
    TonquillEditor::Drawing continuous;
    continuous.fps = 0;
    b.setDrawing (continuous);
    EXPECT_EQ (b.timerRate(), 60);
    pumpMessagesFor (300);
    EXPECT_EQ (b.timerRate(), 60);

    setCurrentTheme (Theme::Look::Disc);
    setCurrentDrawing ({});
}

TEST (EditorWindowTest, TheGuideOpensByItselfTwiceAndTakesTheKeys)
{
    Session session (false);

    for (int opening = 1; opening <= 3; ++opening)
    {
        auto& editor = session.openWithFake();
        auto* guide = findOfType<HowItWorks> (editor);
        ASSERT_NE (guide, nullptr);
        EXPECT_EQ (guide->isVisible(), opening <= 2) << opening;
        EXPECT_EQ (session.processor->library.howItWorksShown(), juce::jmin (opening, 2)) << opening;

        if (opening <= 2)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return guide->hasKeyboardFocus (true); }, 2000.0)) << opening;

            // Closed the first time while the loader still shows, the second once the window is in.
            if (opening == 2)
                pumpMessagesUntil ([&] { return ! editor.isOpening(); }, 8000.0);

            press (editor, juce::KeyPress (juce::KeyPress::escapeKey));
            EXPECT_FALSE (guide->isVisible());
            EXPECT_TRUE (find (editor, "Describe the effect")->hasKeyboardFocus (false)) << "focus back to the request " << opening;
            EXPECT_EQ (editor.interfaceAlpha(), opening == 1 ? 0.0f : 1.0f);
        }

        session.close();
    }
}

// Run in a child process of its own (the driver is chosen once per process) by the test below.
TEST (EditorWindowTest, DISABLED_WithoutAReadyContext)
{
    Session session;
    auto& editor = session.open();
    pumpMessagesFor (3500);
    EXPECT_FALSE (editor.backgroundOnGpu());

    // The look's picture shows (the Disc look is nearly white), not the black of a window whose
    // context never came.
    const auto shot = captureScreen (editor.getScreenBounds());
    ASSERT_TRUE (shot.isValid());
    float brightness = 0.0f;

    for (int y = 100; y < 540; y += 20)
        for (int x = 100; x < 900; x += 20)
            brightness += shot.getPixelAt (x, y).getBrightness();

    EXPECT_GT (brightness / (22.0f * 40.0f), 0.6f);
}

TEST (EditorWindowTest, WithoutAReadyContextTheWindowPaintsTheLooksPicture)
{
    // The display offers an OpenGL configuration, but without a driver no context ever comes.
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { "env", "GALLIUM_DRIVER=none", self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=EditorWindowTest.DISABLED_WithoutAReadyContext" }));
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}
