#pragma once
// What the UI draws in a frame, as plain data for the renderer's 2D overlay pass.
//
// Quads are in window pixels, origin at the top left, Y down, and are drawn in list order (later ones
// on top) with straight alpha blending. A quad samples a UI texture (id 0: plain white, no texture);
// the pixels of every UI texture (the sprite atlas, the glyph atlas, pictures made at run time) are
// RGBA8 in UITextures, rows top first. A texture's `version` grows whenever its pixels or its size
// change: upload it again then (create it anew if the size changed).
#include <cstdint>
#include <vector>

#include "platform/math/math.h"

namespace ty::ui {

using UITextureId = uint32_t;

struct UIQuad {
  Vec2 position{0};  // top-left corner (before rotation)
  Vec2 size{0};
  Vec4 uv{0, 0, 1, 1};  // u0, v0 (top left), u1, v1 (bottom right); v counts texture rows downward
  Color color{1, 1, 1, 1};
  UITextureId texture = 0;
  float rotation = 0;  // degrees, clockwise on screen, about the quad's centre
  bool clip = false;   // draw only inside clipRect
  Vec4 clipRect{0};    // x, y, width, height in window pixels
};

struct UIDrawList {
  Vec2 screenSize{0};  // the window pixels the quads were laid out for
  std::vector<UIQuad> quads;
  uint64_t version = 0;  // grows whenever the quads change
  void Clear() { quads.clear(); }
};

struct UITexture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, rows top first
  uint64_t version = 0;       // never the same for two uploads of any texture
  bool smooth = true;         // linear filtering
};

// The UI's textures, for the whole process (atlases outlive scenes).
class UITextures {
 public:
  // A new texture from RGBA8 pixels (empty: transparent black).
  static UITextureId Create(int width, int height, std::vector<uint8_t> rgba = {}, bool smooth = true);
  static const UITexture* Get(UITextureId id);  // nullptr for 0 and unknown ids
  // For writing pixels: call Touch afterwards so that the renderer uploads them again.
  static UITexture* Mutable(UITextureId id);
  static void Touch(UITextureId id);
  static void Destroy(UITextureId id);
};

}  // namespace ty::ui
