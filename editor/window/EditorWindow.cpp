/*
 * Builds the editor window, connects its controls to the processor and the library, and takes it
 * apart again. The constructor wires the children first, then sizes and themes the window, and
 * starts the timer last. After that refreshFromProcessor() is the main path: it copies the
 * processor's state into members such as lastState, hasEffect and shownPresetId, compares them
 * with their previous values, and updates the panels from the result. Change messages from the
 * processor lead there, and so do the timer's polls. Drawing settings take their own path, through
 * followDrawingSettings() to the renderer and the timer.
 */
#include "PluginEditor.h"

#include "kit/EditorStyle.h"
#include "kit/EditorText.h"
#include "looks/OpenGLAvailability.h"

using BuildState = TonquillProcessor::BuildState;

namespace
{
juce::String requestHint (bool effectLive)
{
    return effectLive ? "Describe a change, e.g. darker, with a longer ring"
                      : "Describe a sound, e.g. make the drums ring like bells";
}
} // namespace

// Uses the system clipboard; the other constructor takes ownership of whichever Clipboard it is
// given.
TonquillEditor::TonquillEditor (TonquillProcessor& p) : TonquillEditor (p, makeSystemClipboard()) {}

TonquillEditor::TonquillEditor (TonquillProcessor& p, std::unique_ptr<Clipboard> c)
    : juce::AudioProcessorEditor (p), processorRef (p), library (p.library), clipboard (std::move (c))
{
    library.refresh();

    setCurrentTheme (Theme::byId (library.look).look);
    appliedLook = currentTheme().look;
    lookAndFeel.applyTheme();
    setLookAndFeel (&lookAndFeel);
    setOpaque (false);
    setWantsKeyboardFocus (true);

    wireTopBar();
    wireTray();
    wireComposer();

    addChildComponent (callout);
    wirePresets();
    toast.setInterceptsMouseClicks (false, false);
    toast.painter = [this] (juce::Graphics& g, PaintedPanel& panel) { paintToast (g, panel); };
    addChildComponent (toast);
    addChildComponent (explorer);
    guide.onClose = [this] { composer.grabKeyboardFocus(); };
    addChildComponent (guide);

    // The guide opens by itself while the library's count is 0 or 1, and each window that does so
    // marks it as shown.
    if (library.howItWorksShown() <= 1)
    {
        library.markHowItWorksShown();
        guide.open();
    }

    // exchange() returns the old value, so only the first editor of this processor sees false and
    // gets the 1.4 s loader with a 1.3 s fade. Later ones fade in over 0.8 s without a loader.
    firstOpening = ! processorRef.editorOpened.exchange (true);
    loaderHold = firstOpening ? 1.4 : 0.0;
    openFade = firstOpening ? 1.3 : 0.8;
    openStart = lastTick = now();
    frame.intro = 0.0f;
    uiAlpha = 0.0f;
    // Reaches only children that have already been added, so it has to follow the wiring above.
    setChildAlpha (0.0f);

    processorRef.broadcaster.addChangeListener (this);
    pollStatusLine (now());

    // A changed size makes JUCE call resized(), so the children have to be in place by now.
    setSize (geometry::windowWidth, geometry::windowHeight);
    applyTheme();
    refreshFromProcessor();

    clipboardReader.onRead = [this] (ClipboardReader::Purpose purpose, const ReplyCheck& check)
    {
        clipboardRead (purpose, check);
    };

    mapState.onMaybeViewable = [this] { followHost (now()); };
    attachBackground();
    // Starts the timer through setDrawing(), so it comes last, once what a tick uses has been set
    // up.
    followDrawingSettings();
}

