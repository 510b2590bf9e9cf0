/*
 * Supplies the body of the disc's fragment shader as text. main() turns the fragment position into
 * a radius and an angle on the tilted disc, then mixes the layers from the hub outwards, ending
 * with the spectrum lines and a thin outline beyond the rim. The text uses uniforms such as uRes,
 * uIntro and uSpec as well as grain() without declaring them, so it compiles only when joined to
 * source that does. The grain is the one step renderDiscImage does not repeat.
 */
#include "looks/LookPrograms.h"

// A silver compact disc with grooves: a rainbow lobe fixed in place, printed marks that turn with
// uSpin, and the spectrum as short lines around the rim. DiscPicture.cpp evaluates the same
// formulas on the CPU: keep the two in step.
const char* LookPrograms::discMain()
{
    // Several constants are precomputed, so a changed angle means new numbers. lobeDir is (cos
    // 2.3, sin 2.3) and must follow La; 0.16996714 and 0.98544973 are cos 1.4 and sin 1.4, the
    // offset of the second streak; hueWheel's factors are the cosines and sines of its 0.33 and
    // 0.67 shifts. The mirror's 2 g² - 1 equals cos (2a - 2 La). At the exact centre, where atan
    // and n / r are undefined, fixed values stand in. Since mix is also called with 1.35, colours
    // may pass 1 before the output.
    return R"(
float band (float r, float a1, float a2, float b1, float b2)
{
    return smoothstep (a1, a2, r) * (1.0 - smoothstep (b1, b2, r));
}

// cos (6.2831 (h + (0, 0.33, 0.67))) from one cosine and one sine.
vec3 hueWheel (float h)
{
    float c = cos (6.2831 * h);
    float s = sin (6.2831 * h);
    return vec3 (c, c * -0.48172900 - s * 0.87632024, c * -0.48180376 + s * 0.87627914);
}

void main()
{
    vec2 p = (gl_FragCoord.xy - 0.5 * uRes) / uRes.y;
    float k = uIntro;
    vec3 bg = vec3 (0.984, 0.986, 0.996);
    vec3 cobalt = vec3 (0.078, 0.314, 0.941);

    vec2 centre = mix (vec2 (0.0, 0.05), vec2 (0.40, -0.30), k);
    float R = mix (0.148, 0.98, k) * (1.0 + 0.018 * uKick);
    vec2 d = p - centre;
    float ca = cos (0.30 * k);
    float sa = sin (0.30 * k);
    d = vec2 (ca * d.x + sa * d.y, -sa * d.x + ca * d.y);
    d.y /= mix (1.0, 0.9, k);
    vec2 n = d / R;
    float r = length (n);
    float a = atan (n.y, (n.x == 0.0 && n.y == 0.0) ? 1.0 : n.x);

    // The angles from the lobe's direction La = 2.3 without further trigonometry:
    // g = cos (a - La), sg = sin (a - La).
    const float La = 2.3;
    vec2 dir = r > 0.0 ? n / r : vec2 (1.0, 0.0);
    const vec2 lobeDir = vec2 (-0.66627602, 0.74570521);
    float g = dot (dir, lobeDir);
    float sg = dir.y * lobeDir.x - dir.x * lobeDir.y;

    float aa = 1.6 / (uRes.y * R);
    float inDisc = 1.0 - smoothstep (1.0 - aa, 1.0, r);
    float inHole = smoothstep (0.072, 0.072 + aa, r);

    vec3 silver = vec3 (0.80, 0.815, 0.85) + 0.025 * (0.5 + 0.5 * sin (720.0 * r)) + 0.04 * sin (38.0 * r + 1.0);

    float lobe = g * g * g * g;
    float hue = fract (1.35 * r - 0.85 * g + 0.04 * sin (0.2 * uTime) + 0.3 * uHigh);
    vec3 rainbow = 0.5 + 0.5 * hueWheel (hue);
    float grey = 0.333 * (rainbow.r + rainbow.g + rainbow.b);
    rainbow = mix (vec3 (grey), rainbow, 1.35);
    float sheen = 0.55 + 0.4 * uHigh + 0.15 * uLevel;
    vec3 colour = mix (silver, rainbow, clamp (lobe * sheen, 0.0, 1.0));

    float h2 = fract (a / 6.2831 + 0.015 * uSpin + 0.35 * r);
    colour = mix (colour, 0.62 + 0.38 * hueWheel (h2), 0.13);

    float s1 = 9.0 * r * sg;
    float s2 = 5.0 * r * (sg * 0.16996714 - g * 0.98544973);
    colour += 0.35 * exp (-s1 * s1) * smoothstep (0.3, 0.9, r) + 0.12 * exp (-s2 * s2) * smoothstep (0.35, 0.95, r);

    float data = band (r, 0.335, 0.34, 0.975, 0.985);
    float mirror = band (r, 0.295, 0.30, 0.335, 0.34);
    vec3 hub = mix (bg, vec3 (0.89, 0.90, 0.94), 0.65) - 0.05 * band (r, 0.155, 0.16, 0.17, 0.175)
               + 0.04 * band (r, 0.215, 0.22, 0.225, 0.23);

    float ticks = step (0.55, fract ((a + uSpin) * 48.0 / 6.2831)) * band (r, 0.345, 0.35, 0.362, 0.367);
    float label = step (0.86, fract ((a + uSpin) * 3.0 / 6.2831)) * band (r, 0.40, 0.405, 0.43, 0.435);

    vec3 disc = mix (hub, vec3 (0.86, 0.87, 0.91) + 0.1 * (2.0 * g * g - 1.0), mirror);
    disc = mix (disc, colour, data);
    disc = mix (disc, vec3 (0.55, 0.57, 0.63), 0.5 * ticks);
    disc = mix (disc, cobalt, 0.55 * label);
    disc *= 1.0 - 0.22 * smoothstep (0.965, 1.0, r);
    vec3 result = mix (bg, disc, inDisc * inHole * mix (1.0, 0.6, k));

    float idx = fract ((a + 3.14159) / 6.28318);
    float m = abs (2.0 * idx - 1.0);
    float s = uSpec[int (clamp (63.0 * m + 0.5, 0.0, 63.0))];
    float line = 1.0 - smoothstep (0.12, 0.22, abs (fract (192.0 * idx) - 0.5));
    float L = 0.015 + 0.17 * s;
    float ring = step (1.03, r) * (1.0 - smoothstep (1.03 + L - 0.005, 1.03 + L, r)) * line;
    result = mix (result, cobalt, 0.8 * ring * smoothstep (0.2, 0.8, k));

    result = mix (result, cobalt, 0.35 * k * step (1.006, r) * step (r, 1.012));

    gl_FragColor = vec4 (grain (result, 2.0 / 255.0), 1.0);
}
)";
}
