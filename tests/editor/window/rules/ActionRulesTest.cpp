/*
 * Table tests for chooseAction, which turns an ActionInput into the button's mode, its two faces,
 * the fold it should move towards, whether it can be pressed, whether it pulses and the step
 * number. Helpers build each input, a table pairs it with the expected view, and one loop compares
 * them field by field. The inputs overlap on purpose, so the rows fix which condition wins when
 * several hold at once. A second test covers the one label that depends on how far the button has
 * folded already.
 */
#include "window/ActionRules.h"

#include <gtest/gtest.h>

namespace
{
using State = ProcessorRecords::BuildState;

// Shared by the expected values below, so the rows prove where the label appears but not how it
// reads; the last check in this file compares it with the literal text.
const auto building = buildingLabel();

// One row of the table. It has no field for pulsing, because the loop derives that from the mode.
struct Case
{
    const char* what;
    ActionInput in;
    ActionMode mode;
    juce::String front;
    juce::String back;
    float foldTarget;
    bool enabled;
    int step;
};

// The four flags are positional and all bool, so a swapped pair still compiles; keep the order
// promptCopied, replyReady, fixOffered, fromPaste. The fold defaults to 0, the open button.
ActionInput input (State state, bool promptCopied, bool replyReady, bool fixOffered, bool fromPaste,
                   const char* request, const char* failed, float fold = 0.0f)
{
    ActionInput in;
    in.state = state;
    in.promptCopied = promptCopied;
    in.replyReady = replyReady;
    in.fixOffered = fixOffered;
    in.buildFromPaste = fromPaste;
    in.request = request;
    in.failedRequest = failed;
    in.fold = fold;
    return in;
}

// The same, while a paste waits for the clipboard.
ActionInput reading (ActionInput in)
{
    in.readingReply = true;
    return in;
}
} // namespace

