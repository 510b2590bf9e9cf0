/*
 * Checks the details pane beside the preset list: which controls show, where they sit, what its
 * texts say, and how renaming and deleting start, finish or get cancelled. The selection and a
 * mode (normal, renaming or deleting) decide what is visible and how it is stacked. Confirming
 * calls back to the owner, and the fixture writes those calls to a log that the tests compare. The
 * last test puts a real library behind the callbacks and makes its writes fail.
 */
#include "ExplorerFixture.h"
#include "Rendering.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using DetailsTest = ExplorerFixture;

// The bytes are declared as UTF-8, since a plain char string is taken as ASCII and would spoil the
// quotes and the middle dot.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

TEST_F (DetailsTest, ControlsFollowTheSelectionAndTheMode)
{
    open();
    library->setFavourite (night, true);

    struct Case
    {
        const char* what;
        juce::String id;
        void (PresetExplorer::*action)();
        const char* visible; // favourite, links, name box, cancel, rename, delete
    };
    // Each digit is one control, in the order given above. "101110" means the favourite button,
    // name box, cancel and rename show, while the links and delete button are hidden. Refused
    // actions must leave the same digits as the bare selection.
    const Case cases[] = {
        { "nothing selected", {}, nullptr, "000000" },
        { "a factory preset", "factory:punch", nullptr, "100000" },
        { "a factory preset refuses renaming", "factory:punch", &PresetExplorer::beginRename, "100000" },
        { "a factory preset refuses deleting", "factory:punch", &PresetExplorer::beginDelete, "100000" },
        { "a user preset", night, nullptr, "110000" },
        { "renaming", night, &PresetExplorer::beginRename, "101110" },
        { "confirming a delete", night, &PresetExplorer::beginDelete, "100101" },
        { "a preset the library lost", "user:Gone.tonquill", nullptr, "000000" },
    };

    auto& d = details();

    for (const auto& c : cases)
    {
        explorer->setSelected (c.id);

        if (c.action != nullptr)
            (explorer.get()->*c.action)();

        // The list below must keep the order of the expected digits. The delete link has no digit
        // of its own; it is compared with the rename link instead.
        juce::String shown;
        for (const juce::Component* control : { (juce::Component*) &d.favouriteButton, (juce::Component*) &d.renameLink,
                                                (juce::Component*) &explorer->nameEditor, (juce::Component*) &d.cancelEditButton,
                                                (juce::Component*) &d.renameButton, (juce::Component*) &d.deleteButton })
            shown << (control->isVisible() ? "1" : "0");

        EXPECT_EQ (shown, c.visible) << c.what;
        EXPECT_EQ (d.deleteLink.isVisible(), d.renameLink.isVisible()) << c.what;
    }

    explorer->setSelected (night);
    EXPECT_TRUE (d.favouriteButton.on);
    // The handler is called directly, so it has run when the next line reads the library. Both the
    // stored favourite and the button's own state must follow.
    d.favouriteButton.onClick();
    EXPECT_FALSE (library->favourites.contains (night));
    EXPECT_FALSE (d.favouriteButton.on);

    // Another selection leaves rename or delete.
    explorer->beginDelete();
    explorer->select (basement, false);
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::normal);
    EXPECT_FALSE (d.deleteButton.isVisible());
}

TEST_F (DetailsTest, CaptionAndRequestSayWhatThePresetIs)
{
    // A factory preset is named by its category alone. A user preset always says so, with the
    // category behind a dot when it has one.
    EXPECT_EQ (PresetExplorer::Details::caption (*library->find ("factory:punch")), "Dynamics");
    EXPECT_EQ (PresetExplorer::Details::caption (*library->find (scratchPreset)), "My preset");
    EXPECT_EQ (PresetExplorer::Details::caption (*library->find (night)), utf8 ("My preset \xc2\xb7 Echo"));

    EXPECT_EQ (PresetExplorer::Details::requestText (*library->find ("factory:punch")),
               utf8 ("\xe2\x80\x9cmake the drums punchier\xe2\x80\x9d"));
    EXPECT_EQ (PresetExplorer::Details::requestText (*library->find (scratchPreset)), "No request was saved with this preset.");
}

