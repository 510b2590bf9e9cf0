/*
 * Plays a user's way through the editor: type a request, copy the prompt, bring a reply back by
 * the clipboard, build it, and compare what the window shows with what the processor holds. Most
 * tests use the session's fake clipboard, and openSettled (false) is for those that work with the
 * desktop's. Clipboard polls, builds and refreshes arrive while messages are pumped, so the tests
 * wait for a label or state instead of expecting it at once. Where the order of builds matters, a
 * test holds the compile lock and must let go of it before waiting for the result.
 */
#include "FaustCompiler.h"
#include "IncrementalOwner.h"
#include "WindowHarness.h"
#include "Xclip.h"

#include <gtest/gtest.h>

using namespace window;
using BuildState = TonquillProcessor::BuildState;
using ActionMode = TonquillEditor::ActionMode;

namespace
{
// Compares the current state and does not watch for a change, so a build has to be requested
// before waiting for its outcome. The extra 50 ms let the editor catch up with the processor
// before the caller looks at it. The result says that the state was reached, or false after the
// timeout.
bool waitForState (Session& session, BuildState state, double timeoutMs = 60000.0)
{
    const auto reached = pumpMessagesUntil ([&] { return session.processor->status().state == state; }, timeoutMs);
    pumpMessagesFor (50);
    return reached;
}

bool waitForLabel (TonquillEditor& editor, const juce::String& label, double timeoutMs = 2000.0)
{
    return pumpMessagesUntil ([&] { return editor.actionLabel() == label; }, timeoutMs);
}

// The found component is dereferenced straight away, so the editor must already contain the box.
juce::TextEditor& composerOf (TonquillEditor& editor)
{
    return *dynamic_cast<juce::TextEditor*> (find (editor, "Describe the effect"));
}

// Works while the code panel is closed as well: the first test reads the text although the panel
// is not showing.
juce::TextEditor& codeOf (TonquillEditor& editor)
{
    return *dynamic_cast<juce::TextEditor*> (find (editor, "Effect code"));
}

void describe (TonquillEditor& editor, const juce::String& request)
{
    // Animations are brought to their end first so that the click meets the box at its resting
    // place. Selecting everything makes the typed request replace the old one instead of extending
    // it.
    editor.finishAnimations();
    auto& composer = composerOf (editor);
    click (composer);
    composer.selectAll();
    type (editor, request);
}

// Copies the prompt for the request in the box, puts the reply on the fake clipboard, and
// presses the button once it reads "Build reply".
void pasteReply (Session& session, TonquillEditor& editor, const juce::String& reply)
{
    click (*find (editor, "Action"));
    // Needs a button that offers the prompt, since the first click has to lead to PasteReply. A
    // failed ASSERT leaves only this helper, and the calling test carries on with its own wait.
    ASSERT_EQ (editor.currentAction(), ActionMode::PasteReply);
    session.fake->set (reply);
    ASSERT_TRUE (waitForLabel (editor, "Build reply"));
    click (*find (editor, "Action"));
}
} // namespace

