/*
 * Carries the editor through copying a prompt, waiting for the reply and building it. The flags
 * promptCopied, replyReady, readingReply and buildFromPaste hold the progress; updateAction passes
 * them to chooseAction and applies the view it returns, and actionPressed acts on the mode stored
 * there. Code that changes one of these flags must therefore refresh the button afterwards.
 * Clipboard reads are only requested here, and their outcomes arrive later in clipboardRead.
 * Callouts and toasts record when their time is up.
 */
#include "PluginEditor.h"

#include "kit/TextDrawing.h"

void TonquillEditor::updateAction()
{
    ActionInput in;
    in.state = lastState;
    in.promptCopied = promptCopied;
    in.replyReady = replyReady;
    in.fixOffered = fixOffered;
    in.buildFromPaste = buildFromPaste;
    in.readingReply = readingReply;
    in.request = composer.getText();
    in.failedRequest = failedRequest;
    in.fold = fold;

    const auto view = chooseAction (in);
    actionMode = view.mode;
    actionButton.setLabels (view.front, view.back);
    setFoldTarget (view.foldTarget);
    actionButton.setEnabled (view.enabled);

    // Called while pulsing is wanted, and once more after it stops being wanted so that a running
    // pulse is turned off.
    if (view.pulsing || actionButton.isPulsing())
        actionButton.setPulse (0.0f, view.pulsing);

    if (view.step != step)
    {
        step = view.step;
        // Only a strip 24 high, starting 34 above the composer, is repainted, and only when the
        // step changes.
        repaint (0, composerBounds.getY() - 34, geometry::windowWidth, 24);
    }

    layoutComposer();
    updateIndicator();
}

void TonquillEditor::actionPressed()
{
    switch (actionMode)
    {
        case ActionMode::CopyPrompt: copyForChat(); break;
        case ActionMode::PasteReply: pasteResult(); break;
        case ActionMode::CopyFixPrompt: copyFixRequest(); break;
        // The button is disabled in this mode, and a press that still gets here does nothing.
        case ActionMode::Building: break;
    }
}

void TonquillEditor::copyForChat()
{
    const auto request = composer.getText().trim();

    // The text was trimmed, so a request of nothing but spaces is stopped here too.
    if (request.isEmpty())
    {
        showCallout ("Describe the effect first", "Type what you want to hear, such as \"tape wobble on the vocals\".", 4.0);
        composer.grabKeyboardFocus();
        return;
    }

    putPromptOut (processorRef.copyPromptForChat (request), "Copied");
}

void TonquillEditor::copyFixRequest()
{
    putPromptOut (processorRef.copyFixPromptForChat(), "Fix prompt copied");
}

void TonquillEditor::putPromptOut (const juce::String& prompt, const juce::String& calloutTitle)
{
    clipboard->copy (prompt);
    // Moves chooseAction on to PasteReply unless a build or a read is under way. replyReady is
    // reset because the clipboard now holds the prompt, not a reply.
    promptCopied = true;
    replyReady = false;
    nextClipboardPoll = now() + 0.6;
    takeFocus();
    updateAction();
    // Comes after updateAction because showCallout picks its position from the fold target.
    showCallout (calloutTitle, "Now paste it into your chat.", 2.5);
}

void TonquillEditor::pasteResult()
{
    // The reply is taken when the read comes back, in clipboardRead; a slow clipboard owner can
    // take a while, so the button shows it busy at once.
    readingReply = true;
    clipboardReader.read (ClipboardReader::Purpose::paste);
    updateAction();
}

void TonquillEditor::checkClipboard()
{
    clipboardReader.read (ClipboardReader::Purpose::poll);
}

void TonquillEditor::clipboardRead (ClipboardReader::Purpose purpose, const ReplyCheck& check)
{
    if (purpose == ClipboardReader::Purpose::paste)
    {
        // Cleared and applied before the mode is tested: while a reply is being read, chooseAction
        // gives Building, so the test for PasteReply would fail. If backToDescribe ran during the
        // read, the mode is no longer PasteReply and the outcome is dropped.
        readingReply = false;
        updateAction();

        // Not behind the explorer: leaving it puts the previous effect back over any build.
        // The reply stays on the clipboard for the next press.
        if (actionMode == ActionMode::PasteReply && ! explorer.isVisible())
            takeReply (check);

        return;
    }

    // A poll can come back after its prompt was used or given up; its outcome no longer matters.
    if (! promptCopied)
        return;

    const auto ready = check.result == ReplyCheck::Result::code;

    // Repeated polls mostly find the same answer. Stopping here keeps them from hiding a callout
    // or laying out the composer again.
    if (ready == replyReady)
        return;

    replyReady = ready;

    if (ready)
        hideCallout();

    updateAction();
}

