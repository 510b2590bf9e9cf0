/*
 * Carries preset actions from buttons, menus and popover to the library and the processor. Outside
 * the explorer a load begins in requestLoad, which may first ask about unsaved changes and then
 * resumes from pendingLoadId; startLoad is where a preset is handed to the processor. The explorer
 * plays presets live instead: openExplorer takes a snapshot, auditions replace the effect, and
 * closing without a choice restores the snapshot if auditioned is set. While a reply is still
 * building, loads are refused, because they would replace the effect it is making.
 */
#include "PluginEditor.h"

#include "presets/ExplorerVisit.h"
#include "presets/PresetFlow.h"
#include "presets/PresetMenus.h"
#include "presets/ToastPainting.h"

// The window's side of presets: the save box and the unsaved-changes question, the preset, theme
// and settings menus, stepping through presets, loading, and the preset explorer's visits.

using LoadMode = PresetExplorer::LoadMode;

namespace
{
// Used where a load fails without an error text of its own.
const char* const unreadable = "That preset couldn't be read.";
} // namespace

void TonquillEditor::wirePresets()
{
    popover.nameHint = [this] (const juce::String& typed)
    {
        return presetflow::saveHint (typed, library, lastModified, shownName);
    };
    popover.leftButton.onClick = [this] { popover.hide(); };
    popover.middleButton.onClick = [this]
    {
        popover.hide();

        // In question mode this is the way on without saving: it loads the preset that requestLoad
        // put in pendingLoadId. In save mode the button just closes the box.
        if (! popover.saveMode)
            loadPreset (pendingLoadId);
    };
    popover.primaryButton.onClick = [this]
    {
        // The popover serves as save box and as question, so its mode is looked up at the click
        // and not fixed when the callbacks are wired.
        if (popover.saveMode)
            saveFromBox();
        else
            saveThenLoad();
    };
    popover.nameEditor.addKeyListener (this);
    addChildComponent (popover);

    explorer.onAudition = [this] (const juce::String& id) { explorerAudition (id); };
    explorer.onLoad = [this] (LoadMode mode) { explorerLoad (mode); };
    explorer.onClose = [this] { closeExplorer (false); };
    explorer.onRename = [this] (const juce::String& id, const juce::String& name) { explorerRename (id, name); };
    explorer.onDelete = [this] (const juce::String& id) { explorerDelete (id); };
}

//==============================================================================
// The save box.

void TonquillEditor::toggleSave()
{
    // If the popover is open with the unsaved-changes question, it is turned into the save box and
    // not closed.
    if (popover.isVisible() && popover.saveMode)
        popover.hide();
    else
        openSave();
}

void TonquillEditor::openSave()
{
    if (! hasEffect)
        return;

    // Refreshed first, so that the free name offered below is worked out from the library's
    // current list.
    library.refresh();
    popover.showSave (presetflow::saveTitle (lastModified, shownPresetId.isNotEmpty()), library.uniqueName (shownName, {}));
    popover.setCardTopRight ({ 978, 58 });
}

void TonquillEditor::saveFromBox()
{
    const auto name = popover.nameEditor.getText().trim();

    // A name of spaces only counts as empty. The box stays open for another try, as it does when
    // saving fails.
    if (name.isEmpty())
        return;

    juce::String stored, error;

    if (! saveLiveEffect (name, stored, error))
    {
        showToast (error);
        return;
    }

    popover.hide();
    refreshFromProcessor();
    showToast (presetflow::savedToast (stored));
}

// Saves the live effect and tells the processor which preset it now is. An empty id from the
// library means failure: error holds the reason, and the effect stays unsaved in the processor's
// eyes. Both the save box and saveThenLoad go through here, so the two steps can't drift apart.
bool TonquillEditor::saveLiveEffect (const juce::String& name, juce::String& stored, juce::String& error)
{
    const auto id = library.save (processorRef.presetToVar (name), name, error);

    if (id.isEmpty())
        return false;

    const auto* entry = library.find (id);
    // The library's own name for the entry is preferred to the one asked for, so that the window,
    // the processor and the toast show what the list shows.
    stored = entry != nullptr ? entry->name : name;
    processorRef.markSaved (id, stored);
    return true;
}

// Tells the caller whether there was something to close, so a key or click can be passed on when
// there wasn't.
bool TonquillEditor::dismissPopover()
{
    if (! popover.isVisible())
        return false;

    popover.hide();
    return true;
}

//==============================================================================
// Menus.

