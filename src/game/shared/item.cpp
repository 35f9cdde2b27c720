/*
 * Registers the item's fields for loading and resolves the sprite an item names. A plain name must
 * already be in the sprite atlas, while an image path is decoded and added under that path, so
 * later items naming it reuse the entry. Problems go to the load context as errors, and a name
 * once read is kept even then.
 */
#include "game/shared/item.h"

#include "platform/render/image.h"
#include "platform/scene/content.h"
#include "platform/ui/sprite_atlas.h"

namespace ty {

TY_REGISTER(Item) {
  t.Base<DataAsset>();
  t.Field("itemId", &Item::itemId);
  t.Field("itemType", &Item::itemType);
  t.Field("equipSlot", &Item::equipSlot);
  t.Field("name", &Item::name);
  t.Field("itemSprite", &Item::itemSprite);
  t.Field("itemTemplate", &Item::itemTemplate);
}

namespace {
bool IsImageFile(const std::string& s) {
  auto ends = [&s](const char* ext) {
    // The match is case-sensitive and needs something before the extension: "a.png" is a file,
    // "a.PNG" and ".png" are sprite names.
    std::string e(ext);
    return s.size() > e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".png") || ends(".jpg") || ends(".jpeg");
}
}  // namespace

void Serde<SpriteRef>::Read(SpriteRef& v, const json& j, LoadContext& ctx) {
  if (!j.is_string()) {
    ctx.Error("expected a sprite name or an image file");
    return;
  }
  v.name = j.get<std::string>();
  ui::SpriteAtlas& atlas = ui::SpriteAtlas::Get();
  if (!IsImageFile(v.name)) {
    // An empty name means no sprite and is accepted.
    if (!v.name.empty() && !atlas.Find(v.name)) ctx.Error("no sprite \"" + v.name + "\" in the sprite atlas");
    return;
  }
  if (atlas.Find(v.name)) return;  // another asset brought it already
  Image img;
  std::string bytes, err;
  if (!ReadContentFile(v.name, bytes, &err) ||
      !DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), img, &err)) {
    ctx.Error("sprite image \"" + v.name + "\": " + err);
    return;
  }
  if (!atlas.Add(v.name, img.width, img.height, img.rgba.data()))
    ctx.Error("sprite image \"" + v.name + "\" does not fit into the sprite atlas");
}

}  // namespace ty