TEST_F (DetailsTest, LayoutStacksNameLinksOrEditAreaDescriptionUsesAndRequest)
{
    open();
    auto& d = details();
    // The pane starts at 652 in the 1000 px explorer, which leaves it 348.
    EXPECT_EQ (d.getWidth(), 1000 - 652);

    const auto all0 = d.layout();
    // A part that isn't shown has position and height 0, so one sum covers them all.
    EXPECT_EQ (all0.nameY + all0.nameHeight + all0.descY + all0.requestY + all0.requestHeight, 0.0f) << "nothing selected";

    // Factory: no links, and uses between description and request.
    explorer->setSelected ("factory:punch");
    // Everything hangs on the measured name height. With 24 px, for example, the name ends at 70
    // and the description starts at 78; the request follows 64 px below the start of the uses.
    const auto factory = d.layout();
    EXPECT_EQ (factory.nameY, 46.0f);
    EXPECT_GT (factory.nameHeight, 20.0f);
    EXPECT_EQ (factory.linksY, 0.0f);
    EXPECT_EQ (factory.descY, 46.0f + factory.nameHeight + 8.0f);
    EXPECT_GT (factory.usesY, factory.descY + 18.0f);
    EXPECT_EQ (factory.requestY, factory.usesY + 22.0f + 24.0f + 18.0f);

    // A user preset without uses or request: the request caption follows the description.
    explorer->setSelected (scratchPreset);
    const auto plain = d.layout();
    // The links start 2 px above the spot the description would have had. With a 24 px name that
    // is 76, and the description moves down to 76 + 2 + 26 = 104.
    EXPECT_EQ (plain.linksY, 46.0f + plain.nameHeight + 8.0f - 2.0f);
    EXPECT_EQ (plain.descY, plain.linksY + 2.0f + 26.0f);
    EXPECT_EQ (plain.usesY, 0.0f);
    EXPECT_GT (plain.requestY, plain.descY + 18.0f);
    // The upper bound proves that no room is left for the missing uses.
    EXPECT_LT (plain.requestY, plain.descY + 18.0f + 40.0f);
    EXPECT_EQ (d.renameLink.getY(), (int) plain.linksY);
    EXPECT_EQ (d.deleteLink.getX(), d.renameLink.getRight() + 14);

    explorer->beginRename();
    const auto renaming = d.layout();
    EXPECT_EQ (renaming.nameHeight, 0.0f);
    // The name box replaces the painted name, whose height is now reported as 0, yet the edit area
    // still starts where the plain name's height puts it.
    EXPECT_EQ (renaming.editY, 46.0f + plain.nameHeight + 8.0f);
    EXPECT_EQ (renaming.editHeight, 96.0f);
    // The edit area is 96 high and has a 10 px gap below it. Deleting uses the same gap under its
    // 116, which gives the 126 further down.
    EXPECT_EQ (renaming.descY, renaming.editY + 106.0f);
    EXPECT_EQ (explorer->nameEditor.getBounds(), juce::Rectangle<int> (22, 46, d.getWidth() - 44, 40));
    EXPECT_EQ (d.renameButton.getBounds(), juce::Rectangle<int> (d.getWidth() - 112, 112, 90, 32));
    EXPECT_EQ (d.cancelEditButton.getRight(), d.renameButton.getX() - 8);

    // Leaves renaming first, so that the delete layout is measured from the normal mode.
    explorer->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    explorer->beginDelete();
    const auto deleting = d.layout();
    EXPECT_EQ (deleting.editHeight, 116.0f);
    EXPECT_EQ (deleting.descY, deleting.editY + 126.0f);
    EXPECT_EQ (d.deleteButton.getBounds(), juce::Rectangle<int> (d.getWidth() - 120, (int) deleting.editY + 70, 84, 32));
    EXPECT_EQ (d.cancelEditButton.getRight(), d.deleteButton.getX() - 8);
}

