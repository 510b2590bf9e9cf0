#include "kit/Callout.h"

#include <gtest/gtest.h>

namespace
{
TEST (CalloutTest, ABodyFollowsTheTitleOnItsOwnLineAndAnEmptyOneAddsNothing)
{
    Callout callout;

    callout.setText ("Copied", {});
    EXPECT_EQ (callout.text().getText(), "Copied");
    const auto titleOnly = callout.preferredHeight();

    callout.setText ("Nothing to build", "The reply has no Faust code.");
    EXPECT_EQ (callout.text().getText(), "Nothing to build\nThe reply has no Faust code.");
    EXPECT_GT (callout.preferredHeight(), titleOnly);

    // One line of title text plus the 36 px of padding and arrow.
    EXPECT_GT (titleOnly, 36 + 12);
    EXPECT_LT (titleOnly, 36 + 24);
}
} // namespace
