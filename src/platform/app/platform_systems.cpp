#include "platform/app/platform_systems.h"

#include <algorithm>
#include <unordered_map>

#include "platform/app/runtime.h"
#include "platform/app/script_input.h"
#include "platform/audio/audio_system.h"
#include "platform/character/animator.h"
#include "platform/core/engine.h"
#include "platform/input/input_mapper.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/render_system.h"
#include "platform/replay/replay_player.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"

namespace ty {

namespace {
// Keeps the renderer's copies of the UI textures (sprite and glyph atlases) up to date.
class UiTextureBridge {
 public:
  explicit UiTextureBridge(RenderSystem& rs) : rs_(rs) {}
  // Returns 0 for id 0, an unknown id or a texture without area, and the quad is then queued with
  // texture 0. Otherwise it creates, refreshes or reuses the renderer's copy, so repeated quads
  // with one unchanged texture cost a lookup each.
  TextureId Resolve(ui::UITextureId id) {
    if (id == 0) return 0;
    const ui::UITexture* t = ui::UITextures::Get(id);
    if (!t || t->width <= 0 || t->height <= 0) return 0;
    Entry& e = entries_[id];
    Renderer& r = rs_.GetRenderer();
    // An update rewrites a texture at its existing size, so a resized atlas has to be destroyed
    // and created again. Zeroing the handle sends it into the creation branch below.
    if (e.texture && (e.width != t->width || e.height != t->height)) {
      r.DestroyTexture(e.texture);
      e.texture = 0;
    }
    if (!e.texture) {
      e.texture = r.CreateTexture(t->width, t->height, 4, t->rgba.data(), t->smooth);
      e.width = t->width;
      e.height = t->height;
      e.version = t->version;
    } else if (e.version != t->version) {
      // Versions are compared for inequality, so whichever way the number moves, the pixels are
      // uploaded again in full.
      r.UpdateTexture(e.texture, 0, 0, t->width, t->height, t->rgba.data());
      e.version = t->version;
    }
    return e.texture;
  }

 private:
  struct Entry {
    TextureId texture = 0;
    int width = 0, height = 0;
    uint64_t version = 0;
  };
  RenderSystem& rs_;
  std::unordered_map<ui::UITextureId, Entry> entries_;
};
}  // namespace

void AddPlatformSystems(Engine& engine) {
  RenderSystem& rs = RenderSystem::Of(engine);  // polls window events first in every frame
  const LaunchOptions& o = Launch();
  if (!o.screenshotFile.empty()) {
    rs.screenshotOnQuit = o.screenshotFile;
    rs.screenshotAtFrame = o.frames;
  }
  if (o.screenWidth > 0) {
    rs.SetHeadlessScreenSize(o.screenWidth, o.screenHeight);
    rs.windowOptions.width = o.screenWidth;
    rs.windowOptions.height = o.screenHeight;
  }
  InputMapper& input = InputMapper::Of(engine);
  rs.eventListeners.push_back([&input](const SDL_Event& e) { input.HandleEvent(e); });
  rs.eventListeners.push_back([&rs](const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F11) rs.SetFullscreen(!rs.IsFullscreen());
  });
  PhysicsWorld::Of(engine);
  AnimatorSystem::Of(engine);
  TweenSystem::Of(engine);  // before the UI, so that layout sees this frame's tweens
  ui::UISystem& ui = ui::UISystem::Of(engine);
  ui.screenSizeProvider = [&rs] { return rs.ScreenSize(); };
  if (o.safeArea) ui.safeInsets = Vec4((*o.safeArea)[0], (*o.safeArea)[1], (*o.safeArea)[2], (*o.safeArea)[3]);
  auto bridge = std::make_shared<UiTextureBridge>(rs);
  // The overlay's quads of the last draw list, made again when the list or a texture's place in the
  // renderer changes; otherwise each texture drawn is only brought up to date.
  struct Converted {
    uint64_t version = ~uint64_t(0);
    std::vector<OverlayQuad> quads;
    std::vector<std::pair<ui::UITextureId, TextureId>> textures;
  };
  auto converted = std::make_shared<Converted>();
  ui.drawListeners.push_back([&rs, bridge, converted](const ui::UIDrawList& list) {
    Converted& c = *converted;
    bool same = c.version == list.version;
    for (auto& [id, tex] : c.textures) same = bridge->Resolve(id) == tex && same;
    if (!same) {
      c.version = list.version;
      c.quads.clear();
      c.textures.clear();
      // Room grows by doubling (an exact reserve would allocate again for each quad more than ever).
      if (list.quads.size() > c.quads.capacity()) c.quads.reserve(std::max(list.quads.size(), c.quads.capacity() * 2));
      size_t last = 0;  // the texture of the quad before, which most quads share
      for (const ui::UIQuad& q : list.quads) {
        OverlayQuad o;
        o.position = q.position;
        o.size = q.size;
        o.uv = q.uv;
        o.color = q.color;
        if (last >= c.textures.size() || c.textures[last].first != q.texture) {
          last = 0;
          while (last < c.textures.size() && c.textures[last].first != q.texture) ++last;
          if (last == c.textures.size()) c.textures.emplace_back(q.texture, bridge->Resolve(q.texture));
        }
        o.texture = c.textures[last].second;
        o.rotation = q.rotation;
        o.clip = q.clip;
        o.clipRect = q.clipRect;
        c.quads.push_back(o);
      }
    }
    auto& overlay = rs.Overlay();
    if (size_t need = overlay.size() + c.quads.size(); need > overlay.capacity())
      overlay.reserve(std::max(need, overlay.capacity() * 2));
    overlay.insert(overlay.end(), c.quads.begin(), c.quads.end());
  });
  ScriptInput::clickHandler = [&ui](const std::string& name) { return ui.Click(name); };
  AudioSystem::Of(engine);
  ReplayRecorder::Of(engine);  // records once a play scene begins it
  ReplayPlayer::Of(engine);
  engine.AddReport(nullptr, [](nlohmann::json& r) {
    if (Camera* cam = Camera::Main()) {
      Vec3 p = cam->transform()->Position();
      r["camera"] = {{"position", {p.x, p.y, p.z}}, {"object", cam->gameObject()->Name()}};
    }
  });
}

}  // namespace ty
