/*
 * Holds the GLSL text of one look, which traces a ray through each pixel until it meets a distance
 * field or gives up. Its main first fills the shader's globals (satellite positions, radius,
 * ripple and light directions), because map, nrm and env read them and would work on undefined
 * values otherwise. It then paints the background, marches the ray, and replaces the background
 * colour only on a hit. The uniforms and grain come from the shared prefix, so the text compiles
 * only behind it.
 */
#include "looks/LookPrograms.h"

// A ray-marched liquid drop with three merging satellites, refractive and iridescent, on a dark
// background. What the distance function needs per frame is worked out once per pixel in main.
const char* LookPrograms::dropletMain()
{
    // A march step is 0.75 of map's result because blending and ripples make that distance
    // inexact, and a full step could jump through the surface. The march ends on a hit, after 80
    // steps or beyond distance 7, with the camera 3.4 from the centre. In smin, equal distances
    // with r = 0.5 give h = 0.5 and a surface 0.125 further out; distances at least r apart give
    // the plain minimum. Reflection f runs from 0.04 face-on to 1 at the silhouette. The closing
    // exponential holds colours below 1 before grain is added.
    return R"(
vec3 sat1;
vec3 sat2;
vec3 sat3;
float mainRadius;
float rippleAmp;
float rippleT;

vec3 L1;
vec3 L2;
vec3 L3;

float smin (float a, float b, float r)
{
    float h = clamp (0.5 + 0.5 * (b - a) / r, 0.0, 1.0);
    return mix (b, a, h) - r * h * (1.0 - h);
}

float map (vec3 P)
{
    float d = length (P) - mainRadius;
    d = smin (d, length (P - sat1) - 0.34, 0.5);
    d = smin (d, length (P - sat2) - 0.27, 0.5);
    d = smin (d, length (P - sat3) - 0.22, 0.45);
    float t = rippleT;
    return d + rippleAmp * sin (4.0 * P.x + 2.1 * t) * sin (3.5 * P.y - 1.6 * t) * sin (4.0 * P.z + 1.3 * t);
}

vec3 nrm (vec3 P)
{
    vec2 e = vec2 (0.0015, -0.0015);
    return normalize (e.xyy * map (P + e.xyy) + e.yyx * map (P + e.yyx)
                      + e.yxy * map (P + e.yxy) + e.xxx * map (P + e.xxx));
}

float lobe (vec3 d, vec3 L, float power)
{
    return pow (max (dot (d, L), 0.0), power);
}

vec3 env (vec3 d)
{
    vec3 c = mix (vec3 (0.015, 0.015, 0.03), vec3 (0.08, 0.065, 0.13), smoothstep (-0.6, 0.9, d.y));
    c += vec3 (1.0, 0.55, 0.32) * lobe (d, L1, 18.0) * 2.4;
    c += vec3 (0.45, 0.55, 1.0) * lobe (d, L2, 10.0) * 1.4;
    c += vec3 (0.95, 0.45, 0.85) * lobe (d, L3, 6.0) * 0.8;
    c += vec3 (1.3) * smoothstep (0.86, 0.97, d.y) * (1.0 - smoothstep (0.0, 0.55, abs (d.x)));
    return c;
}

void main()
{
    vec2 p = (gl_FragCoord.xy - 0.5 * uRes) / uRes.y;
    float k = uIntro;

    float t = 0.45 * uTime;
    float spread = 0.82 * k;
    rippleT = t;
    mainRadius = mix (0.62, 0.74, k) * (1.0 + 0.08 * uKick + 0.05 * uLevel);
    sat1 = vec3 (sin (1.1 * t), 0.45 * cos (0.8 * t), 0.5 * sin (0.6 * t)) * spread * (1.0 + 0.3 * uMid);
    sat2 = vec3 (1.1 * cos (0.7 * t + 2.0), 0.5 * sin (1.3 * t), 0.4 * cos (0.9 * t)) * spread * (1.0 + 0.2 * uMid);
    sat3 = vec3 (0.6 * sin (0.5 * t + 4.0), 0.75 * cos (1.1 * t + 1.0), 0.4 * sin (1.4 * t)) * spread * (1.0 + 0.3 * uHigh);
    rippleAmp = 0.025 + 0.07 * uLow + 0.05 * uBusy + 0.04 * uKick + 0.03 * (1.0 - k);
    L1 = normalize (vec3 (-0.7, 0.55, 0.45));
    L2 = normalize (vec3 (0.8, 0.15, 0.35));
    L3 = normalize (vec3 (0.1, -0.8, 0.4));

    vec2 o = mix (vec2 (0.0, 0.05), vec2 (0.02, 0.13), k);
    vec2 sp = (p - o) * mix (3.3, 1.55, k);
    vec3 ro = vec3 (0.0, 0.0, 3.4);
    vec3 rd = normalize (vec3 (sp, -1.9));
    float phi = 0.25 * sin (0.07 * uTime);
    float cp = cos (phi);
    float sn = sin (phi);
    ro = vec3 (cp * ro.x + sn * ro.z, ro.y, -sn * ro.x + cp * ro.z);
    rd = vec3 (cp * rd.x + sn * rd.z, rd.y, -sn * rd.x + cp * rd.z);

    vec2 v = p - o;
    vec2 side = v - vec2 (0.5, -0.25);
    vec3 colour = mix (vec3 (0.035, 0.032, 0.055), vec3 (0.012, 0.012, 0.02), smoothstep (0.0, 1.1, length (p)))
                  + vec3 (0.6, 0.22, 0.42) * exp (-dot (v, v) * mix (28.0, 2.6, k)) * (0.16 + 0.3 * uLevel + 0.18 * uKick)
                  + vec3 (0.25, 0.22, 0.6) * exp (-3.0 * dot (side, side)) * 0.08 * k;

    float dist = 0.0;
    bool hit = false;
    for (int i = 0; i < 80; ++i)
    {
        float h = 0.75 * map (ro + rd * dist);
        if (h < 0.001)
        {
            hit = true;
            break;
        }
        dist += h;
        if (dist > 7.0)
            break;
    }

    if (hit)
    {
        vec3 P = ro + rd * dist;
        vec3 n = nrm (P);
        float c = clamp (dot (n, -rd), 0.0, 1.0);
        float oc = 1.0 - c;
        float f = 0.04 + 0.96 * oc * oc * oc * oc;
        vec3 r = reflect (rd, n);
        vec3 reflection = env (r);
        vec3 transmission = vec3 (env (refract (rd, n, 1.0 / 1.30)).r,
                                  env (refract (rd, n, 1.0 / 1.33)).g,
                                  env (refract (rd, n, 1.0 / 1.36)).b);
        vec3 tint = mix (vec3 (1.0, 0.42, 0.24), vec3 (0.92, 0.32, 0.62), 0.5 + 0.5 * n.y);
        tint = mix (tint, vec3 (0.46, 0.40, 1.0), 1.0 - smoothstep (-0.8, 0.2, n.x));
        vec3 body = tint * (0.1 + 0.42 * c) + 0.75 * transmission;
        vec3 film = 0.5 + 0.5 * cos (6.2831 * (vec3 (0.0, 0.33, 0.67) + 1.8 * c + 0.03 * uTime + 0.5 * uHigh));
        colour = mix (body, reflection, f) + film * oc * oc * 0.4 + lobe (r, L1, 90.0) * 1.6;
        colour *= mix (1.0, 0.7, k);
    }

    colour = 1.0 - exp (-1.3 * colour);
    gl_FragColor = vec4 (grain (colour, 2.5 / 255.0), 1.0);
}
)";
}