// Order matters here. The timer and the callbacks that capture this are stopped first, so nothing
// calls into a window that is half gone. The context is detached while the renderer it draws with
// still exists, and the look and feel is let go because it is a member that is about to be
// destroyed.
TonquillEditor::~TonquillEditor()
{
    leaveExplorerOnClose();
    stopTimer();
    clipboardReader.onRead = nullptr;
    mapState.onMaybeViewable = nullptr;
    glContext.detach();

    composer.removeKeyListener (this);
    popover.nameEditor.removeKeyListener (this);
    brandArea.removeMouseListener (this);
    processorRef.broadcaster.removeChangeListener (this);

    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

//==============================================================================
void TonquillEditor::wireTopBar()
{
    brandArea.setTitle ("Change theme");
    brandArea.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Clicks on the brand area arrive in this window's mouseUp(), which is why that method checks
    // where the event came from.
    brandArea.addMouseListener (this, false);
    addAndMakeVisible (brandArea);

    themeChip.onClick = [this] { showThemeMenu(); };
    addAndMakeVisible (themeChip);

    settingsButton.circled = true;
    settingsButton.setTooltip ("Settings: theme, background, sharpness and frame rate");
    settingsButton.onClick = [this] { showSettingsMenu(); };
    addAndMakeVisible (settingsButton);

    nameButton.setTooltip ("Choose a preset");
    nameButton.onClick = [this] { showNameMenu(); };
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    newNameButton.onClick = [this] { processorRef.setEffectName (library.newEffectName()); };

    hearOriginalButton.setClickingTogglesState (true);
    // Keeps the button and the "bypass" parameter equal in both directions, so the button needs no
    // onClick of its own.
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processorRef.parameters, "bypass", hearOriginalButton);
    // Clicks and the host's bypass both arrive here; hovering changes nothing shown.
    hearOriginalButton.onStateChange = [this]
    {
        if (hearOriginalButton.getToggleState() != bypassShown)
            updateIndicator();
    };

    codeButton.setClickingTogglesState (true);
    codeButton.onClick = [this] { setCodeVisible (codeButton.getToggleState()); };

    saveButton.getProperties().set ("primary", true);
    saveButton.onClick = [this] { toggleSave(); };
    presetsButton.onClick = [this] { openExplorer(); };

    for (auto* button : std::initializer_list<juce::Component*> { &nameButton, &prevPresetButton, &nextPresetButton,
                                                                   &hearOriginalButton, &codeButton, &presetsButton,
                                                                   &saveButton })
        addAndMakeVisible (button);

    addChildComponent (newNameButton);
}

void TonquillEditor::wireTray()
{
    indicator.painter = [this] (juce::Graphics& g, PaintedPanel& panel) { paintIndicator (g, panel); };
    indicatorButton.onClick = [this]
    {
        if (hasEffect)
            openSave();
    };
    indicator.addChildComponent (indicatorButton);
    addAndMakeVisible (indicator);

    // Card 0 is bound to "knob1", card 1 to "knob2" and so on. All start hidden;
    // refreshFromProcessor() shows as many as the effect has controls.
    for (int i = 0; i < TonquillProcessor::numKnobs; ++i)
    {
        cards[(size_t) i] = std::make_unique<ControlCard> (processorRef.parameters, "knob" + juce::String (i + 1));
        addChildComponent (*cards[(size_t) i]);
    }

    examplesPanel.painter = [this] (juce::Graphics& g, PaintedPanel& panel) { paintExamples (g, panel); };

    for (const auto* example : editortext::kExamples)
    {
        auto* button = exampleButtons.add (new juce::TextButton (example));
        button->onClick = [this, text = juce::String (example)]
        {
            // Passing true makes the box report the change, so an example reaches requestChanged()
            // just as typed text does.
            composer.setText (text, true);
            composer.grabKeyboardFocus();
            composer.moveCaretToEnd();
        };
        examplesPanel.addAndMakeVisible (button);
    }

    addChildComponent (examplesPanel);

    errorText.setMultiLine (true, true);
    errorText.setReadOnly (true);
    errorText.setCaretVisible (false);
    errorText.setScrollbarsShown (true);
    errorPanel.addAndMakeVisible (errorText);
    errorPanel.painter = [this] (juce::Graphics& g, PaintedPanel& panel) { paintError (g, panel); };
    addChildComponent (errorPanel);

    codeEditor.setTitle ("Effect code");
    // Remembers the box that last had the caret, so that focusGained() can give it back when the
    // window as a whole is focused.
    codeEditor.onFocusGained = [this] { focusedChild = &codeEditor; };
    codeEditor.setMultiLine (true, true);
    codeEditor.setReturnKeyStartsNewLine (true);
    // Tab goes into the code as a character instead of moving the focus to the next control.
    codeEditor.setTabKeyUsedAsCharacter (true);
    codeEditor.setScrollbarsShown (true);
    // Typing or pasting past the engine's limit is refused with a callout; "Test edited code"
    // checks the size in bytes.
    codeEditor.setInputFilter (&codeLimit, false);
    showCode (processorRef.activeSource());
    testCodeButton.onClick = [this] { testEditedCode(); };
    closeCodeButton.onClick = [this]
    {
        // Cleared without a notification so that the button's onClick doesn't run; the panel is
        // hidden directly instead.
        codeButton.setToggleState (false, juce::dontSendNotification);
        codePanel.setVisible (false);
    };
    codePanel.addAndMakeVisible (codeEditor);
    codePanel.addAndMakeVisible (testCodeButton);
    codePanel.addAndMakeVisible (closeCodeButton);
    codePanel.painter = [this] (juce::Graphics& g, PaintedPanel& panel) { paintCode (g, panel); };
    addChildComponent (codePanel);
}

