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

    // Hidden while the first window's loader shows: 2.7 s of opening are left.
    pumpMessagesFor (300);
    hide (editor, true);
    ASSERT_TRUE (editor.isOpening());

    pumpMessagesFor (3000);
    EXPECT_TRUE (editor.isOpening());
    EXPECT_EQ (editor.loaderOpacity(), 1.0f);
    EXPECT_EQ (editor.interfaceAlpha(), 0.0f);

    hide (editor, false);
    EXPECT_TRUE (editor.isOpening()) << "the opening goes on from where it was";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! editor.isOpening(); }, 5000.0));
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
