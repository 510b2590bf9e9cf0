#pragma once

#include "looks/DiscVisual.h"
#include "looks/OpenGLAvailability.h"
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A top-level window whose OpenGL context draws the animated background with a DiscRenderer,
    repainting on request. While the renderer is not ready it paints the look's CPU picture. */
class BackgroundWindow : public juce::Component
{
public:
    BackgroundWindow (int width, int height)
    {
        setOpaque (true);
        setSize (width, height);
        addToDesktop (0);
        setVisible (true);
        context.setRenderer (&renderer);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        attachWhenPossible();
    }

    ~BackgroundWindow() override
    {
        context.detach();
    }

    /** Waits until the renderer's programs are built. */
    bool waitUntilReady (double timeoutMs = 2000.0)
    {
        return pumpMessagesUntil ([this] { return renderer.isContextReady(); }, timeoutMs);
    }

    /** Attaches the context where the display can make one; otherwise the window keeps its CPU
        picture. */
    bool attachWhenPossible()
    {
        if (! canMakeOpenGLContext())
            return false;

        context.attachTo (*this);
        return true;
    }

    /** Hands over the frame and returns the window as the render thread drew it (empty when no
        frame came back in time). */
    juce::Image render (const DiscFrame& frame, double timeoutMs = 5000.0)
    {
        renderer.setFrame (frame);
        renderer.requestSnapshot();
        context.triggerRepaint();
        juce::Image picture;
        pumpMessagesUntil ([&] { return (picture = renderer.takeSnapshot()).isValid(); }, timeoutMs);
        return picture;
    }

    void paint (juce::Graphics& g) override
    {
        painted = true;

        if (! renderer.isContextReady())
            g.drawImageAt (renderLookImage (look, getWidth(), getHeight(), DiscFrame {}), 0, 0);
    }

    juce::OpenGLContext context;
    DiscRenderer renderer { context };
    int look = 2;
    bool painted = false;
};