void TonquillEditor::showNameMenu()
{
    library.refresh();
    // Shared with the callback, because the menu answers after this method has returned and a
    // local array would be gone by then.
    auto ids = std::make_shared<juce::StringArray>();
    auto menu = menus::presetMenu (library.allPresets, shownPresetId, *ids, lookAndFeel);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (nameButton).withMaximumNumColumns (1).withStandardItemHeight (26),
                        [safe = juce::Component::SafePointer<TonquillEditor> (this), ids] (int result)
                        {
                            // The editor may be closed while the menu is open; the safe pointer is
                            // then null and nothing may be touched.
                            if (safe == nullptr)
                                return;

                            if (result == menus::openExplorer)
                                safe->openExplorer();
                            else if (result >= 1 && result <= ids->size())
                                safe->requestLoad ((*ids)[result - 1]);
                        });
}

void TonquillEditor::showThemeMenu()
{
    menus::themeMenu (currentTheme().look, lookAndFeel)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (themeChip), lookMenuResult());
}

void TonquillEditor::showSettingsMenu()
{
    menus::settingsMenu (currentTheme().look, currentDrawing(), lookAndFeel)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (settingsButton), lookMenuResult());
}

// Shared by the theme and the settings menu, whose results are read by the same
// chooseFromLookMenu. The safe pointer covers an editor closed before the answer comes.
std::function<void (int)> TonquillEditor::lookMenuResult()
{
    return [safe = juce::Component::SafePointer<TonquillEditor> (this)] (int result)
    {
        if (safe != nullptr)
            safe->chooseFromLookMenu (result);
    };
}

void TonquillEditor::chooseFromLookMenu (int result)
{
    // The current drawing settings go in, and a drawing choice comes back as a whole set that
    // replaces them.
    const auto choice = menus::choiceFor (result, currentDrawing());

    switch (choice.kind)
    {
        case menus::Choice::Kind::look:
            setLook (choice.look);
            break;

        case menus::Choice::Kind::guide:
            popover.hide();
            guide.open();
            break;

        case menus::Choice::Kind::drawing:
            setDrawingSettings (choice.drawing);
            break;

        case menus::Choice::Kind::nothing:
            break;
    }
}

//==============================================================================
// Loading.

bool TonquillEditor::replyStillBuilding() const
{
    return presetflow::replyBuilding (processorRef.status().state, buildFromPaste);
}

void TonquillEditor::stepPreset (int delta)
{
    if (replyStillBuilding())
    {
        showToast (presetflow::replyBuildingToast());
        return;
    }

    library.refresh();
    // stepOrder is given the explorer's list from the last load as well as the library, and
    // stepTarget moves delta places from the live preset. An empty target means there is nowhere
    // to go.
    const auto target = presetflow::stepTarget (presetflow::stepOrder (browseOrder, library, shownPresetId), shownPresetId, delta);

    if (target.isNotEmpty())
        requestLoad (target);
}

// Entry for the name menu and the arrows. It loads at once, does nothing, or shows the question;
// in the last case the load waits until one of the popover's buttons is clicked.
void TonquillEditor::requestLoad (const juce::String& id)
{
    if (replyStillBuilding())
    {
        showToast (presetflow::replyBuildingToast());
        return;
    }

    switch (presetflow::loadRequest (id, shownPresetId, lastModified, processorRef.hasUnsavedEffect()))
    {
        case presetflow::LoadRequest::nothing:
            return;

        case presetflow::LoadRequest::load:
            loadPreset (id);
            return;

        case presetflow::LoadRequest::ask:
            break;
    }

    const auto* entry = library.find (id);

    if (entry == nullptr)
        return;

    // Kept as an id and not as the entry pointer, because the library's list can change before the
    // question is answered.
    pendingLoadId = id;
    const auto question = presetflow::unsavedQuestion (lastModified, shownName, entry->name, library.uniqueName (shownName, {}));
    popover.showQuestion (question.title, question.message);
    popover.setCardTopLeft ({ 150, 54 });
}

void TonquillEditor::saveThenLoad()
{
    popover.hide();

    juce::String stored, error;

    // A failed save ends it here: loading anyway would throw away the effect the user asked to
    // keep.
    if (! saveLiveEffect (library.uniqueName (shownName, {}), stored, error))
    {
        showToast (error);
        return;
    }

    // Saved and marked saved first: a load that fails leaves nothing unsaved behind.
    refreshFromProcessor();
    const auto saved = presetflow::savedToast (stored);

    // The save has succeeded either way, so its toast is shown in both cases, with the reason for
    // a failed load added to it.
    if (startLoad (pendingLoadId, error) == LoadStart::failed)
        showToast (saved + " " + error);
    else
        showToast (saved);
}

