/*
 * Joins the shared GLSL prefix and one look's main part into a complete fragment program. The
 * prefix goes first because GLSL needs uniforms and functions declared before use. Its fbm adds
 * five noise layers with weights 0.5 down to 0.03125, so the sum stays below 0.97, and grain
 * shifts a colour by at most half its amount either way.
 */
#include "looks/LookPrograms.h"

namespace LookPrograms
{
namespace
{
// Shared by every look: the inputs, value noise and film grain. Squares are written as
// products and reversed smoothstep edges as 1 - smoothstep, so every driver agrees.
const char* const prefix = R"(
uniform vec2 uRes;
uniform float uTime;
uniform float uIntro;
uniform float uLow;
uniform float uMid;
uniform float uHigh;
uniform float uLevel;
uniform float uKick;
uniform float uBusy;
uniform float uSpin;
uniform float uSpec[64];

float hash (vec2 q)
{
    q = fract (q * vec2 (123.34, 456.21));
    q += dot (q, q + 45.32);
    return fract (q.x * q.y);
}

// hash() at the corners i, i + (1, 0), i + (0, 1) and i + (1, 1), sharing the work that
// depends on the column or the row alone.
vec4 cornerHashes (vec2 i)
{
    vec2 cx = fract (vec2 (i.x, i.x + 1.0) * 123.34);
    vec2 cy = fract (vec2 (i.y, i.y + 1.0) * 456.21);
    vec2 dx = cx * (cx + 45.32);
    vec2 dy = cy * (cy + 45.32);
    vec4 s = vec4 (dx.x + dy.x, dx.y + dy.x, dx.x + dy.y, dx.y + dy.y);
    return fract ((cx.xyxy + s) * (cy.xxyy + s));
}

float noise (vec2 q)
{
    vec2 i = floor (q);
    vec2 f = fract (q);
    vec2 u = f * f * (3.0 - 2.0 * f);
    vec4 h = cornerHashes (i);
    return mix (mix (h.x, h.y, u.x), mix (h.z, h.w, u.x), u.y);
}

float fbm (vec2 q)
{
    float sum = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 5; ++i)
    {
        sum += amplitude * noise (q);
        q = 2.03 * q + vec2 (1.7, 9.2);
        amplitude *= 0.5;
    }
    return sum;
}

vec3 grain (vec3 c, float amount)
{
    return c + (hash (gl_FragCoord.xy + 91.7 * fract (uTime)) - 0.5) * amount;
}
)";
} // namespace

const char* vertex()
{
    // The corners are already clip coordinates, so w = 1 leaves them unchanged.
    return R"(
attribute vec2 position;

void main()
{
    gl_Position = vec4 (position.x, position.y, 0.0, 1.0);
}
)";
}

juce::String fragment (int look)
{
    // LookProgramSet uses the same numbers as array slots, so a new look needs its case here and a
    // place there.
    switch (look)
    {
        // Wrapping the prefix in a String first makes + join text; two plain char pointers cannot
        // be added.
        case 0: return juce::String (prefix) + glowMain();
        case 1: return juce::String (prefix) + dropletMain();
        case 2: return juce::String (prefix) + discMain();
        case 3: return juce::String (prefix) + haloMain();
        default: return {};
    }
}
} // namespace LookPrograms
