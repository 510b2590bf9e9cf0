// The window while its host hides it: unmapped behind the framework's back, as a host closes a
// plug-in window it keeps, then mapped again.

#include "HostMapping.h"
#include "WindowHarness.h"

#include <gtest/gtest.h>

using namespace window;

namespace
{
void hide (TonquillEditor& editor, bool hidden)
{
    setMappedByHost (editor.getPeer()->getNativeHandle(), ! hidden);
    pumpMessagesFor (400);
}

juce::String shown (const TonquillEditor& editor)
{
    return editor.shownStatus().title + "\n" + editor.shownStatus().headline;
}
} // namespace

TEST (EditorHiddenTest, TheOpeningWaitsWhileHiddenAndGoesOnWhereItWas)
{
    Session session;
    auto& editor = session.open();

    // Half-way through the first window's fade.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.interfaceAlpha() > 0.3f; }, 5000.0));
    hide (editor, true);
    const auto alpha = editor.interfaceAlpha();
    ASSERT_TRUE (editor.isOpening());

    pumpMessagesFor (3000);
    EXPECT_TRUE (editor.isOpening()) << "the fade had 1 s to go";
    EXPECT_EQ (editor.interfaceAlpha(), alpha);

    hide (editor, false);
    EXPECT_TRUE (editor.isOpening()) << "the fade goes on from where it was";
    EXPECT_GE (editor.interfaceAlpha(), alpha);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! editor.isOpening(); }, 3000.0));
}

TEST (EditorHiddenTest, WhatChangedWhileHiddenShowsOnceShownAgain)
{
    Session session;
    auto& editor = session.openSettled();
    session.processor->requestBuild (effects::threeControls, "warm");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.visibleControls().size() == 3; }, 60000.0));

    // The cards the host's automation would redraw are hidden while the window is.
    const auto ready = shown (editor);
    hide (editor, true);
    EXPECT_TRUE (editor.visibleControls().empty());

    session.processor->requestBuild (effects::doesNotCompile, "broken");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.processor->status().state == TonquillProcessor::BuildState::Failed; },
                                    60000.0));
    pumpMessagesFor (200);
    EXPECT_EQ (shown (editor), ready) << "nothing followed while hidden";

    hide (editor, false);
    EXPECT_NE (shown (editor), ready) << "the failure shows once shown again";
    EXPECT_TRUE (editor.visibleControls().empty()) << "a failed build shows no cards";

    session.processor->requestBuild (effects::threeControls, "warm again");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.visibleControls().size() == 3; }, 60000.0));
}
