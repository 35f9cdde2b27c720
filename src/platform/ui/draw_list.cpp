/*
 * Keeps the process-wide table of UI textures, in which an id is simply the index of a slot.
 * Creating appends a slot and destroying empties one. Code that writes pixels through Mutable
 * calls Touch afterwards, and the new version it sets is what asks for another upload.
 */
#include "platform/ui/draw_list.h"

#include <memory>

#include "platform/core/assert.h"

namespace ty::ui {

namespace {
std::vector<std::unique_ptr<UITexture>>& Table() {
  static std::vector<std::unique_ptr<UITexture>> t(1);  // slot 0 stays empty: plain white
  return t;
}
// Versions never repeat across textures, and ids are never reused, so (id, version) names one upload.
uint64_t NextVersion() {
  static uint64_t v = 0;
  return ++v;
}
}  // namespace

UITextureId UITextures::Create(int width, int height, std::vector<uint8_t> rgba, bool smooth) {
  auto t = std::make_unique<UITexture>();
  t->width = std::max(width, 1);
  t->height = std::max(height, 1);
  size_t bytes = size_t(t->width) * size_t(t->height) * 4;
  // Pixels of the wrong length, the default empty vector included, are replaced whole by
  // transparent black; a 2 x 2 texture needs exactly 16 bytes.
  if (rgba.size() != bytes) rgba.assign(bytes, 0);
  t->rgba = std::move(rgba);
  t->smooth = smooth;
  t->version = NextVersion();
  auto& table = Table();
  table.push_back(std::move(t));
  return UITextureId(table.size() - 1);
}

const UITexture* UITextures::Get(UITextureId id) { return Mutable(id); }

UITexture* UITextures::Mutable(UITextureId id) {
  auto& table = Table();
  return id > 0 && id < table.size() ? table[id].get() : nullptr;
}

void UITextures::Touch(UITextureId id) {
  UITexture* t = Mutable(id);
  TY_ASSERT(t, "ui: texture {} was never made or is destroyed", id);
  if (t) t->version = NextVersion();
}

void UITextures::Destroy(UITextureId id) {
  auto& table = Table();
  TY_ASSERT(id > 0 && id < table.size() && table[id], "ui: texture {} was never made or is destroyed", id);
  // Only the slot's content goes; later textures keep their index, and Get on this id gives
  // nullptr from now on.
  if (id > 0 && id < table.size()) table[id].reset();
}

}  // namespace ty::ui
