/*
 * Holds the shader bodies for the renderer's passes as string constants, grouped as vertex and
 * fragment stages. A pair is joined by its varyings, so a name such as vWorldPos must keep the
 * same type on both sides. The sky and the post shaders share one vertex stage that makes its
 * triangle from gl_VertexID and needs no vertex buffer. Fixed attribute locations and uniform
 * names are the contract with the C++ code, which must be changed along with them. Meshes, ribbons
 * and particles repeat the same fog formula, so a change to it belongs in all three.
 */
#pragma once
// GLSL sources, written for ES 3.00. The renderer prepends the version line (and precision lines on
// ES); a desktop 3.3 core context gets "#version 330 core" over the same bodies.
namespace ty::shaders {

// ---- meshes: one instanced draw per batch; per-instance model matrix and colour ----
inline constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aM0;
layout(location = 4) in vec4 aM1;
layout(location = 5) in vec4 aM2;
layout(location = 6) in vec4 aM3;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uNormalOffset;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vLightPos;
void main() {
  mat4 m = mat4(aM0, aM1, aM2, aM3);
  vec4 wp = m * vec4(aPos, 1.0);
  // Cofactor of the model's 3x3: the normal matrix up to scale, without an inverse per vertex.
  vec3 c0 = aM0.xyz, c1 = aM1.xyz, c2 = aM2.xyz;
  float s = dot(c0, cross(c1, c2)) < 0.0 ? -1.0 : 1.0;
  vec3 n = s * (cross(c1, c2) * aNormal.x + cross(c2, c0) * aNormal.y + cross(c0, c1) * aNormal.z);
  vNormal = normalize(n);
  vWorldPos = wp.xyz;
  vUv = aUv;
  vColor = aColor;
  vLightPos = uLightViewProj * vec4(wp.xyz + vNormal * uNormalOffset, 1.0);
  gl_Position = uViewProj * wp;
}
)";

// Shades a surface as (ambient + sun * shadow + point light) * base colour, then mixes in fog;
// alpha is not fogged. Shadow() runs only where the surface faces the light, as the sun term is
// zero elsewhere, and gives 1 (lit) outside the map. Its edge fade covers the outer 5% of the map:
// at p.x = 0.02 the edge factor is 0.4, so with strength 0.5 a fully shadowed point still gets
// mix(1, 0, 0.2) = 0.8. Back faces flip the normal, so thin sheets are lit from both sides. Fog
// keeps exp(-(distance * density)^2) of the colour.
inline constexpr const char* kMeshFs = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vLightPos;
uniform sampler2D uTex;
uniform highp sampler2DShadow uShadowMap;
uniform int uShadowOn;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform float uShadowSoftness;
uniform float uTiling;
uniform int uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uPointPos;
uniform vec3 uPointColor;
uniform float uPointRange;
layout(location = 0) out vec4 oColor;

// Eight taps over a disc of uShadowSoftness texels: a soft edge, not a stair of texels.
const vec2 kDisc[8] = vec2[8](vec2(-0.613, 0.618), vec2(0.171, 0.971), vec2(0.823, 0.442), vec2(0.928, -0.367),
                              vec2(0.256, -0.857), vec2(-0.497, -0.713), vec2(-0.956, -0.096), vec2(0.02, 0.07));
float Shadow() {
  vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float sum = 0.0;
  vec2 r = uShadowTexel * uShadowSoftness;
  for (int i = 0; i < 8; ++i) sum += texture(uShadowMap, vec3(p.xy + kDisc[i] * r, p.z));
  float lit = sum * 0.125;
  // Fade out towards the edge of the shadow map so the shadow distance has no hard line.
  vec2 e = min(p.xy, 1.0 - p.xy);
  float edge = clamp(min(e.x, e.y) * 20.0, 0.0, 1.0);
  return mix(1.0, lit, edge * uShadowStrength);
}

// Smooth value noise, for the broad patches of a ground laid from above.
float Hash(vec2 q) { return fract(sin(dot(q, vec2(127.1, 311.7))) * 43758.5453); }
float Noise(vec2 q) {
  vec2 i = floor(q), f = fract(q);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), f.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), f.x), f.y);
}