void TonquillEditor::wireComposer()
{
    composer.setMultiLine (true, true);
    composer.setReturnKeyStartsNewLine (true);
    composer.setScrollbarsShown (true);
    composer.setIndents (0, 0);
    composer.setBorder (juce::BorderSize<int> (0));
    composer.setTitle ("Describe the effect");
    // The box doesn't own the filter (false), so requestLimit has to outlive its use here.
    composer.setInputFilter (&requestLimit, false);
    // Cut here because setText() doesn't pass through the input filter. It runs silently and
    // before onTextChange is set, so restoring the request doesn't count as an edit.
    composer.setText (processorRef.request().substring (0, editortext::maxRequestLength), false);
    composer.addKeyListener (this);
    composer.onFocusGained = [this] { focusedChild = &composer; };
    composer.onTextChange = [this] { requestChanged(); };
    addAndMakeVisible (composer);

    expandButton.setName ("Expand");
    expandButton.setExpanded (false);
    expandButton.onClick = [this] { setComposerExpanded (! composerExpanded); };
    addAndMakeVisible (expandButton);

    actionButton.setName ("Action");
    actionButton.onClick = [this] { actionPressed(); };
    addAndMakeVisible (actionButton);

    editRequestButton.setTooltip ("Go back and change what you asked for");
    editRequestButton.onClick = [this] { backToDescribe(); };
    addChildComponent (editRequestButton);

    resetButton.setTooltip ("Put every control back where it was when this effect was made, loaded or saved");
    resetButton.onClick = [this]
    {
        processorRef.resetKnobs();
        knobsMovedShown = false;
        refreshFromProcessor();
    };
    addChildComponent (resetButton);
}

void TonquillEditor::attachBackground()
{
    // JUCE wants the renderer, component painting and the pixel format set before the context is
    // attached. With component painting on, the window's controls are drawn through the same
    // context, over the renderer's picture.
    glContext.setRenderer (&renderer);
    glContext.setComponentPaintingEnabled (true);
    glContext.setContinuousRepainting (false);

    // Nothing draws with depth or stencil, and a window without them costs less every frame.
    juce::OpenGLPixelFormat format;
    format.depthBufferBits = 0;
    format.stencilBufferBits = 0;
    glContext.setPixelFormat (format);

    // Attaching where the display cannot make a context would leave the window blank.
    if (canMakeOpenGLContext (format))
    {
        // checkBackground() measures its grace from glAttachedAt. If no context can be made,
        // neither field is set here, and the window is painted without OpenGL.
        glContext.attachTo (*this);
        glAttached = true;
        glAttachedAt = now();
    }
}