TEST (ActionRulesTest, TheButtonFollowsTheFlowInItsOrderOfPrecedence)
{
    // The step is 1 for a blank request, 2 once it has text, and 3 while a prompt is out or a
    // paste is building. A build that came from elsewhere outranks a prompt that is out, so with
    // an empty request it gives step 1, not 3. Reading a reply counts as building while the prompt
    // is still out; without it the row falls back to Copy prompt. The fix prompt needs a failed or
    // guard-stopped state, an offered fix and a request identical to the failed one: "crunchy "
    // differs from "crunchy" by one space and already counts as edited.
    const Case cases[] = {
        { "nothing typed", input (State::Idle, false, false, false, false, "", ""), ActionMode::CopyPrompt,
          "Copy prompt", "Paste reply", 0.0f, true, 1 },
        { "only spaces", input (State::Idle, false, false, false, false, "   \n", ""), ActionMode::CopyPrompt,
          "Copy prompt", "Paste reply", 0.0f, true, 1 },
        { "typed", input (State::Ready, false, false, false, false, "tape wobble", ""), ActionMode::CopyPrompt,
          "Copy prompt", "Paste reply", 0.0f, true, 2 },
        { "prompt out", input (State::Idle, true, false, false, false, "tape wobble", ""), ActionMode::PasteReply,
          "Copy prompt", "Paste reply", 1.0f, true, 3 },
        { "reply ready", input (State::Ready, true, true, false, false, "tape wobble", ""), ActionMode::PasteReply,
          "Copy prompt", "Build reply", 1.0f, true, 3 },
        { "prompt out outranks a failure", input (State::Failed, true, false, true, false, "a", "a"),
          ActionMode::PasteReply, "Copy prompt", "Paste reply", 1.0f, true, 3 },
        { "building a paste", input (State::Building, false, false, false, true, "a", "", 1.0f), ActionMode::Building,
          "Copy prompt", building, 1.0f, false, 3 },
        { "reading the pasted reply", reading (input (State::Ready, true, true, false, false, "a", "", 1.0f)),
          ActionMode::Building, "Copy prompt", building, 1.0f, false, 3 },
        { "reading, pressed before half folded", reading (input (State::Idle, true, false, false, false, "a", "", 0.3f)),
          ActionMode::Building, "Copy prompt", building, 1.0f, false, 3 },
        { "reading for a prompt no longer out", reading (input (State::Idle, false, false, false, false, "a", "")),
          ActionMode::CopyPrompt, "Copy prompt", "Paste reply", 0.0f, true, 2 },
        { "building something else", input (State::Building, false, false, false, false, "a", ""),
          ActionMode::Building, building, building, 0.0f, false, 2 },
        { "building outranks a prompt out", input (State::Building, true, true, false, false, "", ""),
          ActionMode::Building, building, building, 0.0f, false, 1 },
        { "failed, request unchanged", input (State::Failed, false, false, true, false, "crunchy", "crunchy"),
          ActionMode::CopyFixPrompt, "Copy fix prompt", "Paste reply", 0.0f, true, 2 },
        { "guard stopped, request unchanged", input (State::GuardTripped, false, false, true, false, "x", "x"),
          ActionMode::CopyFixPrompt, "Copy fix prompt", "Paste reply", 0.0f, true, 2 },
        { "failed, request edited", input (State::Failed, false, false, true, false, "crunchy!", "crunchy"),
          ActionMode::CopyPrompt, "Copy prompt", "Paste reply", 0.0f, true, 2 },
        { "failed, only spaces added", input (State::Failed, false, false, true, false, "crunchy ", "crunchy"),
          ActionMode::CopyPrompt, "Copy prompt", "Paste reply", 0.0f, true, 2 },
        { "failed, no fix offered", input (State::Failed, false, false, false, false, "x", "x"), ActionMode::CopyPrompt,
          "Copy prompt", "Paste reply", 0.0f, true, 2 },
        { "fix offered but not failed", input (State::Ready, false, false, true, false, "x", "x"),
          ActionMode::CopyPrompt, "Copy prompt", "Paste reply", 0.0f, true, 2 },
    };

    for (const auto& c : cases)
    {
        const auto view = chooseAction (c.in);
        EXPECT_EQ (view.mode, c.mode) << c.what;
        EXPECT_EQ (view.front, c.front) << c.what;
        EXPECT_EQ (view.back, c.back) << c.what;
        EXPECT_EQ (view.foldTarget, c.foldTarget) << c.what;
        EXPECT_EQ (view.enabled, c.enabled) << c.what;
        // Ties pulsing to PasteReply in both directions: a row in another mode fails if its view
        // pulses.
        EXPECT_EQ (view.pulsing, c.mode == ActionMode::PasteReply) << c.what;
        EXPECT_EQ (view.step, c.step) << c.what;
    }
}

TEST (ActionRulesTest, AnOpenButtonReadsTheBuildingLabelUntilHalfFolded)
{
    // A paste build folds the button: while it is still below half way its front keeps "Copy
    // prompt"; a build that did not come from a paste shows the building label on the front
    // while the button is open.
    EXPECT_EQ (chooseAction (input (State::Building, false, false, false, true, "a", "", 0.2f)).front, "Copy prompt");
    // 0.49 and 0.5 pin the boundary: half folded already counts as folded, so the front has gone
    // back to "Copy prompt" at exactly 0.5.
    EXPECT_EQ (chooseAction (input (State::Building, false, false, false, false, "a", "", 0.49f)).front, building);
    EXPECT_EQ (chooseAction (input (State::Building, false, false, false, false, "a", "", 0.5f)).front, "Copy prompt");
    // The escaped bytes are one UTF-8 character, and CharPointer_UTF8 says so; juce::String's
    // plain char constructor expects ASCII.
    EXPECT_EQ (building, juce::String (juce::CharPointer_UTF8 ("Building\xe2\x80\xa6")));
}