TEST (EditorFlowTest, DescribeCopyPasteAndBuildWithTheDesktopClipboard)
{
    Session session;
    auto& editor = session.openSettled (false);
    // The box starts empty, which is step 1. Text in it moves the editor to step 2, and copying
    // the prompt moves it to step 3.
    EXPECT_EQ (editor.shownStatus().title.toUpperCase(), "STEP 1 OF 3");

    describe (editor, "tape wobble on the vocals");
    EXPECT_EQ (editor.shownStatus().title.toUpperCase(), "STEP 2 OF 3");
    EXPECT_EQ (editor.currentStep(), 2);
    EXPECT_EQ (session.processor->request(), "tape wobble on the vocals");

    click (*find (editor, "Action"));
    EXPECT_EQ (editor.shownCallout(), "Copied");
    // copyPromptForChat is called a second time for the comparison, so it has to return the same
    // text for the same request.
    EXPECT_EQ (readClipboardOutside(), session.processor->copyPromptForChat ("tape wobble on the vocals"));
    // The callout is there right after the click, but the button changes its label a little later.
    EXPECT_TRUE (waitForLabel (editor, "Paste reply"));
    EXPECT_EQ (editor.currentStep(), 3);
    EXPECT_EQ (editor.shownStatus().headline, "Waiting for the reply");

    {
        // The chat's reply, copied by the user: the button turns within a poll.
        ClipboardOwner chat (replyWith (effects::threeControls));
        ASSERT_TRUE (waitForLabel (editor, "Build reply", 1500.0));
        EXPECT_EQ (editor.shownStatus().headline, "The reply is ready");

        // The chat must keep the clipboard until the reply is read, because under X11 the owner
        // hands its text over on request. The block therefore ends only after the code has arrived
        // in the panel.
        click (*find (editor, "Action"));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.shownStatus().headline == "Checking and testing your effect"; }));
        EXPECT_EQ (editor.currentAction(), ActionMode::Building);
        EXPECT_EQ (editor.currentStep(), 3);
        // trim() removes line breaks around the code, so only the code itself has to match.
        EXPECT_EQ (codeOf (editor).getText().trim(), juce::String (effects::threeControls));
        EXPECT_FALSE (codeOf (editor).isShowing()) << "the code panel stays closed";
    }

    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    // The cards may follow the Ready state by a few messages, so their number is waited for as
    // well.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.visibleControls().size() == 3; }));
    EXPECT_EQ (editor.shownStatus().title, "Effect on");
    EXPECT_EQ (editor.shownStatus().buttonText, "Save preset");

    // The answered request leaves the box, and the processor forgets it too.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.processor->request().isEmpty(); }));
    EXPECT_TRUE (composerOf (editor).isEmpty());

    // A reply that does not build: the fix prompt goes to the clipboard.
    describe (editor, "make it crunchy");
    click (*find (editor, "Action"));
    {
        ClipboardOwner chat (replyWith (effects::doesNotCompile));
        ASSERT_TRUE (waitForLabel (editor, "Build reply", 1500.0));
        click (*find (editor, "Action"));
        // Failed is an expected end here, and the status texts below are read only once it has
        // been reached.
        ASSERT_TRUE (waitForState (session, BuildState::Failed));
    }

    EXPECT_EQ (editor.shownStatus().title, "Didn't build");
    EXPECT_EQ (editor.shownStatus().badge, "Didn't build");
    EXPECT_EQ (editor.shownStatus().headline, "That code didn't pass");
    ASSERT_TRUE (waitForLabel (editor, "Copy fix prompt"));
    EXPECT_TRUE (editor.visibleControls().empty()) << "the previous effect plays on, its cards hidden";

    click (*find (editor, "Action"));
    EXPECT_EQ (editor.shownCallout(), "Fix prompt copied");
    const auto fix = readClipboardOutside();
    // The failure is still the current one, so asking the processor again gives the same prompt to
    // compare with.
    EXPECT_EQ (fix, session.processor->copyFixPromptForChat());
    EXPECT_TRUE (fix.contains ("undefinedThing"));
}

TEST (EditorFlowTest, CtrlReturnRunsTheMainActionAndPlainReturnTypesALineBreak)
{
    Session session;
    auto& editor = session.openSettled();
    auto& composer = composerOf (editor);

    describe (editor, "warm");
    press (editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (composer.getText(), "warm\n");
    // A copy count of 0 shows that plain Return went into the text and did not press the button.
    EXPECT_EQ (session.fake->copyCount(), 0);

    click (composer);
    press (editor, ctrlReturn);
    EXPECT_EQ (session.fake->copyCount(), 1);
    // The box holds "warm\n", yet the prompt equals the one for "warm": the trailing line break
    // makes no difference to it.
    EXPECT_EQ (session.fake->text(), session.processor->copyPromptForChat ("warm"));
    EXPECT_EQ (editor.currentAction(), ActionMode::PasteReply);
    EXPECT_EQ (composer.getText(), "warm\n");

    // While a build runs the key does nothing, and types nothing either. The compile lock held
    // here keeps the build from loading its effect until the key has been pressed.
    editor.finishAnimations();
    click (*find (editor, "Edit request"));
    editor.finishAnimations();
    {
        std::lock_guard<std::recursive_mutex> holdTheBuild (tonquill::faustLock());
        session.processor->requestBuild (effects::threeControls, "warm");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.currentAction() == ActionMode::Building; }));
        click (composer);
        press (editor, ctrlReturn);
        // The count is still the 1 from before: the key neither copied again nor added a line
        // break while building.
        EXPECT_EQ (session.fake->copyCount(), 1);
        EXPECT_EQ (composer.getText(), "warm\n");
    }
    // Waits after the block, because the build cannot finish while this thread holds the compile
    // lock.
    EXPECT_TRUE (waitForState (session, BuildState::Ready));
}

