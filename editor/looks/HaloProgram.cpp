/*
 * Holds the GLSL text of a look built from distance and angle around one centre. The distance to a
 * slightly wobbling radius gives a Gaussian ring, the height on the ring picks its colour, and a
 * softer inner light is laid under it on the pale background. uIntro grows radius and thickness
 * and hands over from the running comet to the open ring.
 */
#include "looks/LookPrograms.h"

// A glowing coloured ring with a warm inner light.
const char* LookPrograms::haloMain()
{
    // The tests for a zero d keep atan and the divisions defined at the exact centre. In the
    // comet, c climbs from 0 to 1 around the ring and its power 2.5 leaves a bright head with a
    // fading tail; 0.55 turns a second is one round in about 1.8 seconds.
    return R"(
void main()
{
    vec2 p = (gl_FragCoord.xy - 0.5 * uRes) / uRes.y;
    float k = uIntro;
    vec3 bg = vec3 (0.996, 0.996, 1.0);

    vec2 d = p - mix (vec2 (0.0, 0.05), vec2 (0.0, -0.04), k);
    d.x *= mix (1.0, 0.80, k);
    float e = length (d);
    float theta = atan (d.y, (d.x == 0.0 && d.y == 0.0) ? 1.0 : d.x);
    float sinT = e > 0.0 ? d.y / e : 0.0;
    float cosT = e > 0.0 ? d.x / e : 1.0;

    float R = mix (0.085, 0.52, k) * (1.0 + 0.05 * uLevel + 0.06 * uKick);
    float th = mix (0.018, 0.16, k) * (1.0 + 0.7 * uLow + 0.3 * uBusy);
    float wobble = k * 0.03 * (fbm (vec2 (1.6 * theta, 0.35 * uTime)) - 0.5) * (1.0 + 2.5 * uMid);
    float x = (e - R - wobble) / th;
    float ring = exp (-x * x);

    float s = 0.5 + 0.5 * sinT;
    vec3 ringColour = vec3 (0.33, 0.45, 1.0);
    ringColour = mix (ringColour, vec3 (0.96, 0.55, 0.78), smoothstep (0.0, 0.3, s));
    ringColour = mix (ringColour, vec3 (1.0, 0.50, 0.27), smoothstep (0.28, 0.55, s));
    ringColour = mix (ringColour, vec3 (1.0, 0.85, 0.42), smoothstep (0.55, 0.88, s));

    // Thinner at the bottom once open; a comet runs round while opening or building.
    ring *= mix (1.0, smoothstep (0.1, 0.85, abs (cosT)), 0.9 * k * (1.0 - smoothstep (-0.45, 0.0, sinT)));
    float run = clamp ((1.0 - k) + 0.8 * uBusy, 0.0, 1.0);
    float c = fract (theta / 6.2831 + 0.55 * uTime);
    ring *= mix (1.0, 0.15 + 0.85 * c * c * sqrt (c), run);

    float ir = e / (0.95 * R);
    float ir2 = ir * ir;
    float inner = exp (-ir2 * ir2) * mix (0.35, 0.9, k);
    float y = d.y / R;
    vec3 result = mix (bg, vec3 (1.0, 0.96, 0.82), inner * smoothstep (-0.4, 0.5, y) * 0.95);
    result = mix (result, vec3 (0.97, 0.89, 1.0), inner * (1.0 - smoothstep (-0.6, 0.0, y)) * 0.7);
    result = mix (result, ringColour, clamp (ring, 0.0, 1.0) * 0.95);
    result = mix (result, vec3 (1.0, 0.93, 0.75), 0.18 * uKick * inner);

    gl_FragColor = vec4 (grain (result, 3.0 / 255.0), 1.0);
}
)";
}
