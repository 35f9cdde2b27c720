// Real frames under a virtual X server: a small yard is drawn and its screenshot checked.
#include <gtest/gtest.h>

#include "child_process.h"
#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_system.h"
#include "test_util.h"

namespace ty {
namespace {
using test::RunInChild;
using test::VirtualDisplay;

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// Averages rows y0 up to but not including y1, counted from the top of the image. The range must
// hold at least one row, or n stays 0 and the division gives NaN.
Rgb AverageRows(const Image& img, int y0, int y1) {
  Rgb s;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      s.r += p[0];
      s.g += p[1];
      s.b += p[2];
      ++n;
    }
  // Brings byte sums to 0..1: red values 255 and 0 over two pixels give 255 / 510 = 0.5.
  s.r /= float(n) * 255.f;
  s.g /= float(n) * 255.f;
  s.b /= float(n) * 255.f;
  return s;
}

MeshRenderer* AddSolid(Scene* s, const char* name, const char* mesh, Vec3 pos, Vec3 scale, Color c) {
  GameObject* go = s->CreateObject(name);
  go->transform()->SetPosition(pos);
  go->transform()->SetLocalScale(scale);
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = mesh;
  r->material.color = c;
  return r;
}

// The test yard: ground, a few solids, a rope, a sun, a camera looking slightly down.
Light* BuildYard(Scene* scene) {
  auto* settings = scene->CreateObject("Settings")->AddComponent<RenderSettings>();
  settings->skyTopColor = Color(0.15f, 0.35f, 0.85f);
  settings->skyHorizonColor = Color(0.6f, 0.75f, 0.95f);
  settings->fog = false;
  GameObject* sun = scene->CreateObject("Sun");
  sun->transform()->SetLocalEulerAngles({50, -35, 0});
  Light* light = sun->AddComponent<Light>();
  light->shadowStrength = 0.9f;
  AddSolid(scene, "Ground", "Plane", {0, 0, 0}, {6, 1, 6}, Color(0.35f, 0.65f, 0.25f));
  // The boxes stand on y = 0 because their height is half their scale: the crate is 1.5 tall at
  // 0.75, the tower 3 tall at 1.5.
  AddSolid(scene, "Crate", "Box", {-2.5f, 0.75f, 4}, Vec3(1.5f), Color(0.85f, 0.3f, 0.2f));
  AddSolid(scene, "Tower", "Box", {2.5f, 1.5f, 6}, {1, 3, 1}, Color(0.9f, 0.8f, 0.3f));
  AddSolid(scene, "Ball", "Sphere", {0, 0.6f, 2}, Vec3(1.2f), Color(0.9f, 0.9f, 0.95f));
  AddSolid(scene, "Post", "Capsule", {-0.5f, 1, 8}, Vec3(1), Color(0.4f, 0.4f, 0.9f));
  auto* rope = scene->CreateObject("Rope")->AddComponent<LineRenderer>();
  // The ends rest on the crate's top (y 1.5) and the tower's top (y 3), with a sag to 1.2 between
  // them.
  rope->positions = {{-2.5f, 1.5f, 4}, {0, 1.2f, 5}, {2.5f, 3, 6}};
  rope->width = 0.08f;
  rope->color = Color(0.3f, 0.2f, 0.1f);
  MeshRenderer* glass = AddSolid(scene, "Pane", "Box", {1.8f, 1, 1}, {1.2f, 1.6f, 0.1f}, Color(0.5f, 0.8f, 1, 0.4f));
  glass->material.transparent = true;
  GameObject* smoke = scene->CreateObject("Smoke");
  // Kept inactive while the fields are set, so that the system wakes with them. With no steady
  // emission and a lifetime of 100, the puff is one burst of 60 that does not die out during the
  // test.
  smoke->SetActive(false);
  auto* ps = smoke->AddComponent<ParticleSystem>();
  ps->burstCount = 60;
  ps->emissionRate = 0;
  ps->lifetime = 100;
  ps->speed = 0.8f;
  ps->spreadAngle = 60;
  ps->size = 0.35f;
  ps->color = Color(0.95f, 0.95f, 0.95f, 0.8f);
  smoke->transform()->SetPosition({-2.5f, 1.6f, 4});
  smoke->transform()->SetLocalEulerAngles({-90, 0, 0});  // up
  smoke->SetActive(true);
  ps->Simulate(1.5f);  // a puff already spread out
  GameObject* camGo = scene->CreateObject("Camera");
  camGo->transform()->SetPosition({0, 3.5f, -6});
  camGo->transform()->SetLocalEulerAngles({12, 0, 0});  // slightly down
  camGo->AddComponent<Camera>();
  return light;
}

// One windowed engine showing the yard; shots are read back from PNG files.
struct YardWindow {
  Engine engine;
  RenderSystem* rs = nullptr;
  Light* light = nullptr;
  test::TempDir dir;
  // Must succeed before Shoot is used, since rs is null until then. The hook runs once the render
  // system exists but before any window does. False means no window or no GPU, and then the yard
  // is not built.
  bool Open(bool desktopGl, const std::function<void(RenderSystem&)>& beforeWindow = {}) {
    engine.headless = false;
    engine.SetScene(std::make_unique<Scene>("yard"));
    rs = &RenderSystem::Of(engine);
    if (beforeWindow) beforeWindow(*rs);
    WindowOptions opts;
    opts.width = 640;
    opts.height = 360;
    opts.highDpi = false;
    opts.desktopGl = desktopGl;
    if (!rs->OpenWindow(opts) || !rs->GetRenderer().HasGpu()) return false;
    rs->SetTargetFrameRate(-1);
    // Both effects start off so that the first shot is a plain frame to compare later ones with.
    rs->SetPostProcessing(false);
    rs->SetAntiAliasing(false);
    light = BuildYard(engine.ActiveScene());
    engine.Frame(1.0 / 60.0);
    return true;
  }
  // The request has to come before the frame, which is what writes the file. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value, so a failed load still
  // returns an image and callers check its size.
  Image Shoot(const std::string& name) {
    rs->RequestScreenshot(dir.File(name));
    engine.Frame(1.0 / 60.0);
    EXPECT_TRUE(rs->LastScreenshotOk());
    Image img;
    EXPECT_TRUE(LoadImageFile(dir.File(name), img));
    if (const char* keep = std::getenv("TY_KEEP_SCREENSHOTS"))  // for a look by eye
      std::filesystem::copy_file(dir.File(name), std::string(keep) + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    return img;
  }
};

void ExpectSkyAboveGround(const Image& img) {
  Rgb top = AverageRows(img, 0, 20);
  Rgb bottom = AverageRows(img, img.height - 20, img.height);
  EXPECT_GT(top.b, top.r + 0.15f) << "sky expected at the top";
  EXPECT_GT(top.b, top.g);
  EXPECT_GT(bottom.g, bottom.r + 0.1f) << "ground expected at the bottom";
  EXPECT_GT(bottom.g, bottom.b + 0.1f);
}

TEST(RenderWindow, DrawsALitYardWithSkyGroundAndShadows) {
  VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  // Set before the child starts so that it inherits the value; the final 0 keeps a value the
  // caller has already set.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  RunInChild([] {
    Log::ClearErrors();
    YardWindow w;
    // A texture made before the window exists (as the UI's may be) keeps its pixels and updates.
    TextureId early = 0;
    auto makeEarly = [&](RenderSystem& rs) {
      // Sixteen opaque red RGBA pixels, then a 2 x 4 blue block written at x = 2, so the right
      // half turns blue. The overlay tile below shows whether both steps survived the window's
      // opening.
      std::vector<uint8_t> red(4 * 4 * 4), blue(2 * 4 * 4);
      for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
      for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
      early = rs.GetRenderer().CreateTexture(4, 4, 4, red.data(), false);
      rs.GetRenderer().UpdateTexture(early, 2, 0, 2, 4, blue.data());
    };
    ASSERT_TRUE(w.Open(false, makeEarly)) << "no GL window on the virtual display";
    EXPECT_EQ(w.rs->GetWindow()->Api(), GlApi::Es3);
    Image lit = w.Shoot("yard.png");
    ASSERT_EQ(lit.width, 640);
    ASSERT_EQ(lit.height, 360);
    ExpectSkyAboveGround(lit);
    EXPECT_GT(w.rs->Stats().shadowDrawCalls, 0);
    EXPECT_EQ(w.rs->Stats().lines, 1);

    // Shadows darken part of the ground: the same frame without them differs there.
    w.light->shadows = false;
    Image flat = w.Shoot("flat.png");
    // Counts pixels in the lower half whose green, the ground's strongest channel, is more than 25
    // levels lower with shadows on. The limit of 400 is about 0.35% of the 640 x 180 pixels looked
    // at.
    int darker = 0;
    for (int y = lit.height / 2; y < lit.height; ++y)
      for (int x = 0; x < lit.width; ++x)
        if (int(flat.Pixel(x, y)[1]) - int(lit.Pixel(x, y)[1]) > 25) ++darker;
    EXPECT_GT(darker, 400) << "no visible shadow";

    // With post-processing, FXAA and a scaled scene target the frame still comes out whole.
    w.light->shadows = true;
    w.rs->SetPostProcessing(true);
    w.rs->SetAntiAliasing(true);
    w.rs->SetQualityLevel(1);
    OverlayQuad badge;
    badge.position = {10, 10};
    badge.size = {50, 30};
    badge.color = Color(1, 0, 1, 1);
    // The overlay list is emptied after each frame, so the quads must be queued just before the
    // shot that shows them.
    w.rs->Overlay().push_back(badge);
    OverlayQuad tile;
    tile.position = {100, 10};
    tile.size = {40, 20};
    tile.texture = early;
    w.rs->Overlay().push_back(tile);
    std::vector<uint8_t> alpha(8 * 8, 255);  // a glyph atlas: alpha only, tinted by the quad colour
    OverlayQuad glyph = tile;
    glyph.position = {160, 10};
    glyph.texture = w.rs->GetRenderer().CreateTexture(8, 8, 1, alpha.data());
    glyph.color = Color(0, 1, 0, 1);
    glyph.clip = true;
    // The copied tile size makes the glyph span x 160 to 200, and the clip ends at 180; the
    // samples at 165 and 195 below fall on either side.
    glyph.clipRect = {160, 10, 20, 20};  // only the left half shows
    w.rs->Overlay().push_back(glyph);
    Image post = w.Shoot("post.png");
    // Grading shifts colours a little, not wholesale: compare with the plain frame.
    Rgb ptop = AverageRows(post, 60, 80), top2 = AverageRows(lit, 60, 80);
    // These bands avoid the overlay, whose lowest quad ends at y 40 and would otherwise skew the
    // averages.
    Rgb pbottom = AverageRows(post, post.height - 40, post.height - 20);
    Rgb bottom2 = AverageRows(lit, lit.height - 40, lit.height - 20);
    for (auto [a, b] : {std::pair{ptop, top2}, std::pair{pbottom, bottom2}}) {
      EXPECT_NEAR(a.r, b.r, 0.12f);
      EXPECT_NEAR(a.g, b.g, 0.12f);
      EXPECT_NEAR(a.b, b.b, 0.12f);
    }
    const uint8_t* px = post.Pixel(30, 25);  // the UI quad is drawn over everything
    EXPECT_GT(px[0], 230);
    EXPECT_LT(px[1], 25);
    EXPECT_GT(px[2], 230);
    auto rgbAt = [&](int x, int y) {
      const uint8_t* p = post.Pixel(x, y);
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Four texels over 40 pixels make each 10 wide, so x 105 and 135 are the centres of the outer
    // ones, away from the red and blue seam at 120. Exact values also show that grading leaves the
    // overlay alone.
    EXPECT_EQ(rgbAt(105, 20), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgbAt(135, 20), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgbAt(165, 20), (std::array<int, 3>{0, 255, 0}));
    EXPECT_NE(rgbAt(195, 20), (std::array<int, 3>{0, 255, 0}));  // clipped away
    // 0.8 of 640 x 360 each way: only the scene target shrinks, while the overlay samples above
    // use full window coordinates.
    EXPECT_EQ(w.rs->GetRenderer().SceneSize(), glm::ivec2(512, 288));

    // The window's events reach the listeners, and closing it asks the game to quit.
    int quits = 0;
    // Adds 1 for a quit event and 0 for others, so unrelated window events do not upset the count.
    w.rs->eventListeners.push_back([&](const SDL_Event& e) { quits += e.type == SDL_QUIT; });
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Pushing only queues the event; the next frame handles it.
    EXPECT_FALSE(w.engine.quitRequested);
    w.engine.Frame(1.0 / 60.0);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(w.engine.quitRequested);
    for (const auto& e : Log::Errors()) ADD_FAILURE() << e;
  });
}

TEST(RenderWindow, DesktopGlDrawsTheSameYard) {
  VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  RunInChild([] {
    Log::ClearErrors();
    // Declared outside the blocks so the pixels outlive their windows. Each block destroys its
    // engine and window before the next one opens.
    Image es, core;
    {
      YardWindow w;
      ASSERT_TRUE(w.Open(false));
      es = w.Shoot("yard-es.png");
    }
    {
      YardWindow w;
      ASSERT_TRUE(w.Open(true));
      EXPECT_EQ(w.rs->GetWindow()->Api(), GlApi::Core33);
      core = w.Shoot("yard-core.png");
    }
    ExpectSkyAboveGround(core);
    // Must stop on a mismatch, because the loop indexes both images by the size of the first.
    ASSERT_EQ(es.rgba.size(), core.rgba.size());
    int differ = 0;
    // Counts colour bytes, not pixels: a 640 x 360 shot has 921600, so fewer than 9216 may differ
    // by more than 8 levels.
    for (size_t i = 0; i < es.rgba.size(); ++i) differ += std::abs(int(es.rgba[i]) - int(core.rgba[i])) > 8;
    EXPECT_LT(differ, int(es.rgba.size() / 100));  // the same shaders under either version line
    for (const auto& e : Log::Errors()) ADD_FAILURE() << e;
  });
}

}  // namespace
}  // namespace ty