TEST (EditorFlowTest, TheHostsBypassAndTheSafetyGuardShowInTheIndicator)
{
    Session session;
    auto& editor = session.openSettled();

    describe (editor, "fragile");
    pasteReply (session, editor, replyWith (effects::blowsUpOnLoudInput));
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    EXPECT_EQ (editor.shownStatus().title, "Effect on");

    auto* bypass = session.processor->getBypassParameter();
    // Parameter values are normalised, so 1 is bypass on and 0 is off. It is set as a host would
    // set it, and the "Hear original" button must follow without being clicked.
    bypass->setValueNotifyingHost (1.0f);
    pumpMessagesFor (50);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (find (editor, "Hear original"))->getToggleState());
    EXPECT_EQ (editor.shownStatus().title, "Bypassed");
    EXPECT_EQ (editor.shownStatus().badge, "Bypassed");
    EXPECT_EQ (editor.shownStatus().tone, Tone::muted);

    bypass->setValueNotifyingHost (0.0f);
    pumpMessagesFor (50);
    EXPECT_EQ (editor.shownStatus().title, "Effect on");
    EXPECT_EQ (editor.shownStatus().badge, "On");

    // Loud input makes the effect blow up; the live engine mutes it and the guard reports it.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                            {
                                // Playing inside the condition feeds more loud input before each
                                // look at the badge, for up to 10 seconds. The test thus needs no
                                // fixed amount of audio for the guard to act.
                                session.play (0.95f, 4);
                                return editor.shownStatus().badge == "Stopped";
                            },
                            10000.0));
    EXPECT_EQ (editor.shownStatus().headline, "The safety guard stopped this effect");
    EXPECT_EQ (editor.shownStatus().title, "Stopped");
    EXPECT_TRUE (editor.visibleControls().empty());
    EXPECT_TRUE (waitForLabel (editor, "Copy prompt"));
}

TEST (EditorFlowTest, ARepliesWithoutUsableCodeBuildNothing)
{
    Session session;
    auto& editor = session.openSettled();
    describe (editor, "tape wobble delay");
    click (*find (editor, "Action"));
    ASSERT_TRUE (waitForLabel (editor, "Paste reply"));

    // The clipboard still holds the prompt, which has a code fence and "process" in it.
    pumpMessagesFor (1300);
    EXPECT_EQ (editor.actionLabel(), "Paste reply");
    click (*find (editor, "Action"));
    // The press reads the clipboard before it answers, so the callout is waited for, not expected
    // at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.shownCallout().isNotEmpty(); }));
    EXPECT_EQ (editor.shownCallout(), "No effect code on your clipboard yet");

    // Each row fails for its own reason. The first carries good code but its flag is false, the
    // second has no text and both flags false, the third holds more than 70,000 characters of
    // code, and the last is complete but has no code in it.
    const std::pair<ClipboardText, const char*> unusable[] = {
        { { replyWith (effects::threeControls), false }, "The reply is too long to take" },
        { { {}, false, false }, "The clipboard didn't answer" },
        { { replyWith ("process = _, _;\n// " + juce::String::repeatedString ("x", 70000)), true },
          "This code is too long" },
        { { "I can't write that effect.", true }, "No effect code on your clipboard yet" },
    };

    // Each callout differs from the one shown just before it, starting from "No effect code on
    // your clipboard yet". A wait therefore cannot be met by text left over from the previous
    // press.
    for (const auto& [text, callout] : unusable)
    {
        session.fake->set (text);
        pumpMessagesFor (700);
        EXPECT_EQ (editor.actionLabel(), "Paste reply") << callout;
        click (*find (editor, "Action"));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.shownCallout() == callout; })) << callout;
        EXPECT_EQ (editor.currentAction(), ActionMode::PasteReply) << callout;
        EXPECT_EQ (editor.currentStep(), 3);
        // Nothing has been built in this session, so Idle proves that no press so far has started
        // a build.
        EXPECT_EQ (session.processor->status().state, BuildState::Idle) << callout;
    }

    // A usable reply turns the button within a poll and hides the callout.
    session.fake->set (replyWith (effects::threeControls));
    ASSERT_TRUE (waitForLabel (editor, "Build reply", 1500.0));
    EXPECT_TRUE (editor.shownCallout().isEmpty());

    // Copying something else turns it back.
    session.fake->set ("just words");
    // The button follows the clipboard in both directions: a ready reply that is overwritten must
    // not stay on offer.
    ASSERT_TRUE (waitForLabel (editor, "Paste reply", 1500.0));
}

