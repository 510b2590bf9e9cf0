#pragma once

#include "guide/HowItWorks.h"
#include "kit/ActionButton.h"
#include "kit/Callout.h"
#include "kit/ControlCard.h"
#include "kit/DiscLookAndFeel.h"
#include "kit/EditorStyle.h"
#include "kit/EditorText.h"
#include "kit/ExpandButton.h"
#include "kit/IconButton.h"
#include "kit/LinkButton.h"
#include "kit/NameButton.h"
#include "kit/PaintedPanel.h"
#include "kit/ThemeChip.h"
#include "looks/DiscVisual.h"
#include "looks/Theme.h"
#include "PluginProcessor.h"
#include "presets/Popover.h"
#include "presets/PresetExplorer.h"
#include "VisualTap.h"
#include "window/ActionRules.h"
#include "window/ClipboardReader.h"
#include "window/EditorGeometry.h"
#include "window/IndicatorRules.h"
#include "window/InputLimit.h"
#include "window/MapStateWatcher.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <memory>
#include <vector>

/** The plug-in window: describe a sound, copy the prompt, paste the reply and build it, with the
    status indicator, knob cards, code panel, presets and the animated background. A new one is
    made each time the host opens the window; everything it shows is read from the processor. */
class TonquillEditor : public juce::AudioProcessorEditor,
                       private juce::ChangeListener,
                       private juce::KeyListener,
                       private juce::Timer
{
public:
    using ActionMode = ::ActionMode;

    /** The window's copy of the drawing settings. */
    struct Drawing
    {
        float resolution = 0.5f;
        int fps = 30;    // 0: the context repaints continuously
        int idleFps = 10;
        bool still = false;
    };

    explicit TonquillEditor (TonquillProcessor& processor);
    /** With another clipboard than the desktop's. */
    TonquillEditor (TonquillProcessor& processor, std::unique_ptr<Clipboard> clipboard);
    ~TonquillEditor() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void focusGained (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    //==============================================================================
    // Window and lifecycle (EditorWindow.cpp).
    void refreshFromProcessor();
    void applyTheme();
    void followDrawingSettings();
    void setDrawingSettings (const DrawingSettings& settings);
    void setDrawing (const Drawing& d);

    // The request flow (EditorFlow.cpp).
    void updateAction();
    void copyForChat();
    void pasteResult();
    void copyFixRequest();
    void checkClipboard();
    void actionPressed();
    void backToDescribe();
    void showCallout (const juce::String& title, const juce::String& body, double seconds);
    void hideCallout();
    void showToast (const juce::String& text);
    void setCodeVisible (bool visible);
    std::vector<ControlCard*> visibleControls() const;

    // The status indicator (EditorIndicator.cpp).
    void updateIndicator();

    // Layout (EditorLayout.cpp).
    void layoutTopBar();
    void layoutComposer();
    void layoutTray();
    void setComposerExpanded (bool e);
    void setLook (Theme::Look look);
    juce::String displayName() const;

    // Timer and opening (EditorTimer.cpp).
    void finishOpening();
    void finishAnimations();
    void setFoldTarget (float target);

    //==============================================================================
    // What the window shows, for reading.
    ActionMode currentAction() const { return actionMode; }
    /** The main button's label as it reads now. */
    juce::String actionLabel() const { return actionButton.getButtonText(); }
    bool actionEnabled() const { return actionButton.isEnabled(); }
    int currentStep() const { return step; }
    const IndicatorView& shownStatus() const { return status; }
    juce::String shownReadyNote() const { return readyNote; }
    bool isOpening() const { return opening; }
    float interfaceAlpha() const { return uiAlpha; }
    float loaderOpacity() const { return loaderAlpha; }
    int timerRate() const { return timerHz; }
    Theme::Look lookApplied() const { return appliedLook; }
    const Drawing& drawingFollowed() const { return drawing; }
    juce::Rectangle<int> requestBox() const { return composerBounds; }
    int trayEdge() const { return trayBottom; }
    /** The callout's title while it shows, else empty. */
    juce::String shownCallout() const;
    /** The toast's text while it shows, else empty. */
    juce::String shownToast() const;
    /** Whether the OpenGL context draws the background (else the CPU picture does). */
    bool backgroundOnGpu() const;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void timerCallback() override;

    /** Seconds on the high-resolution counter. */
    static double now();

    // Construction.
    void createChildren();
    void wireTopBar();
    void wireTray();
    void wireComposer();
    void attachBackground();
    void setChildAlpha (float alpha);
    void takeFocus();

    using BuildState = TonquillProcessor::BuildState;

    // The flow's reactions.
    void putPromptOut (const juce::String& prompt, const juce::String& calloutTitle);
    void showCodeRefused();
    void showRequestRefused();
    void requestChanged();
    void clipboardRead (ClipboardReader::Purpose purpose, const ReplyCheck& check);
    void takeReply (const ReplyCheck& check);
    void testEditedCode();
    void showCode (const juce::String& source);

    // Painting.
    void paintLoader (juce::Graphics& g);
    void paintTopBar (juce::Graphics& g);
    void paintSteps (juce::Graphics& g);
    void paintNoteLine (juce::Graphics& g);
    void paintRequestBox (juce::Graphics& g);
    void paintIndicator (juce::Graphics& g, PaintedPanel& panel);
    void paintExamples (juce::Graphics& g, PaintedPanel& panel);
    void paintError (juce::Graphics& g, PaintedPanel& panel);
    void paintCode (juce::Graphics& g, PaintedPanel& panel);

    // Timer steps.
    /** The background's frame when it stands still. */
    static DiscFrame stillFrame (float intro, int look);
    void advanceOpening (double now);
    void advanceFold (double now);
    void advanceFrame (float dt);
    void pollProcessor (double now);
    void pollStatusLine (double now);
    void adaptFrameRate();
    void checkBackground (double now);

    // While the host hides the window (EditorHidden.cpp).
    bool followHost (double now);
    void pauseWhileHidden (double now);
    void resumeShown (double now);

    // Preset menus, the save box, loading and the explorer (EditorPresets.cpp).
    enum class LoadStart
    {
        started,
        unknown, // the library does not know the id
        failed
    };

    void wirePresets();
    void toggleSave();
    void openSave();
    void saveFromBox();
    bool saveLiveEffect (const juce::String& name, juce::String& storedName, juce::String& error);
    void saveThenLoad();
    bool dismissPopover();
    void showNameMenu();
    void showThemeMenu();
    void showSettingsMenu();
    std::function<void (int)> lookMenuResult();
    void chooseFromLookMenu (int result);
    bool replyStillBuilding() const;
    void stepPreset (int delta);
    void requestLoad (const juce::String& id);
    LoadStart startLoad (const juce::String& id, juce::String& error);
    bool loadPreset (const juce::String& id);
    PresetExplorer::Start explorerStart() const;
    void openExplorer();
    void closeExplorer (bool chosen);
    void leaveExplorerOnClose();
    void explorerAudition (const juce::String& id);
    void explorerLoad (PresetExplorer::LoadMode mode);
    void explorerRename (const juce::String& id, const juce::String& newName);
    void explorerDelete (const juce::String& id);
    void paintToast (juce::Graphics& g, PaintedPanel& panel);

    //==============================================================================
    TonquillProcessor& processorRef;
    PresetLibrary& library;
    DiscLookAndFeel lookAndFeel;
    juce::OpenGLContext glContext;
    DiscRenderer renderer { glContext };
    juce::Image lookPicture;
    tonquill::VisualAnalyser analyser;
    DiscFrame frame;
    Theme::Look appliedLook = Theme::Look::Disc;
    double openStart = 0.0;
    double lastTick = 0.0;
    double nextStatusPoll = 0.0;
    double nextChangePoll = 0.0;
    double loaderHold = 0.0;
    double openFade = 0.8;
    float uiAlpha = 0.0f;
    float loaderAlpha = 0.0f;
    float loadProgress = 0.0f;
    bool opening = true;
    bool firstOpening = false;
    Drawing drawing;
    int timerHz = 30;
    int drawingVersionSeen = -1;
    TonquillProcessor::BuildState lastState = TonquillProcessor::BuildState::Idle;
    bool hasEffect = false;
    bool fixOffered = false;
    bool audioActive = false;
    bool lastModified = false;
    juce::String shownName;
    juce::String shownPresetId;

    juce::Component brandArea;
    ThemeChip themeChip;
    IconButton settingsButton { IconButton::Icon::Gear, "Settings" };
    int nameLeft = 156;
    NameButton nameButton;
    IconButton prevPresetButton { IconButton::Icon::ChevronLeft, "Previous preset" };
    IconButton nextPresetButton { IconButton::Icon::ChevronRight, "Next preset" };
    IconButton newNameButton { IconButton::Icon::CircleArrow, "Pick another name" };
    juce::TextButton hearOriginalButton { "Hear original" };
    juce::TextButton codeButton { "Code" };
    juce::TextButton presetsButton { "Presets" };
    juce::TextButton saveButton { "Save preset" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    juce::String statusLine;
    juce::String readyNote;
    float badgeX = 300.0f;
    float badgeTextWidth = 0.0f; // measured when the top bar is laid out
    PaintedPanel indicator;
    juce::TextButton indicatorButton;
    // The indicator's texts and marks and the top bar's badge; colours by role.
    IndicatorView status;

    std::array<std::unique_ptr<ControlCard>, TonquillProcessor::numKnobs> cards;
    PaintedPanel examplesPanel;
    PaintedPanel errorPanel;
    juce::OwnedArray<juce::TextButton> exampleButtons;
    juce::TextEditor errorText;
    juce::String failureHeadline;
    int trayBottom = 510;

    PaintedPanel codePanel;
    // Before the boxes they filter, so they outlive them.
    InputLimit codeLimit { maxCodeBytes, [this] { showCodeRefused(); } };
    InputLimit requestLimit { editortext::maxRequestLength, [this] { showRequestRefused(); } };
    FocusReportingEditor codeEditor;
    juce::TextButton testCodeButton { "Test edited code" };
    juce::TextButton closeCodeButton { "Close" };
    // The source last put into the code editor by the window; the text differs from it while
    // the user's edits are neither tested nor replaced. An edit sent to the test is the user's
    // own when it goes live.
    juce::String codeShown;
    juce::String codeTested;

    juce::Rectangle<int> composerBounds;
    FocusReportingEditor composer;
    ExpandButton expandButton;
    bool composerExpanded = false;
    ActionButton actionButton;
    LinkButton editRequestButton { "Edit request", false, true };
    LinkButton resetButton { "Reset controls", false, false };
    bool knobsMovedShown = false;

    Callout callout;
    double calloutUntil = 0.0;

    bool promptCopied = false;
    ActionMode actionMode = ActionMode::CopyPrompt;
    juce::String failedRequest;
    bool replyReady = false;
    bool buildFromPaste = false;
    bool readingReply = false; // a paste waits for the clipboard's answer
    // The code and request of the paste that started the running build: the request box is
    // emptied only when that build is the one that went live.
    juce::String pastedCode;
    juce::String pastedRequest;
    double nextClipboardPoll = 0.0;
    int step = 1;
    float fold = 0.0f;
    float foldFrom = 0.0f;
    float foldTarget = 0.0f;
    double foldStart = 0.0;

    Popover popover;
    juce::String pendingLoadId;
    PaintedPanel toast;
    juce::String toastText;
    double toastUntil = 0.0;
    PresetExplorer explorer { library };
    HowItWorks guide;
    TonquillProcessor::Snapshot explorerSnapshot;
    PresetExplorer::Start startAtOpen;
    bool auditioned = false;
    // The preset whose audition was started last, while its build may still be under way.
    juce::String auditionedId;
    juce::StringArray browseOrder;
    juce::String browseLabel;

    // The OpenGL background: attached only where the display can make a context, and detached
    // when it is not ready in time, so the window paints its CPU picture instead.
    bool bypassShown = false;
    bool glAttached = false;
    double glAttachedAt = 0.0;
    bool backgroundSettled = false;
    // Hidden by the host (unmapped, minimised) or not showing: nothing is drawn or animated.
    MapStateWatcher mapState;
    bool hiddenByHost = false;
    double hiddenAt = 0.0;
    bool focusTaken = false;
    // The text editor that last had the keyboard focus, and whether the window takes it on purpose.
    juce::Component::SafePointer<juce::Component> focusedChild;
    bool takingFocus = false;

    juce::TooltipWindow tooltips { this, 700 };
    std::unique_ptr<Clipboard> clipboard;
    ClipboardReader clipboardReader { *clipboard };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonquillEditor)
};
