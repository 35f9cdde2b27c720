#pragma once
// The UI's sprites: one atlas generated at start-up (no image files), and room for sprites the game
// adds at run time. Generated: "UISprite" (white square), "Knob" (circle), "StickBase", "StickHandle",
// "Panel" (rounded, 9-sliced), "DollarIcon" (the coin), "Checkmark", "DropdownArrow", "Star",
// "MarkerArrow" (a pointer to the right).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/draw_list.h"

namespace ty::ui {

struct Sprite {
  std::string name;
  UITextureId texture = 0;
  int x = 0, y = 0, width = 0, height = 0;  // pixels in the atlas, rows top first
  Vec4 border{0};                           // left, bottom, right, top margins (pixels) for 9-slicing
  Vec2 Size() const { return Vec2(float(width), float(height)); }
  // u0, v0, u1, v1 of a part of the sprite given in sprite pixels from its top-left corner.
  Vec4 UV(float px0, float py0, float px1, float py1) const;
  Vec4 UV() const { return UV(0, 0, float(width), float(height)); }
};

class SpriteAtlas {
 public:
  static SpriteAtlas& Get();
  UITextureId Texture() const { return texture_; }
  const Sprite* Find(std::string_view name) const;
  // Adds or replaces a sprite from RGBA8 pixels (rows top first); false when it does not fit.
  bool Add(const std::string& name, int width, int height, const uint8_t* rgba, Vec4 border = Vec4(0));
  std::vector<std::string> Names() const;
  // The sprites that rich text's <sprite=N> counts through (N = 0 is the coin).
  const Sprite* TextSprite(int index) const;

 private:
  SpriteAtlas();
  void Generate();
  std::unordered_map<std::string, Sprite> sprites_;
  std::vector<std::string> textSprites_;
  UITextureId texture_ = 0;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
};

}  // namespace ty::ui