TEST (EditorFlowTest, APressShowsTheButtonBusyWhileASlowClipboardIsRead)
{
    Session session;

    {
        // The reference is confined to this block because session.close() ends this window, and
        // the second half opens another.
        auto& editor = session.openSettled (false);
        describe (editor, "tape wobble");
        click (*find (editor, "Action"));
        ASSERT_TRUE (waitForLabel (editor, "Paste reply"));
        editor.finishAnimations();

        // An owner that never hands the text over: the read gives up only after a while.
        SilentOwner hung;
        click (*find (editor, "Action"));
        // Checked straight after the click, with no messages pumped in between. The press must
        // show itself as busy at once and leave the slow read to finish later.
        EXPECT_EQ (editor.actionLabel(), buildingLabel());
        EXPECT_FALSE (editor.actionEnabled());
        EXPECT_EQ (editor.currentStep(), 3);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.shownCallout() == "The clipboard didn't answer"; }, 5000.0));
        // Giving up returns the button to its earlier label and enables it, so the user can press
        // again.
        EXPECT_EQ (editor.actionLabel(), "Paste reply");
        EXPECT_TRUE (editor.actionEnabled());
        EXPECT_EQ (session.processor->status().state, BuildState::Idle);
    }

    // A reply handed over late: busy until it comes, then it builds.
    session.close();
    auto& editor = session.openSettled();
    describe (editor, "tape wobble");
    click (*find (editor, "Action"));
    session.fake->set (replyWith (effects::threeControls));
    ASSERT_TRUE (waitForLabel (editor, "Build reply"));
    editor.finishAnimations();

    // The reply was already seen and the button reads "Build reply". Holding the text from here on
    // delays only the read made by the press.
    session.fake->held = true;
    click (*find (editor, "Action"));
    pumpMessagesFor (300);
    EXPECT_EQ (editor.actionLabel(), buildingLabel());
    EXPECT_FALSE (editor.actionEnabled());
    // Still Idle after 300 ms: the build waits for the text and does not start on what the earlier
    // poll saw.
    EXPECT_EQ (session.processor->status().state, BuildState::Idle);

    session.fake->held = false;
    // No second click is made, so the press from before must carry on to the build by itself.
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    EXPECT_EQ (session.processor->activeSource().trim(), juce::String (effects::threeControls));
}

TEST (EditorFlowTest, TheFixPromptIsOfferedWhileTheRequestIsUnchanged)
{
    Session session;
    auto& editor = session.openSettled();
    describe (editor, "crunchy");
    pasteReply (session, editor, replyWith (effects::doesNotCompile));
    ASSERT_TRUE (waitForState (session, BuildState::Failed));
    ASSERT_TRUE (waitForLabel (editor, "Copy fix prompt"));
    EXPECT_EQ (editor.shownStatus().detail, "Press Copy fix prompt below and paste it into your chat.");

    auto& composer = composerOf (editor);
    editor.finishAnimations();
    click (composer);
    composer.moveCaretToEnd();
    type (editor, "!");
    // The box now reads "crunchy!", which is no longer the request that failed, so a new prompt is
    // offered.
    EXPECT_EQ (editor.actionLabel(), "Copy prompt");
    EXPECT_EQ (editor.shownStatus().detail, "Press Copy prompt below to send your new request.");
    press (editor, juce::KeyPress (juce::KeyPress::backspaceKey));
    // Backspace restores "crunchy" and the earlier offer returns. What counts is the text itself,
    // not whether the box has been edited.
    EXPECT_EQ (editor.actionLabel(), "Copy fix prompt");

    click (*find (editor, "Action"));
    EXPECT_EQ (session.fake->text(), session.processor->copyFixPromptForChat());
    EXPECT_EQ (editor.shownStatus().title, "Step 3 of 3") << "a prompt out outranks the failure";
}