void main() {
  // Image rows are stored top first; mesh UVs count v from the bottom.
  vec4 base;
  if (uTiling > 0.0) {
    // Laid from above over the world, with broad lighter, drier and darker, lusher patches over it.
    vec2 w = vWorldPos.xz;
    base = texture(uTex, w / uTiling) * vColor;
    float patches = Noise(w * 0.043) * 0.65 + Noise(w * 0.17 + 13.7) * 0.35;
    base.rgb *= mix(vec3(0.84, 0.9, 0.86), vec3(1.1, 1.06, 0.9), patches);
  } else {
    base = texture(uTex, vec2(vUv.x, 1.0 - vUv.y)) * vColor;
  }
  vec3 col = base.rgb;
  if (uLit != 0) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, -uLightDir), 0.0);
    float sh = (uShadowOn != 0 && ndl > 0.0) ? Shadow() : 1.0;
    // A little sky light from above keeps shaded sides readable.
    vec3 amb = uAmbient * (0.85 + 0.15 * n.y);
    vec3 light = amb + uLightColor * ndl * sh;
    if (uPointRange > 0.0) {  // a flash close by
      vec3 d = uPointPos - vWorldPos;
      float dist = length(d);
      float fall = clamp(1.0 - dist / uPointRange, 0.0, 1.0);
      light += uPointColor * (fall * fall * max(dot(n, d / max(dist, 1e-3)), 0.0));
    }
    col = base.rgb * light;
  }
  float d = length(vWorldPos - uCameraPos) * uFogDensity;
  col = mix(uFogColor, col, exp(-d * d));
  oColor = vec4(col, base.a);
}
)";

// Reads position and model matrix from the same attribute locations as kMeshVs (0 and 3 to 6), so
// one vertex and instance layout can serve both programs. The position goes in unshifted, while
// kMeshVs moves its lookup point along the normal by uNormalOffset; that gap keeps a lit surface
// from shadowing itself.
inline constexpr const char* kShadowVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 aM0;
layout(location = 4) in vec4 aM1;
layout(location = 5) in vec4 aM2;
layout(location = 6) in vec4 aM3;
uniform mat4 uLightViewProj;
void main() {
  gl_Position = uLightViewProj * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0));
}
)";

// Empty on purpose: the depth that the shadow lookup compares against is written by the
// rasteriser, and there is no colour output.
inline constexpr const char* kShadowFs = R"(
void main() {}
)";

// ---- full-screen triangle, shared by the sky and the post passes ----
inline constexpr const char* kFullscreenVs = R"(
out vec2 vUv;
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  vNdc = p * 2.0 - 1.0;
  gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

// Turns each pixel into a view ray by unprojecting its point on the far plane and subtracting the
// camera position. The ground colour is complete at y = -1/6, about ten degrees below the horizon.
// The disc's edge is a cosine, and 1 - cos grows with the square of the angle, so squaring
// uSunSize makes the width follow it evenly: size 2 gives an edge of 0.9976, about eight degrees
// across. Size 0 drops the disc but keeps the halo and glow. The shared triangle lies at depth 1,
// so a depth test against a buffer cleared to 1 must accept equal values.
inline constexpr const char* kSkyFs = R"(
in vec2 vUv;
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uLightDir;
uniform vec3 uSunColor;
uniform float uSunSize;
layout(location = 0) out vec4 oColor;
void main() {
  vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w - uCameraPos);
  float y = dir.y;
  vec3 col = y >= 0.0 ? mix(uHorizon, uTop, pow(clamp(y, 0.0, 1.0), 0.55))
                      : mix(uHorizon, uGround, clamp(-y * 6.0, 0.0, 1.0));
  float sun = max(dot(dir, -uLightDir), 0.0);
  // A soft-edged disc about four degrees across (at size 1), a halo, and a wide warm glow.
  float edge = 1.0 - 0.0006 * uSunSize * uSunSize;
  float disc = uSunSize > 0.0 ? smoothstep(edge - 0.00015, edge, sun) : 0.0;
  vec3 warm = uSunColor * vec3(1.0, 0.93, 0.8);
  col += warm * (pow(sun, 900.0) * 0.8 + pow(sun, 12.0) * 0.15 + pow(sun, 3.0) * 0.05);
  col = mix(col, vec3(1.0, 0.98, 0.9), disc);
  oColor = vec4(col, 1.0);
}
)";

