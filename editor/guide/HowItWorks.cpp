/*
 * Runs the step guide as an overlay drawn from one table of texts and one index, currentStep.
 * Buttons and keys lead to showStep() or close(), and showStep() updates the buttons, lays them
 * out and repaints. paint() then draws the dimmed backdrop, the card, the step's picture, its
 * texts and the dots from that same index. All positions are offsets from card(), so drawing and
 * buttons move together.
 */
#include "guide/HowItWorks.h"

#include "kit/TextDrawing.h"
#include "looks/Theme.h"

namespace
{
struct StepText
{
    const char* title;
    const char* text;
};

// Indexed by currentStep, so the order here is the order on screen. An entry left out would still
// compile and leave null pointers for that step.
const StepText kStepText[HowItWorks::numSteps] = {
    { "Describe the sound", "Type what you want to hear, in your own words. For example: make the drums ring like bells." },
    { "Copy the prompt", "Press Copy prompt. Tonquill turns your words into instructions for an AI chat and copies them for you." },
    { "Paste it into your chat", "Open the AI chat you already use, paste and send. When the answer has finished, copy the whole reply." },
    { "Paste the reply", "Come back and press the green Paste reply button. Tonquill checks the code, tests it for safety, then plays it on your track." },
    { "Make it yours", "Turn the knobs until it sounds right, then save it as a preset. Presets has ready-made effects to start from." },
};

constexpr int cardWidth = 620;
constexpr int cardHeight = 470;
constexpr int lastStep = HowItWorks::numSteps - 1;
} // namespace

HowItWorks::HowItWorks()
{
    nextButton.getProperties().set ("primary", true);

    backButton.onClick = [this] { showStep (currentStep - 1); };
    nextButton.onClick = [this] { next(); };
    skipButton.onClick = [this] { close(); };

    // Clicks leave the keyboard focus with the guide, so its keys keep working.
    for (auto* button : std::initializer_list<juce::Button*> { &backButton, &nextButton, &skipButton })
    {
        // A click on a focusable button would move the focus to it, and keyPressed() would no
        // longer be the first to get the keys.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    setWantsKeyboardFocus (true);
    showing.onShown = [this] { grabKeyboardFocus(); };
}

HowItWorks::~HowItWorks() = default;

// Always restarts at the first step. Focus can be taken only while the guide is on screen; when it
// is opened earlier, the showing.onShown callback takes it later.
void HowItWorks::open()
{
    setVisible (true);
    toFront (true);
    showStep (0);

    if (isShowing())
        grabKeyboardFocus();
}

void HowItWorks::showStep (int step)
{
    // The clamp keeps currentStep a valid index into kStepText, which stepTitle() and paint() read
    // unchecked. With five steps, 7 becomes 4.
    currentStep = juce::jlimit (0, lastStep, step);
    backButton.setVisible (step > 0);
    nextButton.setButtonText (currentStep == lastStep ? "Start" : "Next");
    skipButton.setVisible (currentStep < lastStep);
    // Called by hand because the guide's own size hasn't changed. It must follow setButtonText(),
    // as the Next button's width comes from its label.
    resized();
    repaint();
}

void HowItWorks::close()
{
    // Hidden before the callback runs, so onClose already finds the guide closed.
    setVisible (false);

    if (onClose)
        onClose();
}

void HowItWorks::next()
{
    if (currentStep < lastStep)
        showStep (currentStep + 1);
    else
        close();
}

juce::String HowItWorks::stepTitle() const
{
    return kStepText[currentStep].title;
}

// A window smaller than the card gives negative offsets, so the card overhangs equally on both
// sides. At 800 × 600 it starts at (90, 65).
juce::Rectangle<int> HowItWorks::card() const
{
    return { (getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight };
}

// A click beside the card neither closes the guide nor changes the step.
void HowItWorks::mouseDown (const juce::MouseEvent&) {}

bool HowItWorks::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        close();
    else if (key == juce::KeyPress::rightKey || key == juce::KeyPress::returnKey)
        next();
    else if (key == juce::KeyPress::leftKey && currentStep > 0)
        showStep (currentStep - 1);

    // Reports every key as used, even those without an action here, so none goes on to the
    // components behind the guide.
    return true;
}

void HowItWorks::resized()
{
    const auto c = card();
    const auto t = juce::roundToInt (text::width (currentTheme().body (14.0f, true), nextButton.getButtonText()));

    // The right edge stays at 548 + 44 = 592, 28 px inside the card, whatever the label's width t;
    // the button grows to the left. Back follows it with a 10 px gap.
    nextButton.setBounds (c.getX() + 548 - t, c.getY() + 404, t + 44, 38);
    backButton.setBounds (nextButton.getX() - 94, c.getY() + 404, 84, 38);
    skipButton.setBounds (c.getX() + 28, c.getY() + 412, skipButton.idealWidth(), 22);
}

void HowItWorks::paint (juce::Graphics& g)
{
    const auto& theme = currentTheme();
    const auto c = card();
    const auto cx = (float) c.getX();
    const auto cy = (float) c.getY();

    g.fillAll (theme.background.withAlpha (0.94f));

    ShadowedCard::Style style;
    style.cornerRadius = 22.0f;
    style.shadowColour = juce::Colours::black.withAlpha (theme.dark ? 0.5f : 0.12f);
    style.shadowRadius = 40;
    style.shadowOffset = { 0, 16 };
    // Made opaque, since a see-through panel colour would let the backdrop show through the card.
    style.fill = theme.panel.withAlpha (1.0f);
    style.outline = theme.line;
    cardImage.draw (g, c, style);

    g.setColour (theme.muted);
    // The separator isn't ASCII, so it needs CharPointer_UTF8; a plain char literal is read as
    // ASCII by juce::String.
    const auto header = "HOW IT WORKS" + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + juce::String (currentStep + 1)
                        + " OF " + juce::String (numSteps);
    text::drawSpacedCaps (g, header, theme.body (12.0f, true), { cx, cy + 26.0f, (float) cardWidth, 24.0f },
                          juce::Justification::centred);

    paintPicture (g, { cx + 40.0f, cy + 66.0f, 540.0f, 170.0f });

    g.setColour (theme.ink);
    g.setFont (theme.title (27.0f));
    g.drawText (kStepText[currentStep].title, juce::Rectangle<float> (cx, cy + 258.0f, (float) cardWidth, 34.0f),
                juce::Justification::centred, false);

    juce::AttributedString body;
    body.setJustification (juce::Justification::centredTop);
    body.setLineSpacing (3.0f);
    body.append (kStepText[currentStep].text, theme.body (15.0f, false), theme.muted);
    body.draw (g, { cx + 60.0f, cy + 300.0f, 500.0f, 80.0f });

    const auto x0 = cx + 265.0f;
    // The vertical middle of the Back and Next buttons: 404 + 38 / 2 = 423.
    const auto y0 = cy + 423.0f;

    for (int step = 0; step < numSteps; ++step)
    {
        const auto slot = x0 + 18.0f * (float) step;
        // The current step gets a 14 × 8 pill, the others a 4 px dot. Both are centred on y0, so
        // the row stays level as the pill moves.
        const auto dot = step == currentStep ? juce::Rectangle<float> (slot, y0 - 4.0f, 14.0f, 8.0f)
                                             : juce::Rectangle<float> (slot + 2.0f, y0 - 2.0f, 4.0f, 4.0f);
        g.setColour (step == currentStep ? theme.accent : theme.ink.withAlpha (0.25f));
        g.fillRoundedRectangle (dot, dot.getHeight() / 2.0f);
    }
}