TEST (EditorFlowTest, OnlyThePastedRepliesBuildEmptiesItsRequest)
{
    Session session;
    auto& editor = session.openSettled();
    auto& composer = composerOf (editor);

    // Test edited code builds with the box's text and leaves it alone.
    describe (editor, "keep me");
    click (*find (editor, "Code"));
    codeOf (editor).setText (effects::threeControls, false);
    click (*find (editor, "Test edited code"));
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    EXPECT_EQ (composer.getText(), "keep me");

    // So does a build the processor starts for something else (a preset load).
    session.processor->requestBuild (effects::doesNotCompile, "other");
    // This request overtakes the one that cannot compile, so the session must end in Ready, not
    // Failed.
    session.processor->requestBuild (effects::threeControls, "other");
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    EXPECT_EQ (composer.getText(), "keep me");

    // A paste that another build overtakes does not empty the box either. The compile lock held
    // here keeps the paste's build from finishing first.
    click (*find (editor, "Close"));
    describe (editor, "overtaken");
    {
        std::lock_guard<std::recursive_mutex> holdTheBuilds (tonquill::faustLock());
        pasteReply (session, editor, replyWith (effects::blowsUpOnLoudInput));
        // Uses the same request text as the paste. Matching texts are therefore not enough to
        // empty the box: the build that goes live must be the pasted one.
        session.processor->requestBuild (effects::threeControls, "overtaken");
    }
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    EXPECT_EQ (composer.getText(), "overtaken");

    // The pasted reply going live empties the box the way typing does: a new window shows it empty.
    editor.finishAnimations();
    describe (editor, "answered");
    pasteReply (session, editor, replyWith (effects::blowsUpOnLoudInput));
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.processor->request().isEmpty(); }));
    EXPECT_TRUE (composer.isEmpty());

    // Closing ends the window that composer belongs to, so the box is looked up afresh in the new
    // one.
    session.close();
    auto& reopened = session.openWithFake();
    EXPECT_TRUE (composerOf (reopened).isEmpty());
}

TEST (EditorFlowTest, EditedCodeSurvivesRefreshesUntilTestedOrReplaced)
{
    Session session;
    auto& editor = session.openSettled();
    describe (editor, "warm");
    pasteReply (session, editor, replyWith (effects::threeControls));
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    editor.finishAnimations();

    click (*find (editor, "Code"));
    auto& code = codeOf (editor);
    ASSERT_TRUE (code.isShowing());
    click (code);
    code.moveCaretToEnd();
    type (editor, "\n// mine");
    // Kept as the reference for the rest of the test: each later step compares the panel or the
    // live source with this text.
    const auto edited = code.getText();
    EXPECT_TRUE (edited.endsWith ("// mine"));

    // Focus elsewhere; a knob moves and the processor broadcasts: the edit stays.
    click (composerOf (editor));
    session.processor->getParameters()[1]->setValueNotifyingHost (0.9f);
    session.processor->broadcaster.sendChangeMessage();
    // Leaves 400 ms for a refresh to run. Without the wait the comparison could pass before
    // anything had tried to overwrite the edit.
    pumpMessagesFor (400);
    EXPECT_EQ (code.getText(), edited);

    // An edit that fails to build stays too.
    code.setText ("process = nonsense;", true);
    click (*find (editor, "Test edited code"));
    ASSERT_TRUE (waitForState (session, BuildState::Failed));
    EXPECT_EQ (code.getText(), "process = nonsense;");

    // A tested edit is the live code, and what is typed while it builds stays.
    code.setText (edited, true);
    click (*find (editor, "Test edited code"));
    // Changed after the click, so the build has already taken its source. The live code must equal
    // edited, without "// later", while the panel keeps the longer text.
    code.setText (edited + "\n// later", true);
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    EXPECT_EQ (session.processor->activeSource(), edited);
    click (composerOf (editor));
    session.processor->broadcaster.sendChangeMessage();
    pumpMessagesFor (400);
    EXPECT_EQ (code.getText(), edited + "\n// later");
    // Returns the panel to the live source, so the last case starts without an edit left over from
    // this one.
    code.setText (edited, true);

    // Another effect replaces an edit that was never tested.
    code.setText (edited + "\n// untested", true);
    session.processor->requestBuild (effects::blowsUpOnLoudInput, "other");
    ASSERT_TRUE (waitForState (session, BuildState::Ready));
    // The untested line is gone: the panel follows the new effect instead of guarding text that
    // belonged to the old one.
    EXPECT_EQ (code.getText(), effects::blowsUpOnLoudInput);
}