// ---- rope ribbons: world positions with a colour ----
inline constexpr const char* kRibbonVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorldPos;
out vec4 vColor;
void main() {
  vWorldPos = aPos;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Ropes are unlit: the vertex colour goes straight into the fog. The formula has to match kMeshFs,
// or a distant rope would stand out against the meshes around it. With density 0.02 at distance
// 50, d is 1 and about 37% of the rope's own colour is left.
inline constexpr const char* kRibbonFs = R"(
in vec3 vWorldPos;
in vec4 vColor;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
layout(location = 0) out vec4 oColor;
void main() {
  float d = length(vWorldPos - uCameraPos) * uFogDensity;
  oColor = vec4(mix(uFogColor, vColor.rgb, exp(-d * d)), vColor.a);
}
)";

// ---- particles: camera-facing soft discs, one instance each ----
inline constexpr const char* kParticleVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPosSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorldPos;
void main() {
  vec3 wp = aPosSize.xyz + (uCamRight * aCorner.x + uCamUp * aCorner.y) * (aPosSize.w * 0.5);
  vCorner = aCorner;
  vColor = aColor;
  vWorldPos = wp;
  gl_Position = uViewProj * vec4(wp, 1.0);
}
)";

// Cuts a round disc out of the square quad. With corners at -1 and 1, r is 1 at the middle of each
// side and about 1.41 in the corners, which are discarded. Alpha is full up to r = 0.55, half at
// 0.775 and zero from 1. The discard also drops alphas too faint to show in an 8-bit target, so
// they cost no blending.
inline constexpr const char* kParticleFs = R"(
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorldPos;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
layout(location = 0) out vec4 oColor;
void main() {
  float r = length(vCorner);
  float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, r));
  if (a <= 0.003) discard;
  float d = length(vWorldPos - uCameraPos) * uFogDensity;
  oColor = vec4(mix(uFogColor, vColor.rgb, exp(-d * d)), a);
}
)";

// ---- UI overlay: pixel positions, origin top left ----
inline constexpr const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// One multiply serves panels, pictures and text: the white texture leaves the plain vertex colour,
// and a glyph atlas supplies white with the glyph's alpha. Unlike kMeshFs it does not flip v, so v
// = 0 is the first stored row, the top of the image. That agrees with kUiVs, where y runs
// downwards: on an 800x600 screen pixel (400, 150) lands at (0, 0.5) in clip space.
inline constexpr const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
layout(location = 0) out vec4 oColor;
void main() {
  oColor = texture(uTex, vUv) * vColor;
}
)";

// ---- post: copy, bright pass, blur, composite (bloom + grading), FXAA ----
inline constexpr const char* kCopyFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
layout(location = 0) out vec4 oColor;
void main() {
  oColor = vec4(texture(uSrc, vUv).rgb, 1.0);
}
)";

// Averages four reads around the pixel, so a single bright texel flickers less in the bloom. The
// strongest channel decides what passes, and the whole colour is scaled by one factor to keep its
// hue: with threshold 0.8, (1, 0.5, 0) gives k = 0.2 and comes out as (0.2, 0.1, 0). The 1e-4
// floor avoids dividing by zero on black.
inline constexpr const char* kBrightFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uTexel;
uniform float uThreshold;
layout(location = 0) out vec4 oColor;
void main() {
  vec3 c = 0.25 * (texture(uSrc, vUv + vec2(-0.5, -0.5) * uTexel).rgb +
                   texture(uSrc, vUv + vec2(0.5, -0.5) * uTexel).rgb +
                   texture(uSrc, vUv + vec2(-0.5, 0.5) * uTexel).rgb +
                   texture(uSrc, vUv + vec2(0.5, 0.5) * uTexel).rgb);
  float l = max(c.r, max(c.g, c.b));
  float k = max(l - uThreshold, 0.0) / max(l, 1e-4);  // only what rises above the threshold
  oColor = vec4(c * k, 1.0);
}
)";