void TonquillEditor::takeReply (const ReplyCheck& check)
{
    // The refusals return before any flag changes, so promptCopied stays set and the button still
    // offers to paste for another try.
    switch (check.result)
    {
        case ReplyCheck::Result::noCode:
            showCallout ("No effect code on your clipboard yet",
                         "Copy the whole reply, including the code block, then press here again.", 5.0);
            return;

        case ReplyCheck::Result::noAnswer:
            showCallout ("The clipboard didn't answer",
                         "The app that copied the reply didn't hand it over in time. Copy the reply again, then press here again.", 5.0);
            return;

        case ReplyCheck::Result::notWhole:
            showCallout ("The reply is too long to take",
                         "The clipboard couldn't be read whole. Copy only the code block, then press here again.", 5.0);
            return;

        case ReplyCheck::Result::tooLong:
            showCallout ("This code is too long", "An effect can have at most 64 KB of code. Ask your chat for a shorter one.", 5.0);
            return;

        case ReplyCheck::Result::code:
            break;
    }

    // The prompt has been answered, so the button no longer waits for a reply. buildFromPaste
    // keeps it folded during the build and must be set before refreshFromProcessor.
    promptCopied = false;
    replyReady = false;
    buildFromPaste = true;
    hideCallout();
    showCode (check.code);

    pastedCode = check.code;
    // Kept as it was at the paste, since the composer can be edited while the build runs.
    pastedRequest = composer.getText();
    processorRef.requestBuild (check.code, pastedRequest);

    // The processor is building now; its change message comes later.
    refreshFromProcessor();
}

void TonquillEditor::testEditedCode()
{
    const auto source = codeEditor.getText();

    if (! fitsCodeLimit (source))
    {
        showCallout ("This code is too long", "An effect can have at most 64 KB of code. Shorten it, then test it again.", 5.0);
        return;
    }

    processorRef.requestBuild (source, composer.getText());
    codeTested = source;
}

void TonquillEditor::showCode (const juce::String& source)
{
    codeEditor.setText (source, false);
    codeShown = source;
    // Code newly put into the editor has not been tested from there yet.
    codeTested.clear();
}

void TonquillEditor::showCodeRefused()
{
    showCallout ("This code is too long", "An effect can have at most 64 KB of code. The text wasn't added.", 5.0);
}

void TonquillEditor::showRequestRefused()
{
    showCallout ("This request is too long",
                 "A request can have at most " + juce::String (editortext::maxRequestLength)
                     + " characters. The text wasn't added.",
                 5.0);
}

void TonquillEditor::backToDescribe()
{
    // With promptCopied cleared the button unfolds, unless a pasted build is running, and
    // clipboardRead ignores polls still on their way.
    promptCopied = false;
    replyReady = false;
    hideCallout();
    updateAction();
    composer.grabKeyboardFocus();
    composer.moveCaretToEnd();
}

void TonquillEditor::requestChanged()
{
    // A refused paste reports a change too; its callout stays.
    if (composer.getText() == processorRef.request())
        return;

    processorRef.setRequest (composer.getText());
    hideCallout();
    layoutComposer();
    updateAction();
}

//==============================================================================
void TonquillEditor::showCallout (const juce::String& title, const juce::String& body, double seconds)
{
    callout.setText (title, body);
    callout.repaint();
    // The height depends on the text, so it is asked for only after setText.
    const auto h = callout.preferredHeight();

    const auto anchor = foldTarget > 0.5f ? juce::Point<int> (500, 532) : juce::Point<int> (725, composerBounds.getY() - 10);
    // The callout is 272 wide and centred on its anchor, but its left edge stops at 564. For the
    // anchor at 725, 725 - 136 = 589 becomes 564 and the arrow sits at 161; for 500 it starts at
    // 364 with the arrow in the middle, at 136.
    const auto x = juce::jmin (anchor.x - 136, 564);
    callout.setBounds (x, anchor.y - h, 272, h);
    callout.setArrowX ((float) (anchor.x - x));

    callout.repaint();
    callout.setVisible (true);
    callout.toFront (false);
    calloutUntil = now() + seconds;
}

void TonquillEditor::hideCallout()
{
    callout.setVisible (false);
}

juce::String TonquillEditor::shownCallout() const
{
    return callout.isVisible() ? callout.text().getText().upToFirstOccurrenceOf ("\n", false, false) : juce::String();
}

void TonquillEditor::showToast (const juce::String& text)
{
    toastText = text;
    // The text's width counts up to 330. The right edge stays at 978 whatever the width: w = 200
    // gives x = 748 and a width of 230. The extra 30 covers the 28 that paintToast keeps clear at
    // the sides.
    const auto w = juce::jmin (juce::roundToInt (text::width (currentTheme().body (12.5f, false), text)), 330);
    toast.setBounds (948 - w, 58, w + 30, 38);
    toast.setVisible (true);
    toast.toFront (false);
    toast.repaint();
    toastUntil = now() + 2.8;
}

juce::String TonquillEditor::shownToast() const
{
    // toastText keeps its last value after the toast is hidden, so visibility decides.
    return toast.isVisible() ? toastText : juce::String();
}

void TonquillEditor::setCodeVisible (bool visible)
{
    // Sets the button without a notification, so the change does not come back as if the user had
    // clicked it.
    codeButton.setToggleState (visible, juce::dontSendNotification);
    codePanel.setVisible (visible);

    if (visible)
        codePanel.toFront (false);
}

std::vector<ControlCard*> TonquillEditor::visibleControls() const
{
    // The pointers are borrowed from cards and hold only while those cards exist, so a caller
    // should not keep them.
    std::vector<ControlCard*> shown;

    for (const auto& card : cards)
        if (card->isVisible())
            shown.push_back (card.get());

    return shown;
}
