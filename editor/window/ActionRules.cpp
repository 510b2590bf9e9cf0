#include "window/ActionRules.h"

#include "kit/EditorText.h"

using BuildState = ProcessorRecords::BuildState;

juce::String buildingLabel()
{
    return "Building" + editortext::kEllipsis();
}

ActionView chooseAction (const ActionInput& input)
{
    ActionView view;
    const bool failed = input.state == BuildState::Failed || input.state == BuildState::GuardTripped;

    // Reading the reply is the first step of building it.
    const bool reading = input.promptCopied && input.readingReply;
    const bool fromPaste = input.buildFromPaste || reading;

    if (input.state == BuildState::Building || reading)
        view.mode = ActionMode::Building;
    else if (input.promptCopied)
        view.mode = ActionMode::PasteReply;
    else if (failed && input.fixOffered && input.request == input.failedRequest)
        view.mode = ActionMode::CopyFixPrompt;
    else
        view.mode = ActionMode::CopyPrompt;

    const bool building = view.mode == ActionMode::Building;

    view.front = view.mode == ActionMode::CopyFixPrompt ? "Copy fix prompt" : "Copy prompt";
    view.back = building ? buildingLabel() : (input.replyReady ? "Build reply" : "Paste reply");

    // A build that did not come from a paste runs with the button open: its front reads the
    // building label too.
    if (building && ! fromPaste && input.fold < 0.5f)
        view.front = buildingLabel();

    const bool folded = view.mode == ActionMode::PasteReply || (building && fromPaste);
    view.foldTarget = folded ? 1.0f : 0.0f;
    view.enabled = ! building;
    view.pulsing = view.mode == ActionMode::PasteReply;

    if (folded)
        view.step = 3;
    else
        view.step = input.request.trim().isNotEmpty() ? 2 : 1;

    return view;
}