// Checks and starts a load without showing anything, so that callers can word the toast
// themselves. unknown means the id is no longer in the library and leaves error untouched; failed
// comes with a text.
TonquillEditor::LoadStart TonquillEditor::startLoad (const juce::String& id, juce::String& error)
{
    // Asked again although requestLoad has asked already: a reply can start building while the
    // question is open, and the explorer's loads don't pass through requestLoad.
    if (replyStillBuilding())
    {
        error = presetflow::replyBuildingToast();
        return LoadStart::failed;
    }

    const auto* entry = library.find (id);

    if (entry == nullptr)
        return LoadStart::unknown;

    const auto identity = presetflow::identityFor (*entry);
    const auto preset = library.load (*entry);

    // A file that went bad since it was listed is not handed on as a preset of another version.
    if (! preset.isObject())
    {
        error = unreadable;
        return LoadStart::failed;
    }

    if (! processorRef.loadPresetVar (preset, error, identity))
    {
        if (error.isEmpty())
            error = unreadable;

        return LoadStart::failed;
    }

    // These belong to the request that was under way before. They are cleared only once the load
    // has started, so a failed one leaves the user's progress as it was, and updateAction then
    // reads the new values.
    promptCopied = false;
    replyReady = false;
    hideCallout();
    updateAction();
    return LoadStart::started;
}

bool TonquillEditor::loadPreset (const juce::String& id)
{
    juce::String error;
    const auto result = startLoad (id, error);

    if (result == LoadStart::failed)
        showToast (error);

    // True only when the processor has taken the preset. An id the library doesn't know gives
    // false without a toast.
    return result == LoadStart::started;
}

//==============================================================================
// The preset explorer.

PresetExplorer::Start TonquillEditor::explorerStart() const
{
    return visit::explorerStart (startAtOpen, explorerSnapshot);
}

void TonquillEditor::openExplorer()
{
    if (explorer.isVisible())
        return;

    // The effect a reply is building would not be there to come back to.
    if (replyStillBuilding())
    {
        showToast (presetflow::replyBuildingToast());
        return;
    }

    popover.hide();
    hideCallout();
    // Brought up to date first, as the name, the id and the modified flag are handed to
    // startAtOpen below.
    refreshFromProcessor();

    // Taken before any audition can replace the effect; this is what closeExplorer and
    // leaveExplorerOnClose go back to.
    explorerSnapshot = processorRef.snapshot();
    auditioned = false;
    auditionedId.clear();
    startAtOpen = visit::startAtOpen (hasEffect, shownName, shownPresetId, lastModified, processorRef.hasUnsavedEffect(),
                                      library.uniqueName (shownName, {}));

    explorer.setVisible (true);
    explorer.toFront (true);
    explorer.open (startAtOpen);
    explorer.setPlaying (shownPresetId, audioActive);
}

void TonquillEditor::closeExplorer (bool chosen)
{
    // Without an audition the live effect is still the one from the start, so restoring it would
    // be needless work. A chosen preset stays as it is.
    if (! chosen && auditioned)
        processorRef.restore (explorerSnapshot);

    auditioned = false;
    explorer.setVisible (false);
    presetsButton.grabKeyboardFocus();
    refreshFromProcessor();
}

// Puts the effect back as closeExplorer does, but leaves the components alone. Clearing auditioned
// means that a second call restores nothing.
void TonquillEditor::leaveExplorerOnClose()
{
    // Closing the window is leaving the explorer without a choice.
    if (explorer.isVisible() && auditioned)
        processorRef.restore (explorerSnapshot);

    auditioned = false;
}

void TonquillEditor::explorerAudition (const juce::String& id)
{
    // Going back to the preset the visit began with restores the snapshot and doesn't load the
    // file, which would lose changes made since it was saved.
    if (visit::isSnapshotPreset (explorerSnapshot, id))
    {
        if (auditioned)
            processorRef.restore (explorerSnapshot);

        auditioned = false;
        auditionedId.clear();
        return;
    }

    // If the load fails, both fields keep their values: an earlier audition may still be live and
    // has to be undone on closing.
    if (loadPreset (id))
    {
        auditioned = true;
        auditionedId = id;
    }
}

