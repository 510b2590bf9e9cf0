/*
 * Drives a guide of five steps through its calls, its buttons' onClick handlers and key presses,
 * then reads the outcome from stepTitle(), the buttons and the visibility. Several tests start
 * from a helper that has opened the guide and counts onClose calls, so they can tell a step change
 * from a closing. Steps run from 0 to 4 and index the shared list of titles. The last test puts
 * the guide into a desktop window above a text box, because keyboard focus needs a component that
 * is on screen.
 */
#include "guide/HowItWorks.h"
#include "kit/TextDrawing.h"
#include "Rendering.h"

#include <gtest/gtest.h>

namespace
{
const char* const titles[] = { "Describe the sound", "Copy the prompt", "Paste it into your chat", "Paste the reply",
                               "Make it yours" };

// A guide in a window-sized area, open, counting its closings.
struct OpenGuide
{
    OpenGuide()
    {
        guide.setBounds (0, 0, 1000, 640);
        // The handler points back at this object, so the struct has to stay where it was built;
        // the tests keep it as a local.
        guide.onClose = [this] { ++closed; };
        guide.open();
    }

    juce::String title() const { return guide.stepTitle(); }

    HowItWorks guide;
    int closed = 0;
};

TEST (HowItWorksTest, TheCardIsCentredWithIntegerDivision)
{
    // The spare space is halved and rounded down: at 1003 x 644 it is 383 and 174, which gives 191
    // and 87. One pixel more than 1000 x 640 moves nothing.
    const std::tuple<int, int, juce::Point<int>> cases[] = {
        { 1000, 640, { 190, 85 } }, { 1001, 641, { 190, 85 } }, { 1003, 644, { 191, 87 } }, { 620, 470, { 0, 0 } },
    };

    HowItWorks guide;

    for (const auto& [w, h, origin] : cases)
    {
        guide.setSize (w, h);
        EXPECT_EQ (guide.card(), juce::Rectangle<int> (origin.x, origin.y, 620, 470)) << w << " x " << h;
    }
}

TEST (HowItWorksTest, StepsAreClampedAndTheButtonsFollowTheStep)
{
    struct Case
    {
        int requested;
        int shown;
        bool back;
        bool skip;
        const char* next;
    };
    const Case cases[] = {
        { 0, 0, false, true, "Next" }, { 1, 1, true, true, "Next" }, { 3, 3, true, true, "Next" },
        { 4, 4, true, false, "Start" }, { 7, 4, true, false, "Start" }, { -2, 0, false, true, "Next" },
    };

    OpenGuide g;
    // The guide keeps its size during the loop, so one card serves all cases. It starts at 190,
    // 85, so Next has to end at 810 - 28 = 782 and Skip has to start at 218, 497.
    const auto card = g.guide.card();

    for (const auto& c : cases)
    {
        g.guide.showStep (c.requested);
        const auto& next = g.guide.nextButton;
        EXPECT_EQ (g.title(), titles[c.shown]) << c.requested;
        EXPECT_EQ (g.guide.backButton.isVisible(), c.back) << c.requested;
        EXPECT_EQ (g.guide.skipButton.isVisible(), c.skip) << c.requested;
        EXPECT_EQ (next.getButtonText(), c.next) << c.requested;

        // Next grows to the left with its text; Back keeps 10 px from it; Skip sits bottom left.
        EXPECT_EQ (next.getRight(), card.getRight() - 28) << c.requested;
        EXPECT_EQ (next.getWidth(), juce::roundToInt (text::width (currentTheme().body (14.0f, true), c.next)) + 44);
        // Back's place is checked on step 0 too, where it is hidden: the layout must not depend on
        // its visibility.
        EXPECT_EQ (g.guide.backButton.getRight() + 10, next.getX()) << c.requested;
        EXPECT_EQ (g.guide.skipButton.getPosition(), card.getPosition() + juce::Point<int> (28, 412));
    }

    // A request past the end, such as 7, stops at step 4; it does not close the guide as Next,
    // Right and Return do there.
    EXPECT_EQ (g.closed, 0);
}

TEST (HowItWorksTest, ArrowsAndReturnStepAndEveryKeyIsTaken)
{
    using K = juce::KeyPress;
    // The presses build on each other, so their order matters: Left stays at 0, Right and Return
    // lead to 2, Left goes back to 1, four other keys change nothing, and three Rights end on step
    // 4.
    const std::pair<K, int> presses[] = {
        { K (K::leftKey), 0 },   { K (K::rightKey), 1 }, { K (K::returnKey), 2 }, { K (K::leftKey), 1 },
        { K ('a'), 1 },          { K (K::spaceKey), 1 }, { K (K::tabKey), 1 },    { K (K::upKey), 1 },
        { K (K::rightKey), 2 },  { K (K::rightKey), 3 }, { K (K::rightKey), 4 },
    };

    OpenGuide g;

    for (const auto& [key, step] : presses)
    {
        // True tells the framework that the key is used up, so even a key without effect goes no
        // further.
        EXPECT_TRUE (g.guide.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (g.title(), titles[step]) << key.getTextDescription();
    }

    EXPECT_TRUE (g.guide.isVisible());
    EXPECT_EQ (g.closed, 0);
}

TEST (HowItWorksTest, EveryWayOutClosesOnceAndKeepsTheStepUntilTheNextOpen)
{
    using K = juce::KeyPress;
    struct Case
    {
        const char* what;
        // Both the step to leave from and the step whose title must still show after closing.
        int step;
        std::function<void (HowItWorks&)> act;
    };
    const Case cases[] = {
        { "Right on the last step", 4, [] (HowItWorks& h) { h.keyPressed (K (K::rightKey)); } },
        { "Return on the last step", 4, [] (HowItWorks& h) { h.keyPressed (K (K::returnKey)); } },
        { "Start", 4, [] (HowItWorks& h) { h.nextButton.onClick(); } },
        { "Skip", 2, [] (HowItWorks& h) { h.skipButton.onClick(); } },
        { "close", 3, [] (HowItWorks& h) { h.close(); } },
        { "Escape on step 0", 0, [] (HowItWorks& h) { h.keyPressed (K (K::escapeKey)); } },
        { "Escape on step 1", 1, [] (HowItWorks& h) { h.keyPressed (K (K::escapeKey)); } },
        { "Escape on step 3", 3, [] (HowItWorks& h) { h.keyPressed (K (K::escapeKey)); } },
        { "Escape on step 4", 4, [] (HowItWorks& h) { h.keyPressed (K (K::escapeKey)); } },
    };

    for (const auto& c : cases)
    {
        OpenGuide g;
        g.guide.showStep (c.step);
        c.act (g.guide);

        EXPECT_FALSE (g.guide.isVisible()) << c.what;
        EXPECT_EQ (g.closed, 1) << c.what;
        EXPECT_EQ (g.title(), titles[c.step]) << c.what;

        // Opening again is what resets the step to 0, and it must not count as another closing.
        g.guide.open();
        EXPECT_TRUE (g.guide.isVisible()) << c.what;
        EXPECT_EQ (g.title(), titles[0]) << c.what;
        EXPECT_FALSE (g.guide.backButton.isVisible()) << c.what;
        EXPECT_EQ (g.closed, 1) << c.what;
    }
}

TEST (HowItWorksTest, ButtonsStepBackAndForth)
{
    OpenGuide g;

    g.guide.nextButton.onClick();
    g.guide.nextButton.onClick();
    EXPECT_EQ (g.title(), titles[2]);
    g.guide.backButton.onClick();
    EXPECT_EQ (g.title(), titles[1]);

    // From step 1 this reaches step 4 and stops there; a fourth click would close the guide.
    for (int i = 0; i < 3; ++i)
        g.guide.nextButton.onClick();

    EXPECT_EQ (g.guide.nextButton.getButtonText(), "Start");
    EXPECT_TRUE (g.guide.isVisible());
    EXPECT_EQ (g.closed, 0);

    // Without a handler onClose is an empty std::function, and calling that would throw, so
    // close() has to cope with it.
    HowItWorks unowned;
    unowned.open();
    unowned.close();
    EXPECT_FALSE (unowned.isVisible()) << "closing without onClose";
}

// The window opens the guide while it is built, before it is on screen; the guide must still end
// up with the keys, also against a text box that had the focus and would eat Escape and Return.
TEST (HowItWorksTest, OpenedBeforeTheWindowShowsItTakesTheKeysOnceShown)
{
    // Declared first, so it is destroyed after the children that it points to.
    juce::Component window;
    juce::TextEditor box;
    HowItWorks guide;
    int closed = 0;

    window.setSize (1000, 640);
    window.addAndMakeVisible (box);
    box.setBounds (20, 20, 300, 30);
    window.addChildComponent (guide);
    guide.setBounds (window.getLocalBounds());
    guide.onClose = [&]
    {
        ++closed;
        box.grabKeyboardFocus();
    };

    guide.open();
    EXPECT_FALSE (guide.isShowing());

    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (guide.isShowing());
    EXPECT_TRUE (guide.hasKeyboardFocus (false));

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey));
    // The third argument is the typed character. Without it the text box would stay empty even if
    // it got the key, and the check below would prove nothing.
    peer->handleKeyPress (juce::KeyPress ('x', juce::ModifierKeys(), 'x'));
    EXPECT_EQ (guide.stepTitle(), titles[1]);
    EXPECT_TRUE (box.isEmpty()) << "a letter reached the text box under the guide";

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (guide.isVisible());
    EXPECT_TRUE (box.hasKeyboardFocus (false));

    // Hidden and shown again with the window, the open guide takes the keys back.
    guide.open();
    // Moves the focus off the guide first, so the last check cannot pass on focus it simply kept.
    box.grabKeyboardFocus();
    window.setVisible (false);
    window.setVisible (true);
    EXPECT_TRUE (guide.hasKeyboardFocus (false));

    window.removeFromDesktop();
}
} // namespace