//==============================================================================
void TonquillEditor::refreshFromProcessor()
{
    // One status snapshot serves the whole refresh. The previous state and hasEffect are saved
    // before being overwritten, since several steps below react to a change and not to the state
    // itself.
    const auto s = processorRef.status();
    const auto previousState = lastState;
    const auto hadEffect = hasEffect;
    lastState = s.state;

    const auto source = processorRef.activeSource();
    hasEffect = source.isNotEmpty();
    fixOffered = s.fixAvailable;
    failureHeadline = s.headline;
    shownName = processorRef.effectName();
    shownPresetId = processorRef.presetId();
    lastModified = processorRef.isModified();
    knobsMovedShown = processorRef.knobsMoved();

    // Taken only on the step into Failed, so a request edited afterwards isn't recorded as the one
    // that failed when another refresh comes.
    if (lastState == BuildState::Failed && previousState != BuildState::Failed)
        failedRequest = composer.getText();

    if (lastState != BuildState::Building)
    {
        // Only the build of the pasted reply empties the request it answered, and only while
        // that request is still in the box; the change goes to the processor at once.
        const bool pasteWentLive = buildFromPaste && previousState == BuildState::Building
                                   && lastState == BuildState::Ready && source == pastedCode;
        // Cleared at the first refresh that finds no build running, whatever the outcome, so a
        // later build can't empty the request box. pasteWentLive has to be worked out before this.
        buildFromPaste = false;

        if (pasteWentLive && ! promptCopied && ! explorer.isVisible() && composer.getText() == pastedRequest)
        {
            // JUCE would deliver the box's own change message later, so it is left out and
            // requestChanged() is called directly.
            composer.setText ({}, false);
            requestChanged();
        }
    }

    if (hasEffect != hadEffect)
        composer.setTextToShowWhenEmpty (requestHint (hasEffect), currentTheme().muted);

    readyNote = {};

    if (lastState == BuildState::Ready)
    {
        // Gathers what there is to say besides "Ready.": headline lines "Ready. A" and "B" with
        // the detail "C" become "B  C".
        juce::StringArray lines;

        for (const auto& line : juce::StringArray::fromLines (s.headline))
            if (line.isNotEmpty() && ! line.startsWith ("Ready."))
                lines.add (line);

        lines.addArray (juce::StringArray::fromLines (s.detail));
        lines.removeEmptyStrings();
        readyNote = lines.joinIntoString ("  ");
    }

    errorText.setText (s.detail, false);

    const bool failed = lastState == BuildState::Failed || lastState == BuildState::GuardTripped;

    for (size_t i = 0; i < cards.size(); ++i)
    {
        // A failure hides the cards even when an earlier effect still has source, leaving the
        // error panel in their place. With three controls, cards 0 to 2 show and the rest are
        // hidden.
        const bool shown = ! failed && hasEffect && i < s.controls.size();

        if (shown)
            cards[i]->show (s.controls[i]);

        cards[i]->setVisible (shown);
    }

    errorPanel.setVisible (failed);
    saveButton.setEnabled (hasEffect);

    // The live source replaces the code shown unless it is being edited, or holds edits that
    // were neither tested nor replaced by another effect.
    if (lastState == BuildState::Ready && ! codeEditor.hasKeyboardFocus (true))
    {
        // codeShown is the text that edits are measured against. Say it is A and the user tests B,
        // then types C: when B goes live, codeShown becomes B and C stays in the box. If some
        // other effect D goes live instead, D replaces the edits. While A is still live, untested
        // edits are left alone.
        const bool edited = codeEditor.getText() != codeShown;

        if (edited && source != codeShown && source == codeTested)
            codeShown = source; // the tested edit went live: what was typed since stays
        else if (! edited || source != codeShown)
            showCode (source);
    }

    if (explorer.isVisible())
        explorer.setPlaying (shownPresetId, audioActive);

    updateAction(); // lays out the request box, the tray and the top bar
    repaint();
}

void TonquillEditor::applyTheme()
{
    const auto& theme = currentTheme();
    // The timer compares this with the current theme, so storing it keeps applyTheme() from
    // running again on the next tick.
    appliedLook = theme.look;
    frame.look = (int) appliedLook;
    lookPicture = {};

    lookAndFeel.applyTheme();

    styleTextEditor (composer, theme.body (15.0f, false), theme.ink);
    // The hint's colour belongs to the theme, so it is set again here even though its wording
    // hasn't changed.
    composer.setTextToShowWhenEmpty (requestHint (hasEffect), theme.muted);
    styleTextEditor (errorText, theme.body (12.5f, false), theme.muted);
    styleTextEditor (codeEditor, juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain),
                     theme.ink);

    // Makes the children fetch their colours again, so it has to follow lookAndFeel.applyTheme().
    sendLookAndFeelChange();
    guide.resized();
    layoutTopBar();
    repaint();
}

