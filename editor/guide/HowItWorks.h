#pragma once

#include "kit/LinkButton.h"
#include "kit/ShadowedCard.h"
#include "kit/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The five-step "How it works" guide: an overlay over the whole window with one card holding a
    drawn picture, a title, a short text, step dots and the Back, Next and Skip buttons. Starts
    hidden; open() shows it at the first step. While open it takes every key, and it takes the
    keyboard focus whenever it comes on screen, so it also works when opened before the window
    shows. */
class HowItWorks : public juce::Component
{
public:
    static constexpr int numSteps = 5;

    HowItWorks();
    ~HowItWorks() override;

    /** Called whenever the guide closes. */
    std::function<void()> onClose;

    void open();
    /** Shows step, clamped to 0 … 4. */
    void showStep (int step);
    void close();

    juce::String stepTitle() const;
    /** The 620 × 470 card, centred. */
    juce::Rectangle<int> card() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::TextButton backButton { "Back" };
    juce::TextButton nextButton { "Next" };
    LinkButton skipButton { "Skip", false, false };

private:
    void next();
    void paintPicture (juce::Graphics& g, juce::Rectangle<float> area) const;

    int currentStep = 0;
    ShadowedCard cardImage;
    ShowingWatcher showing { *this };
};
