#pragma once

#include <juce_core/juce_core.h>

/** The background looks as GPU programs, in the legacy GLSL form that the framework translates.
    Every fragment program reads the same uniforms: uRes, uTime, uIntro, uLow, uMid, uHigh, uLevel,
    uKick, uBusy, uSpin and uSpec[64], and writes an opaque colour. */
namespace LookPrograms
{
/** Passes the attribute "position" through; one triangle covers the viewport. */
const char* vertex();

/** The shared uniforms and helpers followed by the main part of look 0 … 3 (Glow, Droplet,
    Disc, Halo); an empty string for any other index. */
juce::String fragment (int look);

// Each look's own part, after the shared prefix.
const char* glowMain();
const char* dropletMain();
const char* discMain();
const char* haloMain();
} // namespace LookPrograms