void TonquillEditor::followDrawingSettings()
{
    // Noted before the settings are read, so a change that comes later still shows up as a new
    // version on the next tick.
    drawingVersionSeen = (int) drawingVersion();
    const auto settings = currentDrawing();

    Drawing d;
    d.resolution = settings.resolution;
    d.fps = settings.fps;
    d.idleFps = 10;
    d.still = settings.still;
    setDrawing (d);
}

void TonquillEditor::setDrawingSettings (const DrawingSettings& settings)
{
    library.setDrawing (settings);
    // Applies the change to this window at once instead of waiting for a tick to notice the new
    // version.
    followDrawingSettings();
}

void TonquillEditor::setDrawing (const Drawing& d)
{
    // An fps of 0 stands for continuous repainting. The old mode is read before drawing is
    // overwritten, so the context is switched only when the mode changes.
    const auto wasContinuous = drawing.fps == 0;
    drawing = d;

    // jlimit() would let NaN through, because comparisons with it are false, so values that aren't
    // finite become 0.5 first. A resolution of 0.1 is raised to 0.25.
    renderer.renderScale = std::isfinite (d.resolution) ? juce::jlimit (0.25f, 1.0f, d.resolution) : 0.5f;
    renderer.still = d.still;

    if (wasContinuous != (d.fps == 0))
        glContext.setContinuousRepainting (d.fps == 0);

    // The timer runs even when the context repaints by itself, since it also drives the animations
    // and the polling.
    timerHz = d.fps > 0 ? d.fps : 60;
    startTimerHz (timerHz);
    glContext.triggerRepaint();
}

//==============================================================================
void TonquillEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A hidden window catches up when it shows again.
    if (! hiddenByHost)
        refreshFromProcessor();
}

void TonquillEditor::mouseUp (const juce::MouseEvent& e)
{
    // A drag that ends outside the brand area does not count as a click.
    if (e.eventComponent == &brandArea && brandArea.getLocalBounds().contains (e.getPosition()))
        showThemeMenu();
}

void TonquillEditor::focusGained (FocusChangeType cause)
{
    // The open guide takes the keys whenever the window gets them.
    if (guide.isVisible())
    {
        guide.grabKeyboardFocus();
        return;
    }

    // The platform focuses the window as a whole when it is activated, on X11 also just after
    // the click that put the caret into a text box: the box keeps it.
    if (cause == focusChangedDirectly && ! takingFocus && focusedChild != nullptr && focusedChild->isShowing())
        focusedChild->grabKeyboardFocus();
}

void TonquillEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // The request box's outline follows its focus.
    repaint (composerBounds.expanded (2));
}

void TonquillEditor::takeFocus()
{
    // This grab reaches focusGained() with the same cause as the platform's activation. The flag
    // tells them apart, so the window keeps the focus, and it is reset on return.
    const juce::ScopedValueSetter<bool> onPurpose (takingFocus, true);
    grabKeyboardFocus();
}

bool TonquillEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape counts as used only if dismissPopover() reports that it did something; other keys are
    // passed on.
    return key == juce::KeyPress::escapeKey && dismissPopover();
}

// JUCE asks key listeners before the box handles a key itself, so returning true keeps the key
// from it and returning false lets it be typed as usual.
bool TonquillEditor::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin == &popover.nameEditor)
    {
        if (key == juce::KeyPress::returnKey)
            saveFromBox();
        else if (key == juce::KeyPress::escapeKey)
            popover.hide();
        else
            return false;

        return true;
    }

    if (origin != &composer)
        return false;

    // The request box would take Escape for itself.
    if (key == juce::KeyPress::escapeKey)
        return dismissPopover();

    // Command is Ctrl outside macOS. Return without it falls through to the box and starts a new
    // line.
    if (key.getKeyCode() == juce::KeyPress::returnKey && key.getModifiers().isCommandDown())
    {
        actionPressed();
        return true;
    }

    return false;
}

//==============================================================================
juce::AudioProcessorEditor* TonquillProcessor::createEditor()
{
    // The caller owns the editor. Each call makes a new one, while editorOpened stays with the
    // processor, which is how a reopened window knows to skip the loader.
    return new TonquillEditor (*this);
}

bool TonquillProcessor::hasEditor() const
{
    return true;
}