// Blurs along uStep only, so a round blur takes two passes, one across and one down. Each offset
// lies between two texels at the point where linear filtering weighs them as the Gaussian does:
// 0.1946 at 1 and 0.1216 at 2 fold into 0.3162 at 1.3846. The source therefore needs linear
// filtering; with nearest, each read would return just one of its two texels. The weights add up
// to 1, so brightness is kept.
inline constexpr const char* kBlurFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uStep;
layout(location = 0) out vec4 oColor;
void main() {
  // 9 taps of a Gaussian folded into 5 bilinear reads.
  vec3 c = texture(uSrc, vUv).rgb * 0.2270270270;
  c += texture(uSrc, vUv + uStep * 1.3846153846).rgb * 0.3162162162;
  c += texture(uSrc, vUv - uStep * 1.3846153846).rgb * 0.3162162162;
  c += texture(uSrc, vUv + uStep * 3.2307692308).rgb * 0.0702702703;
  c += texture(uSrc, vUv - uStep * 3.2307692308).rgb * 0.0702702703;
  oColor = vec4(c, 1.0);
}
)";

// The order of the steps matters: bloom is added before exposure and tint, so both act on it too,
// and contrast then pivots around 0.5 (at 1.2, 0.9 becomes 0.98 and 0.1 becomes 0.02). Values may
// leave 0..1 on the way, and only the last line clamps them. The vignette is nothing in the centre
// and strongest in the corners, where dot(v, v) is 0.5: a uVignette of 0.4 leaves 1 - 0.4 * 0.75 =
// 0.7 there.
inline constexpr const char* kCompositeFs = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform float uBloomIntensity;
uniform float uExposure;
uniform float uContrast;
uniform float uSaturation;
uniform vec3 uTint;
uniform float uVignette;
layout(location = 0) out vec4 oColor;
void main() {
  vec3 c = texture(uScene, vUv).rgb + texture(uBloom, vUv).rgb * uBloomIntensity;
  c *= uExposure * uTint;
  c = (c - 0.5) * uContrast + 0.5;
  float l = dot(c, vec3(0.299, 0.587, 0.114));
  c = mix(vec3(l), c, uSaturation);
  vec2 v = vUv - 0.5;
  c *= 1.0 - uVignette * dot(v, v) * 1.5;
  oColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// Finds edges from the brightness of the pixel and its four diagonal neighbours, then blurs along
// the edge, not across it. For a dark left and bright right side, dir starts as (0, -2), reduce is
// 0.0625, and the scaled (0, -32) is clamped to 8 texels, straight up the edge. The reduce term
// also keeps the division finite when a component of dir is zero. Result b reads up to 4 texels
// away; if its brightness leaves the range lo..hi, it has picked up something beyond this edge,
// and the narrower a is used.
inline constexpr const char* kFxaaFs = R"(
in vec2 vUv;
uniform sampler2D uSrc;
uniform vec2 uTexel;
layout(location = 0) out vec4 oColor;
void main() {
  const vec3 kLuma = vec3(0.299, 0.587, 0.114);
  vec3 nw = texture(uSrc, vUv + vec2(-1.0, -1.0) * uTexel).rgb;
  vec3 ne = texture(uSrc, vUv + vec2(1.0, -1.0) * uTexel).rgb;
  vec3 sw = texture(uSrc, vUv + vec2(-1.0, 1.0) * uTexel).rgb;
  vec3 se = texture(uSrc, vUv + vec2(1.0, 1.0) * uTexel).rgb;
  vec3 m = texture(uSrc, vUv).rgb;
  float lnw = dot(nw, kLuma), lne = dot(ne, kLuma), lsw = dot(sw, kLuma), lse = dot(se, kLuma);
  float lm = dot(m, kLuma);
  float lo = min(lm, min(min(lnw, lne), min(lsw, lse)));
  float hi = max(lm, max(max(lnw, lne), max(lsw, lse)));
  if (hi - lo < max(0.0312, hi * 0.125)) {  // no edge worth smoothing
    oColor = vec4(m, 1.0);
    return;
  }
  vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
  float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
  float rcpMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * rcpMin, vec2(-8.0), vec2(8.0)) * uTexel;
  vec3 a = 0.5 * (texture(uSrc, vUv + dir * (1.0 / 3.0 - 0.5)).rgb +
                  texture(uSrc, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(uSrc, vUv - dir * 0.5).rgb + texture(uSrc, vUv + dir * 0.5).rgb);
  float lb = dot(b, kLuma);
  oColor = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

}  // namespace ty::shaders