TEST (EditorFlowTest, LongTextsAreRefusedBeforeTheyReachTheEngine)
{
    Session session;
    auto& editor = session.openSettled();

    // A paste that doesn't fit the request box is refused whole, with a word, over a selection too.
    auto& composer = composerOf (editor);
    click (composer);
    composer.insertTextAtCaret ("tape wobble");
    pumpMessagesFor (50);
    // Selects "tape", which an ordinary paste would replace. The refusal must leave these four
    // letters in place as well.
    composer.setHighlightedRegion ({ 0, 4 });
    composer.insertTextAtCaret (juce::String::repeatedString ("tape ", 100000));
    pumpMessagesFor (50);
    EXPECT_EQ (composer.getText(), "tape wobble");
    EXPECT_EQ (session.processor->request(), "tape wobble");
    EXPECT_EQ (editor.shownCallout(), "This request is too long");
    // The 11 characters of "tape wobble" and 1989 more make exactly 2000, which is accepted. The
    // sum also shows that the refused paste left nothing selected: replacing "tape" would give
    // 1996.
    composer.insertTextAtCaret (juce::String::repeatedString ("x", 2000 - 11));
    EXPECT_EQ (composer.getText().length(), 2000);

    // So is one into the code panel beyond the engine's size; a test of more bytes than that is
    // refused before it reaches the engine.
    click (*find (editor, "Code"));
    auto& code = codeOf (editor);
    click (code);
    const auto shown = code.getText();
    const juce::String line ("process = _, _ : par(i, 2, *(0.5)); // a line of sixty-four ch\n");
    // 1,100 lines of 63 characters make 69,300, which is beyond the 65,536 used further down.
    code.insertTextAtCaret (juce::String::repeatedString (line, 1100));
    pumpMessagesFor (50);
    EXPECT_EQ (code.getText(), shown);
    EXPECT_EQ (editor.shownCallout(), "This code is too long");

    const juce::String accented (juce::CharPointer_UTF8 ("// \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n"));
    // Each accented line has 12 characters but 20 bytes in UTF-8. With the 16 of the first line
    // that makes 60,016 characters and 100,016 bytes, so a check that counted characters would let
    // it through.
    code.setText ("process = _, _;\n" + juce::String::repeatedString (accented, 5000), true);
    EXPECT_LT (code.getText().length(), 65536);
    click (*find (editor, "Test edited code"));
    EXPECT_EQ (editor.shownCallout(), "This code is too long");
    pumpMessagesFor (300);
    // Idle after another 300 ms shows that the refused test did not start a build later on.
    EXPECT_EQ (session.processor->status().state, BuildState::Idle);
}

TEST (EditorFlowTest, AnExampleFillsTheRequest)
{
    Session session;
    auto& editor = session.openSettled();
    // One click has to do the work of typing: fill the box, pass the request to the processor and
    // move on to step 2.
    click (*find (editor, "Gate the reverb to 1/16 notes"));
    pumpMessagesFor (50);
    EXPECT_EQ (composerOf (editor).getText(), "Gate the reverb to 1/16 notes");
    EXPECT_EQ (session.processor->request(), "Gate the reverb to 1/16 notes");
    EXPECT_EQ (editor.currentStep(), 2);
    // The box takes the focus so that the example can be edited right away. The false asks about
    // the box itself, not its children.
    EXPECT_TRUE (composerOf (editor).hasKeyboardFocus (false));
}