// Makes the selected preset the lasting choice. loadStep decides between closing, asking and
// loading; after the question this runs again with a mode that says whether to save first.
// Failures on the way return with the explorer still open, so the user can pick something else.
void TonquillEditor::explorerLoad (LoadMode mode)
{
    const auto selected = explorer.selectedId;
    const auto* entry = library.find (selected);

    if (entry == nullptr)
        return;

    // Copied now, because the save further down can change the library's list and entry shouldn't
    // be used after it.
    const auto selectedName = entry->name;

    switch (visit::loadStep (auditioned, explorerSnapshot, selected, mode, startAtOpen))
    {
        case visit::LoadStep::closeOnly:
            // Closing as chosen keeps the live effect, whether it was auditioned or there from the
            // start.
            closeExplorer (true);
            return;

        case visit::LoadStep::ask:
            explorer.start = explorerStart();
            explorer.showUnsavedQuestion (true);
            return;

        case visit::LoadStep::load:
            break;
    }

    juce::String savedAs;

    if (mode == LoadMode::SaveThenLoad && explorerSnapshot.hasEffect)
    {
        const auto name = library.uniqueName (explorerSnapshot.identity.name, {});
        juce::String error;
        // The snapshot is saved and not the live effect, which may by now be an auditioned preset.
        const auto id = library.save (TonquillProcessor::presetFromSnapshot (explorerSnapshot, name), name, error);

        if (id.isEmpty())
        {
            showToast (error);
            return;
        }

        const auto* saved = library.find (id);
        savedAs = saved != nullptr ? saved->name : name;

        // Saved and marked saved before the load: a load that fails does not leave it unsaved.
        visit::savedFirst (explorerSnapshot, startAtOpen, id, savedAs, library.uniqueName (savedAs, {}));

        // Without an audition the processor still holds the effect just saved. With one it holds
        // another preset, which must not be given this id; savedFirst is what brings the snapshot
        // up to date.
        if (! auditioned)
            processorRef.markSaved (id, savedAs);

        // Should the load fail, the explorer stays open without its question.
        explorer.start = explorerStart();
        explorer.showUnsavedQuestion (false);
        explorer.refreshList();
    }

    // Not started again: the selection is live already, or its audition is still building.
    const bool building = processorRef.status().state == TonquillProcessor::BuildState::Building;
    const bool underWay = processorRef.presetId() == selected || (building && auditionedId == selected);

    if (! underWay)
    {
        juce::String error;

        // Starting again is the test here, so an unknown id counts as a failure too. It brings no
        // error text, which is why the general one steps in below.
        if (startLoad (selected, error) != LoadStart::started)
        {
            const auto said = error.isNotEmpty() ? error : juce::String (unreadable);
            showToast (savedAs.isEmpty() ? said : presetflow::savedToast (savedAs) + " " + said);
            return;
        }
    }

    // Remembers the list the choice was made from, so the arrows can walk it. Without a group
    // label the order is emptied and no list is kept.
    browseLabel = explorer.groupLabel();
    browseOrder = browseLabel.isNotEmpty() ? explorer.visibleIds() : juce::StringArray();

    auditioned = false;
    closeExplorer (true);
    showToast (savedAs.isEmpty() ? presetflow::loadedToast (selectedName)
                                 : presetflow::savedThenLoadedToast (savedAs, selectedName));
}

// A rename can give the preset a new id, so the places that remember the old one are moved along:
// the processor, the snapshot with the opening state, and auditionedId. Missing one would leave it
// pointing at an entry that is gone.
void TonquillEditor::explorerRename (const juce::String& id, const juce::String& newName)
{
    juce::String finalName, newId, error;

    if (! library.rename (id, newName, finalName, newId, error))
    {
        showToast (error);
        return;
    }

    processorRef.presetRenamed (id, newId, finalName);
    visit::renamed (explorerSnapshot, startAtOpen, id, newId, finalName, library.uniqueName (finalName, {}));

    if (auditionedId == id)
        auditionedId = newId;

    // The stored order still holds the old id, so it is dropped, and stepping no longer follows
    // it.
    browseOrder.clear();
    // The start state is replaced before the list is refreshed, and the selection is set last,
    // when the list can contain the new id.
    explorer.start = explorerStart();
    explorer.refreshList();
    explorer.setSelected (newId);
    refreshFromProcessor();
}

void TonquillEditor::explorerDelete (const juce::String& id)
{
    const auto* entry = library.find (id);
    // Copied before the removal, since the toast needs the name when the entry no longer exists.
    const auto name = entry != nullptr ? entry->name : juce::String();

    juce::String error;
    bool movedToTrash = false;

    if (! library.remove (id, error, movedToTrash))
    {
        showToast (error);
        return;
    }

    // Worked out while the processor still has its old preset id, because the two outcomes below
    // both change its state.
    const auto outcome = visit::deleted (explorerSnapshot, startAtOpen, id, processorRef.presetId(), auditioned);

    if (outcome.restore)
    {
        // The explorer stays open here, so auditioned is cleared; otherwise closing it would
        // restore the same snapshot a second time.
        processorRef.restore (explorerSnapshot);
        auditioned = false;
    }
    else if (outcome.presetDeleted)
    {
        processorRef.presetDeleted (id);
    }

    explorer.start = explorerStart();
    explorer.refreshList();
    // The deleted entry can't stay selected, and no neighbour is picked in its place, so nothing
    // else starts to play by itself.
    explorer.setSelected ({});
    refreshFromProcessor();
    showToast (presetflow::deletedToast (name, movedToTrash));
}

//==============================================================================
void TonquillEditor::paintToast (juce::Graphics& g, PaintedPanel& panel)
{
    ::paintToast (g, panel, toastText);
}