TEST_F (DetailsTest, RenamePreviewTellsTakenNamesFromTidiedOnes)
{
    open();
    explorer->setSelected (basement);
    explorer->beginRename();
    EXPECT_EQ (explorer->nameEditor.getText(), "Basement Kit");

    // This has 82 characters. The preview shows the first 80, which are the 79 letters and the
    // space.
    const auto longName = juce::String::repeatedString ("x", 79) + " yz";

    struct Case
    {
        juce::String typed;
        juce::String preview;
    };
    // The typed name is tidied before it is compared: outer blanks go and inner runs shrink to
    // one. The comparison ignores case, skips the preset's own name and includes factory presets.
    // So "Night   Drive" is found taken only once it is tidied. A free name that needed no tidying
    // gives an empty preview.
    const Case cases[] = {
        { "Basement Kit", {} },                                          // its own name
        { "  basement kit ", {} },                                       // its own name, another case
        { "Fresh Start", {} },
        { "   ", "Type a name." },
        { "night drive", utf8 ("\xe2\x80\x9cnight drive\xe2\x80\x9d is already taken, so it becomes \xe2\x80\x9cnight drive 2\xe2\x80\x9d.") },
        { "Punch", utf8 ("\xe2\x80\x9cPunch\xe2\x80\x9d is already taken, so it becomes \xe2\x80\x9cPunch 2\xe2\x80\x9d.") },
        { "Night   Drive", utf8 ("\xe2\x80\x9cNight Drive\xe2\x80\x9d is already taken, so it becomes \xe2\x80\x9cNight Drive 2\xe2\x80\x9d.") },
        { "Fresh   Start", utf8 ("It is saved as \xe2\x80\x9c" "Fresh Start\xe2\x80\x9d.") },
        { longName, utf8 ("It is saved as \xe2\x80\x9c") + longName.substring (0, 80) + utf8 ("\xe2\x80\x9d.") },
    };

    for (const auto& c : cases)
    {
        // No change message is sent, so the preview has to come from the box's present text.
        explorer->nameEditor.setText (c.typed, false);
        EXPECT_EQ (details().renamePreview(), c.preview) << c.typed;
    }

    // The preview is painted under the name box.
    explorer->nameEditor.setText ("Punch", false);
    const auto withPreview = render (details());
    explorer->nameEditor.setText ("Fresh Start", false);
    EXPECT_FALSE (sameImage (withPreview, render (details())));
}

TEST_F (DetailsTest, ConfirmingARenameHandsOverTheTrimmedNameOnce)
{
    open();
    explorer->setSelected (night);
    explorer->beginRename();

    explorer->nameEditor.setText ("   ", false);
    // The direct call and the button must both refuse blanks, and both must leave the mode as it
    // is so that typing can go on.
    explorer->confirmRename();
    details().renameButton.onClick();
    EXPECT_TRUE (log.isEmpty()) << "an empty name is not confirmed";
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::renaming);

    explorer->nameEditor.setText ("  Night Ride ", false);
    details().renameButton.onClick();
    // Exactly one entry, with the outer blanks gone.
    EXPECT_EQ (log, strings ({ "rename " + night + " Night Ride" }));
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::normal);
    EXPECT_FALSE (explorer->nameEditor.isVisible());

    // Cancel leaves the mode without a callback.
    log.clear();
    explorer->beginRename();
    details().cancelEditButton.onClick();
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::normal);
    EXPECT_TRUE (log.isEmpty());
}

TEST_F (DetailsTest, ConfirmingADeleteSaysWhereTheFileGoes)
{
    open();
    explorer->setSelected (scratchPreset);
    explorer->beginDelete();

    // The preset folder comes from the environment here: the library deletes outright.
    EXPECT_EQ (PresetExplorer::Details::deleteNotice(), "It is deleted from the presets folder for good, so it can't be brought back.");
    {
        ScopedEnvironment unset;
        unset.clear ("TONQUILL_PRESET_DIR");
        // The notice depends on the environment at the time of the call, so it changes as soon as
        // the variable is cleared.
        EXPECT_EQ (PresetExplorer::Details::deleteNotice(),
                   "It moves to the Trash on your computer, so you can still get it back from there.");
    }

    details().deleteButton.onClick();
    // The owner gets only the id; the pane goes back to normal without waiting for a result.
    EXPECT_EQ (log, strings ({ "delete " + scratchPreset }));
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::normal);
}

