/*
 * Holds the GLSL text of a look that blends five moving Gaussian blobs into one colour field. The
 * pixel position is first warped by noise, then the weights w1 to w5 both average the blob colours
 * and, summed as s, decide how far the colour covers the paper. uIntro drives the opening: at 0 a
 * small filled circle shows, at 1 the coverage a takes over and the circle's mask reaches far past
 * the centre. It relies on fbm, hash and grain from the shared prefix.
 */
#include "looks/LookPrograms.h"

// Soft coloured light blobs inside a lens that opens to fill the window.
const char* LookPrograms::glowMain()
{
    // Multiplying unit complex numbers adds their angles, so each power must follow the ones it is
    // built from: z17 is z15 times z2, and z17.y is sin (1.7 t). Multiplying by turn1 adds a phase
    // of one radian, so cmul (z9, turn1).y is sin (0.9 t + 1). The 0.0001 in the colour average
    // also keeps the division defined when s is 0. At uIntro 0 the zoom of 4.6 turns the lens
    // radius 0.135 into about 0.62 blob units, so the small lens shows the middle of the field.
    return R"(
vec2 cmul (vec2 a, vec2 b)
{
    return vec2 (a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

void main()
{
    vec2 p = (gl_FragCoord.xy - 0.5 * uRes) / uRes.y;
    float k = uIntro;

    vec2 c = mix (vec2 (0.0, 0.05), vec2 (0.06, 0.12), k);
    float zoom = mix (4.6, 1.0, k);
    vec2 q = (p - c) * zoom;
    float t = 0.12 * uTime;

    float w = 0.22 + 0.4 * uLow + 0.3 * uBusy + 0.25 * (1.0 - k);
    q += w * (vec2 (fbm (1.2 * q + vec2 (t, -t)), fbm (1.2 * q + vec2 (-t, t) + 5.2)) - 0.5);

    // The blobs' paths need cos and sin of n t / 10 for n = 7 … 19: powers of one unit complex
    // number (cos, sin) cost far less per pixel than ten separate sines and cosines.
    vec2 z1 = vec2 (cos (0.1 * t), sin (0.1 * t));
    vec2 z2 = cmul (z1, z1);
    vec2 z4 = cmul (z2, z2);
    vec2 z8 = cmul (z4, z4);
    vec2 z7 = cmul (cmul (z4, z2), z1);
    vec2 z9 = cmul (z8, z1);
    vec2 z11 = cmul (z9, z2);
    vec2 z12 = cmul (z8, z4);
    vec2 z13 = cmul (z12, z1);
    vec2 z14 = cmul (z12, z2);
    vec2 z15 = cmul (z14, z1);
    vec2 z17 = cmul (z15, z2);
    vec2 z19 = cmul (z17, z2);
    const vec2 turn1 = vec2 (0.54030231, 0.84147098);  // cos, sin of 1
    const vec2 turn2 = vec2 (-0.41614684, 0.90929743); // of 2
    const vec2 turn4 = vec2 (-0.65364362, -0.7568025); // of 4

    vec2 b1 = vec2 (-0.50, -0.05) + 0.20 * vec2 (z17.y, z13.x);
    vec2 b2 = vec2 (0.05, 0.18) + 0.22 * vec2 (z11.x, z19.y);
    vec2 b3 = vec2 (0.48, -0.20) + 0.20 * vec2 (cmul (z9, turn1).y, z14.x);
    vec2 b4 = vec2 (-0.10, -0.45) + 0.20 * vec2 (cmul (z15, turn2).x, z8.y);
    vec2 b5 = vec2 (0.75, 0.30) + 0.18 * vec2 (cmul (z12, turn4).y, cmul (z7, turn1).x);

    float r = 0.42 * (1.0 + 0.22 * uKick + 0.16 * uLevel);
    float r2 = r * r;
    float w1 = exp (-dot (q - b1, q - b1) / r2);
    float w2 = exp (-dot (q - b2, q - b2) / (r2 * 1.1));
    float w3 = exp (-dot (q - b3, q - b3) / (r2 * 0.9));
    float w4 = exp (-dot (q - b4, q - b4) / (r2 * 0.8));
    float w5 = exp (-dot (q - b5, q - b5) / (r2 * 0.7));
    float s = w1 + w2 + w3 + w4 + w5;

    // Where no blob reaches, the average leans to the paper colour rather than to black.
    vec3 colour = (vec3 (1.0, 0.47, 0.29) * w1 + vec3 (1.0, 0.86, 0.42) * w2 + vec3 (0.98, 0.53, 0.69) * w3
                   + vec3 (0.79, 0.71, 1.0) * w4 + vec3 (0.42, 0.55, 1.0) * w5 + vec3 (0.992, 0.992, 1.0) * 0.0001)
                  / (s + 0.0001);
    colour = mix (colour, vec3 (1.0, 0.97, 0.9), 0.22 * w2);

    float soft = mix (0.25, 0.8, k);
    float a = smoothstep (0.5 - 0.45 * soft, 0.5 + soft, s);

    vec2 lp = p - vec2 (0.0, 0.05);
    float rr = length (lp);
    float R0 = 0.135 * (1.0 + 0.04 * sin (3.0 * uTime) + 0.05 * uKick);
    float R = mix (R0, 2.2, smoothstep (0.0, 1.0, k));
    float edge = mix (0.003, 0.9, k * k);
    float mask = 1.0 - smoothstep (R - edge, R + edge, rr);
    float inside = mix (1.0, a, k);

    vec3 result = mix (vec3 (0.992, 0.992, 1.0), colour, clamp (inside * mask, 0.0, 1.0) * mix (1.0, 0.62, k));

    // The lens's rim and highlight while it opens.
    result = mix (result, vec3 (1.0), 0.45 * (1.0 - k) * smoothstep (R0 - 0.035, R0, rr) * mask);
    result = mix (result, vec3 (1.0), 0.8 * (1.0 - k) * (1.0 - smoothstep (0.0, 0.03, length (lp - vec2 (-0.045, 0.055)))));

    result += (hash (1.3 * gl_FragCoord.xy + uTime) - 0.5) * 0.04 * uHigh * k;
    gl_FragColor = vec4 (grain (result, 3.0 / 255.0), 1.0);
}
)";
}