TEST_F (DetailsTest, KeysInTheNameBoxConfirmOrLeaveRenaming)
{
    // Keys arrive through the window, at the focused name box.
    explorer->addToDesktop (0);
    explorer->setVisible (true);
    open();
    explorer->setSelected (night);
    explorer->beginRename();
    auto* peer = explorer->getPeer();
    // A peer exists only after addToDesktop, and the lines below use it without another check.
    // Without the focus in the name box the keys would go elsewhere.
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (explorer->nameEditor.hasKeyboardFocus (false));

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (explorer->selectedId, night) << "arrows stay in the name box";

    // The first Escape ends only the renaming and gives the focus back to the explorer. Closing
    // takes another one outside this mode, as the end of the test shows.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::normal);
    EXPECT_TRUE (log.isEmpty()) << "Escape in the name box does not close";
    EXPECT_TRUE (explorer->hasKeyboardFocus (false));

    explorer->beginRename();
    explorer->nameEditor.setText ("Night Ride", false);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (log, strings ({ "rename " + night + " Night Ride" }));

    // The search box hands the list keys to the explorer.
    log.clear();
    explorer->searchBox.grabKeyboardFocus();
    explorer->setFilter ("mine");
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    // The selection is still night and the filter leaves the user presets, so one step down
    // reaches basement and auditions it.
    EXPECT_EQ (log, strings ({ "audition " + basement, "close" }));
}

// Write failures for the test's lifetime: the folder read-only and, since permission bits do
// not bind root, a zero file-size limit when running as root.
struct UnwritableFolder
{
    explicit UnwritableFolder (const juce::File& f) : folder (f)
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);

        if (::geteuid() == 0)
        {
            // By default this signal ends the process when a write passes the limit. Ignored, it
            // lets the write fail with an error instead. It must be set before the limit is
            // lowered.
            previousSignal = std::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &previous);
            // Only the soft limit drops to 0; the hard one stays, so the old value can be put
            // back. The limit holds for the whole process, not just this folder.
            const rlimit none { 0, previous.rlim_max };
            ::setrlimit (RLIMIT_FSIZE, &none);
            limited = true;
        }
    }

    ~UnwritableFolder()
    {
        // Undone in reverse order: with the signal's default action back while the limit is still
        // 0, a write could end the process.
        if (limited)
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousSignal);
        }

        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    juce::File folder;
    rlimit previous {};
    void (*previousSignal) (int) = SIG_DFL;
    // Stays false for an ordinary user. Then previous was never filled, and applying its zeros
    // would itself forbid writing.
    bool limited = false;
};

TEST_F (DetailsTest, AFailedRenameOrSaveLeavesAListThatPaintsAndHoversSafely)
{
    // The owner's part, as the window does it: the library renames or saves, re-reading the
    // folder before it fails.
    juce::StringArray errors;
    explorer->onRename = [&] (const juce::String& id, const juce::String& name)
    {
        juce::String finalName, error;

        if (! library->rename (id, name, finalName, error))
        {
            errors.add (error);
            // Returns without refreshing the list, which is the case under test: the rows must
            // cope with a library that has read its folder again behind them.
            return;
        }

        explorer->refreshList();
    };
    explorer->onLoad = [&] (PresetExplorer::LoadMode)
    {
        juce::String error;

        // A failed save returns an empty string and fills the error.
        if (library->save (library->load (*library->find (night)), "Night Drive", error).isEmpty())
            errors.add (error);
    };

    open (night, "Night Drive");
    explorer->setFilter ("mine");
    explorer->beginRename();
    explorer->nameEditor.setText ("Night Ride", false);

    {
        // Bound to this block, so the folder is writable again before the painting and the
        // fixture's cleanup.
        const UnwritableFolder readOnly (folders.presets());
        explorer->confirmRename();

        // Saving first, before a load, fails the same way.
        explorer->showUnsavedQuestion (true);
        // The click goes through onLoad, whose save must fail in the folder as well and add the
        // second error.
        explorer->loadButton.onClick();
    }

    EXPECT_EQ (errors, strings ({ "The preset couldn't be renamed.", "The preset couldn't be written to the presets folder." }));
    EXPECT_EQ (explorer->detailsMode, PresetExplorer::normal);

    // Paint everything, then hover over every row and paint again.
    EXPECT_FALSE (inkBounds (render (*explorer)).isEmpty());
    auto& rows = list();

    for (const auto& id : { night, basement, scratchPreset })
    {
        rows.mouseMove (mouseAt (rows, rowPoint (id)));
        EXPECT_EQ (rows.hoveredId, id);
        // The picture itself isn't compared; painting the hovered row has to survive.
        render (rows);
    }

    // Neither the list nor the library may show the new name after the failure.
    EXPECT_EQ (rows.items.front().name, "Night Drive");
    EXPECT_EQ (library->find (night)->name, "Night Drive");
}
} // namespace
