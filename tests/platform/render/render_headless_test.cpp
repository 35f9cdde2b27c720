// Headless behaviour of the render system: what it puts in the draw list, without a GPU.
//
// Index of this file (sections are marked "// ---- name ----"):
//   particles       playing, stopping and scaled time
//   the draw list   enabling, materials, cameras, culling, batching, order, quality and passes
//   faults          bad meshes and textures, no window, a headless screenshot
//   content         components read from level content; screen maths and primitive meshes
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_system.h"
#include "platform/scene/content.h"
#include "test_util.h"

namespace ty {
namespace {

// A headless scene with the engine's render system at hand. Tests add cameras and renderers, run
// frames, then read back what the last frame held.
struct RenderFixture : test::EngineFixture {
  RenderSystem* rs = nullptr;
  void SetUp() override {
    // The base set-up goes first, since the render system is looked up from the engine it
    // prepares.
    EngineFixture::SetUp();
    rs = &RenderSystem::Of(engine);
  }
  Camera* AddCamera(Vec3 pos, float depth = 0, float farClip = 1000, Vec3 euler = Vec3(0)) {
    GameObject* go = scene->CreateObject("Camera");
    go->transform()->SetPosition(pos);
    go->transform()->SetLocalEulerAngles(euler);
    auto* c = go->AddComponent<Camera>();
    c->depth = depth;
    c->farClipPlane = farClip;
    return c;
  }
  MeshRenderer* AddMesh(Vec3 pos, std::string mesh = "Box", Material m = {}) {
    GameObject* go = scene->CreateObject(mesh);
    go->transform()->SetPosition(pos);
    auto* r = go->AddComponent<MeshRenderer>();
    // The object's name was taken from `mesh` above, so the string can be moved from here.
    r->mesh = std::move(mesh);
    r->material = m;
    return r;
  }
  // Renderers drawn in the camera pass of the last frame.
  std::vector<const MeshRenderer*> Drawn() const {
    std::vector<const MeshRenderer*> out;
    const auto& items = rs->LastFrame().items;
    // items and LastItemSources run in parallel: entry i of the second is the renderer that
    // produced entry i of the first. Items that are not in view are skipped.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].inView) out.push_back(rs->LastItemSources()[i]);
    return out;
  }
  bool IsDrawn(const MeshRenderer* r) const {
    auto d = Drawn();
    return std::find(d.begin(), d.end(), r) != d.end();
  }
};

ParticleSystem* AddParticles(Scene* scene, Vec3 pos, float rate, int burst, float lifetime, bool loop = true,
                             float duration = 5) {
  GameObject* go = scene->CreateObject("Sparks");
  go->SetActive(false);  // set the fields before it wakes
  auto* ps = go->AddComponent<ParticleSystem>();
  // Waking must not start the system, so that a test picks the moment by calling Play.
  ps->playOnAwake = false;
  ps->emissionRate = rate;
  ps->burstCount = burst;
  ps->lifetime = lifetime;
  ps->loop = loop;
  ps->duration = duration;
  go->transform()->SetPosition(pos);
  go->SetActive(true);
  return ps;
}

// ---- particles ----

TEST_F(RenderFixture, ParticleSystemPlaysStopsAndDiesOut) {
  AddCamera({0, 0, -10});
  ParticleSystem* ps = AddParticles(scene, {0, 0, 0}, 100, 5, 0.5f);
  // Without Play nothing is emitted, however many frames pass.
  Frames(3);
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_EQ(ps->ParticleCount(), 0);

  ps->Play();
  EXPECT_TRUE(ps->IsPlaying());
  EXPECT_EQ(ps->ParticleCount(), 5);  // the burst comes at once
  RunFor(0.2);
  // The burst of 5 and 0.2 s at 100 per second make about 25, and none has reached its 0.5 s
  // lifetime; 15 leaves room for frame rounding.
  EXPECT_GT(ps->ParticleCount(), 15);
  EXPECT_FALSE(rs->LastFrame().particles.empty());
  EXPECT_EQ(rs->Stats().particles, int(rs->LastFrame().particles.size()));

  ps->Stop();
  EXPECT_FALSE(ps->IsPlaying());
  int inFlight = ps->ParticleCount();
  EXPECT_GT(inFlight, 0);  // stopping does not clear what is in flight
  Frames(1);
  // With emission stopped the count can stay or fall, but not grow.
  EXPECT_LE(ps->ParticleCount(), inFlight);
  // Longer than the 0.5 s lifetime, so even the particle emitted last has expired.
  RunFor(0.6);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
  EXPECT_TRUE(rs->LastFrame().particles.empty());
}

TEST_F(RenderFixture, ParticlesFollowScaledTimeAndDuration) {
  // One cycle of 0.5 s at 50 per second. The 10 s lifetime outlasts the test, so the count changes
  // through emission alone. No camera is added: the simulation runs without one.
  ParticleSystem* ps = AddParticles(scene, {0, 0, 0}, 50, 0, 10, /*loop=*/false, /*duration=*/0.5f);
  ps->gravity = 1;
  ps->Play();
  RunFor(0.1);
  int n = ps->ParticleCount();
  ASSERT_GT(n, 0);
  Vec3 p = ps->Particles()[0].position;

  engine.clock.timeScale = 0;  // a paused game freezes its particles
  // Had the system used unscaled time, these 0.5 s would have ended its cycle and IsPlaying below
  // would be false.
  RunFor(0.5);
  EXPECT_EQ(ps->ParticleCount(), n);
  EXPECT_EQ(ps->Particles()[0].position, p);
  EXPECT_TRUE(ps->IsPlaying());

  engine.clock.timeScale = 1;
  // Together with the first 0.1 s this makes about 0.7 s of scaled time, past the 0.5 s duration.
  RunFor(0.6);
  EXPECT_FALSE(ps->IsPlaying());  // the one cycle is over...
  EXPECT_TRUE(ps->IsAlive());     // ...but its particles still fly
  int total = ps->ParticleCount();
  EXPECT_NEAR(total, 25, 2);                      // 0.5 s at 50 per second
  EXPECT_LT(ps->Particles()[0].position.y, p.y);  // gravity pulls them down
  RunFor(0.5);
  EXPECT_EQ(ps->ParticleCount(), total);  // no more emission
}

// ---- the draw list ----

TEST_F(RenderFixture, EnableDisableAndMaterialSwapReachTheDrawList) {
  AddCamera({0, 0, -10});
  MeshRenderer* a = AddMesh({-1, 0, 0});
  MeshRenderer* b = AddMesh({1, 0, 0});
  Frames(1);
  EXPECT_TRUE(IsDrawn(a));
  EXPECT_TRUE(IsDrawn(b));

  // The test covers two ways to leave the list: a is switched off as a component, b through its
  // whole object.
  a->SetEnabled(false);
  Frames(1);
  EXPECT_FALSE(IsDrawn(a));
  EXPECT_TRUE(IsDrawn(b));
  b->gameObject()->SetActive(false);
  Frames(1);
  EXPECT_TRUE(Drawn().empty());
  a->SetEnabled(true);
  b->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(Drawn().size(), 2u);

  // The fields are colour, texture, lit and transparent, so this material is unlit and
  // transparent.
  Material red{Color(1, 0, 0, 1), "", false, true};
  b->SetMaterial(red);
  Frames(1);
  const auto& items = rs->LastFrame().items;
  // The position of b among the sources is also its index in items, which is how its item is
  // found.
  auto it = std::find(rs->LastItemSources().begin(), rs->LastItemSources().end(), b);
  ASSERT_NE(it, rs->LastItemSources().end());
  const RenderItem& item = items[size_t(it - rs->LastItemSources().begin())];
  EXPECT_EQ(item.material.color, Color(1, 0, 0, 1));
  EXPECT_FALSE(item.material.lit);
  EXPECT_TRUE(item.material.transparent);
  // a keeps its opaque material, so b's batch is the one transparent batch.
  int transparentBatches = 0;
  for (auto& batch : rs->GetRenderer().Batches()) transparentBatches += batch.transparent ? 1 : 0;
  EXPECT_EQ(transparentBatches, 1);

  Destroy(a->gameObject());  // gone at the end of this frame
  // a still exists while the first frame runs; the second is the first one built without it.
  Frames(2);
  EXPECT_EQ(Drawn().size(), 1u);
  EXPECT_TRUE(IsDrawn(b));
}

TEST_F(RenderFixture, TheEnabledCameraWithHighestDepthDraws) {
  Camera* low = AddCamera({0, 0, -1}, 0);
  Camera* high = AddCamera({0, 0, -2}, 5);
  Camera* top = AddCamera({0, 0, -3}, 10);
  // top has the highest depth, so the choice of high below shows that disabled cameras are passed
  // over.
  top->SetEnabled(false);
  Frames(1);
  EXPECT_EQ(rs->LastCamera(), high);
  EXPECT_EQ(Camera::Main(), high);
  // -2 is the z of high, which shows that the frame was built from that camera.
  EXPECT_FLOAT_EQ(rs->LastFrame().camera.position.z, -2);

  high->gameObject()->SetActive(false);
  Frames(1);
  EXPECT_EQ(rs->LastCamera(), low);
  top->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(rs->LastCamera(), top);

  // On equal depth the one enabled last wins.
  top->SetEnabled(false);
  low->depth = 3;
  high->depth = 3;
  // low has been enabled since the start and high comes back now, so high is the later of the two
  // at depth 3.
  high->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(rs->LastCamera(), high);

  for (Camera* c : {low, high, top}) c->SetEnabled(false);
  // A mesh is present, so the zero items below come from the lack of a camera and not from an
  // empty scene.
  AddMesh({0, 0, 5});
  Frames(1);
  EXPECT_EQ(rs->LastCamera(), nullptr);
  EXPECT_FALSE(rs->LastFrame().hasCamera);
  EXPECT_EQ(rs->Stats().items, 0);
}

TEST_F(RenderFixture, FarClipCullsAndFollowsMovedObjects) {
  Camera* cam = AddCamera({0, 0, 0}, 0, 50);
  MeshRenderer* near = AddMesh({0, 0, 10});
  // The unit box spans z 48.5 to 49.5, just inside the far clip at 50.
  MeshRenderer* edge = AddMesh({0, 0, 49});
  MeshRenderer* beyond = AddMesh({0, 0, 60});
  MeshRenderer* far = AddMesh({0, 0, 200});
  MeshRenderer* behind = AddMesh({0, 0, -10});
  // At z = 10 a 60 degree view reaches about 10 * tan(30°) = 5.8 from its axis, or about 10 across
  // on a 16:9 screen; x = 40 is far beyond.
  MeshRenderer* aside = AddMesh({40, 0, 10});  // outside the 60 degree view
  Frames(1);
  EXPECT_TRUE(IsDrawn(near));
  EXPECT_TRUE(IsDrawn(edge));
  EXPECT_FALSE(IsDrawn(beyond));
  EXPECT_FALSE(IsDrawn(far));
  EXPECT_FALSE(IsDrawn(behind));
  EXPECT_FALSE(IsDrawn(aside));
  // near and edge are kept; beyond, far, behind and aside make up the four culled.
  EXPECT_EQ(rs->Stats().items, 2);
  EXPECT_EQ(rs->Stats().culled, 4);

  cam->farClipPlane = 300;
  Frames(1);
  EXPECT_TRUE(IsDrawn(beyond));
  EXPECT_TRUE(IsDrawn(far));

  // Cached bounds must follow a move, including one through a parent.
  cam->farClipPlane = 50;
  far->transform()->SetPosition({0, 0, 20});
  GameObject* holder = scene->CreateObject("holder");
  near->transform()->SetParent(holder->transform());
  // near's own local position is not touched here, yet its world z becomes 500 + 10 = 510. Bounds
  // refreshed only on a renderer's own move would still show it.
  holder->transform()->SetPosition({0, 0, 500});
  Frames(1);
  EXPECT_TRUE(IsDrawn(far));
  EXPECT_FALSE(IsDrawn(near));
}

TEST_F(RenderFixture, BatchingGroupsSameMeshAndMaterial) {
  AddCamera({0, 20, -60}, 0, 1000, {15, 0, 0});
  scene->CreateObject("Sun")->AddComponent<Light>()->transform()->SetLocalEulerAngles({50, 30, 0});
  Material plain{Color(0.8f, 0.8f, 0.8f, 1), "", true, false};
  Material tinted{Color(0.2f, 0.4f, 1, 1), "", true, false};  // colour alone does not split a batch
  Material flat{Color(1, 1, 1, 1), "", false, false};
  struct Group {
    const char* mesh;
    Material mat;
    int count;
  };
  // The two lit Box groups differ in colour alone and share a batch of 40 + 25 = 65. The unlit
  // boxes and the spheres get one each, which makes three.
  std::vector<Group> groups = {{"Box", plain, 40}, {"Box", tinted, 25}, {"Sphere", plain, 30}, {"Box", flat, 20}};
  int k = 0;
  // k runs on across the groups and lays the objects out in rows of 20, two units apart: x goes
  // from -20 to 18, and the 115 objects fill six rows.
  for (auto& g : groups)
    for (int i = 0; i < g.count; ++i, ++k) AddMesh({float(k % 20) * 2 - 20, 0, float(k / 20) * 2}, g.mesh, g.mat);
  Frames(1);

  const auto& batches = rs->GetRenderer().Batches();
  ASSERT_EQ(batches.size(), 3u);
  auto countOf = [&](PrimitiveMesh m, bool lit) {
    for (auto& b : batches)
      if (b.mesh == MeshId(m) && b.lit == lit) return b.count;
    // -1 cannot equal an expected count, so a batch that is absent fails the comparison.
    return -1;
  };
  EXPECT_EQ(countOf(PrimitiveMesh::Box, true), 65);
  EXPECT_EQ(countOf(PrimitiveMesh::Sphere, true), 30);
  EXPECT_EQ(countOf(PrimitiveMesh::Box, false), 20);
  const auto& st = rs->Stats();
  EXPECT_EQ(st.items, 115);
  EXPECT_EQ(st.batches, 3);
  EXPECT_LT(st.drawCalls, 20);
  int boxTris = rs->GetRenderer().Mesh(MeshId(PrimitiveMesh::Box))->TriangleCount();
  int sphereTris = rs->GetRenderer().Mesh(MeshId(PrimitiveMesh::Sphere))->TriangleCount();
  // 85 is all the boxes of the three groups, 40 + 25 + 20.
  EXPECT_EQ(st.triangles, 85 * boxTris + 30 * sphereTris);
  // Shadow casters batch by mesh alone.
  EXPECT_EQ(rs->GetRenderer().ShadowBatches().size(), 2u);
}

TEST_F(RenderFixture, TransparentItemsDrawFarToNear) {
  AddCamera({0, 0, 0});
  Material glass{Color(1, 1, 1, 0.5f), "", true, true};
  AddMesh({0, 0, 5}, "Box", glass);
  AddMesh({0, 0, 30}, "Box", glass);
  AddMesh({0, 0, 15}, "Sphere", glass);
  Frames(1);
  const auto& batches = rs->GetRenderer().Batches();
  // The items were added at z 5, 30 and 15 and are drawn at 30, 15 and 5, which gives Box, Sphere,
  // Box.
  ASSERT_EQ(batches.size(), 3u);  // a sphere between two boxes keeps them apart
  EXPECT_EQ(batches[0].mesh, MeshId(PrimitiveMesh::Box));
  EXPECT_EQ(batches[1].mesh, MeshId(PrimitiveMesh::Sphere));
  EXPECT_TRUE(batches[0].transparent && batches[2].transparent);
}

TEST_F(RenderFixture, QualityLevelsAndParticleBudget) {
  EXPECT_EQ(RenderSystem::QualityNames(), (std::vector<std::string>{"Low", "Medium", "High", "Ultra"}));
  // Levels outside the four names are clamped: 99 becomes 3 and -4 becomes 0. The test then goes
  // on at level 0.
  rs->SetQualityLevel(99);
  EXPECT_EQ(rs->QualityLevel(), 3);
  rs->SetQualityLevel(-4);
  EXPECT_EQ(rs->QualityLevel(), 0);

  AddCamera({0, 0, -10});
  scene->CreateObject("Sun")->AddComponent<Light>();
  AddMesh({0, 0, 0});
  ParticleSystem* ps = AddParticles(scene, {0, 0, 0}, 0, 900, 5);
  // The system's own limit is set above the burst of 900, so that the quality level's budget is
  // what cuts the number.
  ps->maxParticles = 2000;
  // Without speed the particles stay at the origin, in front of the camera.
  ps->speed = 0;
  ps->Play();
  Frames(1);
  EXPECT_EQ(rs->Stats().shadowDrawCalls, 0);  // Low has no shadows
  EXPECT_EQ(int(rs->LastFrame().particles.size()), QualityLevels()[0].particleBudget);
  // The budget trimmed what the frame drew, not what the system holds, so at this level all 900
  // come through.
  rs->SetQualityLevel(2);
  Frames(1);
  EXPECT_EQ(rs->Stats().shadowDrawCalls, 1);
  EXPECT_EQ(int(rs->LastFrame().particles.size()), 900);
}

// What the settings screen changes: the quality level's shadow map, effects and detail distance, the
// camera's own post-processing and anti-aliasing switches (which can only turn the renderer's off)
// and its reach.
TEST_F(RenderFixture, CameraSwitchesAndQualityChangeThePassesDrawn) {
  Camera* cam = AddCamera({0, 0, -10});
  scene->CreateObject("Sun")->AddComponent<Light>();
  AddMesh({0, 0, 0});
  MeshRenderer* far = AddMesh({0, 0, 950});
  far->transform()->SetLocalScale(Vec3(4));  // big enough to be seen at any distance
  // 200 units from the camera and just one unit in size, small enough for the lower levels to
  // drop.
  MeshRenderer* small = AddMesh({0, 0, 190});
  struct Case {
    int quality;
    bool cameraData, post, aa;
    int shadowMap;
    bool expectPost, expectAa;
  };
  // A pass is expected when the quality level offers it and the camera's data, if there is any,
  // asks for it; the renderer's own switches stay on throughout the table.
  const Case cases[] = {
      {1, false, true, true, 1024, true, true},  // no per-camera data: the renderer's switches
      {2, true, false, true, 2048, false, true},
      {3, true, true, false, 4096, true, false},
      {0, true, false, false, 0, false, false},
      {0, true, true, true, 0, false, true},  // Low draws no effects whatever the camera says
  };
  CameraData* data = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    // The data is added at the second row and stays on the camera from then on, so the row without
    // it has to come first.
    if (c.cameraData && !data) data = cam->gameObject()->AddComponent<CameraData>();
    if (data) {
      data->renderPostProcessing = c.post;
      data->antialiasing = c.aa ? AntialiasingMode::FastApproximate : AntialiasingMode::None;
    }
    rs->SetQualityLevel(c.quality);
    Frames(1);
    EXPECT_EQ(rs->Stats().shadowMapSize, c.shadowMap);
    EXPECT_EQ(rs->Stats().postProcessing, c.expectPost);
    EXPECT_EQ(rs->Stats().antiAliasing, c.expectAa);
  }
  // Small objects far off are left out at the lower levels.
  EXPECT_FALSE(IsDrawn(small));
  // The loop ended at level 0, where small was left out; the highest level brings it back.
  rs->SetQualityLevel(3);
  Frames(1);
  EXPECT_TRUE(IsDrawn(small));

  // The camera's switch never turns on what the renderer has off.
  data->renderPostProcessing = true;
  // The camera still asks for the effect at level 3, so the renderer's switch alone turns it off.
  rs->SetPostProcessing(false);
  Frames(1);
  EXPECT_FALSE(rs->Stats().postProcessing);

  // The draw distance: beyond the far clip nothing is drawn.
  EXPECT_TRUE(IsDrawn(far));
  // far is 960 units from the camera, and at scale 4 its nearest face is still 958 away, beyond
  // 880.
  cam->farClipPlane = 880;
  Frames(1);
  EXPECT_FALSE(IsDrawn(far));
  nlohmann::json report;
  rs->Report(report);
  EXPECT_EQ(report["render"]["farClip"], 880);
  EXPECT_EQ(report["render"]["postProcessing"], false);
}

TEST_F(RenderFixture, OverlayIsDrawnInRunsAndEmptiedAfterTheFrame) {
  auto quad = [](float x, TextureId tex, bool clip) {
    OverlayQuad q;
    q.position = {x, 10};
    q.size = {20, 20};
    q.texture = tex;
    q.clip = clip;
    q.clipRect = {0, 0, 100, 100};
    return q;
  };
  // A reference to the system's own list: the frame empties it, and the test can fill it again
  // through the same name.
  auto& ov = rs->Overlay();
  // The clip flags run off, off, on, on, off, so neighbours with equal state form three runs.
  ov = {quad(0, 0, false), quad(30, 0, false), quad(60, 0, true), quad(90, 0, true), quad(120, 0, false)};
  Frames(1);
  EXPECT_EQ(rs->Stats().overlayQuads, 5);
  EXPECT_EQ(rs->LastFrame().overlay.size(), 5u);
  EXPECT_TRUE(rs->Overlay().empty());
  // No camera: just the copy to the window plus three overlay runs (plain, clipped, plain).
  rs->SetPostProcessing(false);
  rs->SetAntiAliasing(false);
  ov = {quad(0, 0, false), quad(30, 0, false), quad(60, 0, true), quad(90, 0, true), quad(120, 0, false)};
  Frames(1);
  EXPECT_EQ(rs->Stats().drawCalls, 1 + 3);
  // Nothing was added since the last frame, so quads left over from it would show up in the count.
  Frames(1);
  EXPECT_EQ(rs->Stats().overlayQuads, 0);
}

// ---- faults ----

TEST_F(RenderFixture, BadMeshesAndTexturesAreReportedNotFatal) {
  AddCamera({0, 0, -10});
  MeshRenderer* odd = AddMesh({0, 0, 0}, "Teapot");
  Material missing{Color(1, 1, 1, 1), "textures/no-such-file.png", true, false};
  MeshRenderer* plain = AddMesh({1, 0, 0}, "Box", missing);
  Log::ClearErrors();
  Frames(2);
  EXPECT_FALSE(IsDrawn(odd));
  ASSERT_TRUE(IsDrawn(plain));
  EXPECT_EQ(rs->LastFrame().items[0].material.texture, 0u);  // drawn plain
  EXPECT_EQ(Log::Errors().size(), 2u);                       // once each, not every frame

  // A real file of the content folder loads; one outside it does not.
  test::TempDir dir;
  const std::string savedRoot = ContentRoot();
  SetContentRoot(dir.File("content"));
  Image img;
  img.width = img.height = 2;
  img.rgba.assign(16, 200);
  std::filesystem::create_directories(dir.File("content"));
  ASSERT_TRUE(WritePng(dir.File("content/t.png"), img));
  ASSERT_TRUE(WritePng(dir.File("outside.png"), img));
  plain->material.texture = dir.File("outside.png");
  Frames(1);
  EXPECT_EQ(rs->LastFrame().items[0].material.texture, 0u);
  plain->material.texture = "t.png";
  Frames(1);
  SetContentRoot(savedRoot);
  TextureId id = rs->LastFrame().items[0].material.texture;
  EXPECT_NE(id, 0u);
  EXPECT_EQ(rs->GetRenderer().TextureSize(id), glm::ivec2(2, 2));
  Log::ClearErrors();
  odd->mesh = "Sphere";  // fixing the name brings it back
  Frames(1);
  EXPECT_TRUE(IsDrawn(odd));
}

TEST_F(RenderFixture, HeadlessScreenshotFailsCleanly) {
  test::TempDir dir;
  rs->RequestScreenshot(dir.File("shot.png"));
  // The frame takes up the request, finds no GPU to read from, and marks it as failed without
  // leaving a file.
  Frames(1);
  EXPECT_FALSE(rs->LastScreenshotOk());
  EXPECT_FALSE(std::filesystem::exists(dir.File("shot.png")));
}

TEST_F(RenderFixture, NoWindowToBeHadLeavesAWorkingHeadlessRenderer) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);  // a video driver without GL
  // From here on a frame tries to open a window, which the dummy driver cannot provide with GL.
  engine.headless = false;
  AddCamera({0, 0, -10});
  AddMesh({0, 0, 0});
  Log::ClearErrors();
  Frames(3);
  // The environment belongs to the whole process, so the variable is removed before later tests
  // can inherit it.
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(rs->GetWindow(), nullptr);
  EXPECT_FALSE(rs->GetRenderer().HasGpu());
  EXPECT_EQ(Log::Errors().size(), 1u);  // said once, not every frame
  // The draw list is still built, even though no window came up.
  EXPECT_EQ(rs->Stats().items, 1);
  EXPECT_EQ(rs->ScreenSize(), Vec2(1280, 720));
}

// ---- content ----

TEST_F(RenderFixture, ComponentsReadTheirFieldsFromLevelContent) {
  GameObject* go = scene->CreateObject("Loaded");
  auto* r = go->AddComponent<MeshRenderer>();
  LoadContext ctx;
  json fields = json::parse(R"({"mesh": "Capsule", "castShadows": false,
      "material": {"color": [1, 0, 0], "texture": "textures/icons/jetpack.png", "lit": false, "transparent": true}})");
  ReadFields(r, r->Type(), fields, ctx);
  EXPECT_TRUE(ctx.errors.empty());
  EXPECT_EQ(r->mesh, "Capsule");
  EXPECT_FALSE(r->castShadows);
  EXPECT_EQ(r->material, (Material{Color(1, 0, 0, 1), "textures/icons/jetpack.png", false, true}));

  auto* ps = go->AddComponent<ParticleSystem>();
  ReadFields(ps, ps->Type(), json::parse(R"({"emissionRate": 3, "loop": false, "burstCount": 7})"), ctx);
  EXPECT_TRUE(ctx.errors.empty());
  EXPECT_EQ(ps->burstCount, 7);
  EXPECT_FALSE(ps->loop);
  EXPECT_TRUE(InvokeByName(ps, "Stop"));
  EXPECT_FALSE(ps->IsPlaying());
}

TEST(RenderMath, ScreenPointsAndRaysAgree) {
  Engine engine;
  engine.SetScene(std::make_unique<Scene>("s"));
  GameObject* go = engine.ActiveScene()->CreateObject("cam");
  go->transform()->SetPosition({1, 2, 3});
  go->transform()->SetLocalEulerAngles({20, 30, 0});
  auto* cam = go->AddComponent<Camera>();
  Vec2 screen(800, 600);
  Vec3 world(4, 0, 12);
  Vec3 sp = cam->WorldToScreenPoint(world, screen);
  Ray ray = cam->ScreenPointToRay(Vec2(sp), screen);
  // Walks along the ray as far as `world` is from its origin. The point lands on `world` if the
  // ray has unit direction and passes through it, so both conversions must agree.
  Vec3 hit = ray.GetPoint(Distance(world, ray.origin));
  EXPECT_LT(Distance(hit, world), 1e-3f);
  // The middle of the screen looks straight along the camera's forward; screen Y grows downwards.
  Vec3 ahead = cam->WorldToScreenPoint(go->transform()->Position() + go->transform()->Forward() * 10.f, screen);
  // Half of 800 x 600 is (400, 300), and z is the distance in front of the camera, the 10 units
  // walked along its forward.
  EXPECT_NEAR(ahead.x, 400, 1e-2);
  EXPECT_NEAR(ahead.y, 300, 1e-2);
  EXPECT_NEAR(ahead.z, 10, 1e-3);
  Vec3 above = cam->WorldToScreenPoint(
      go->transform()->Position() + go->transform()->Forward() * 10.f + go->transform()->Up(), screen);
  EXPECT_LT(above.y, 300);
}

TEST(RenderMeshes, PrimitivesAreClosedOutwardAndBounded) {
  // Plane is not in this list, as a flat sheet encloses no volume.
  for (auto p : {PrimitiveMesh::Box, PrimitiveMesh::Sphere, PrimitiveMesh::Capsule, PrimitiveMesh::Cylinder}) {
    MeshData m = MakePrimitive(p);
    SCOPED_TRACE(PrimitiveName(p));
    ASSERT_GT(m.TriangleCount(), 0);
    // Every face is wound as a front face seen from outside: the signed volume comes out positive
    // under the game's left-handed winding (cross products point inwards).
    double volume = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
           c = m.vertices[m.indices[t + 2]].position;
      // Each triangle forms a tetrahedron with the origin, of signed volume dot(a, cross(b, c)) /
      // 6. Over a closed mesh the parts outside cancel and the enclosed volume remains.
      volume -= glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    for (auto& v : m.vertices) EXPECT_LE(Distance(v.position, m.boundsCenter), m.boundsRadius + 1e-4f);
    // Radius 0.5 throughout: the sphere has about 0.524, the capsule a middle part of length 1
    // plus that sphere, about 1.309, and the cylinder a length of 2, about 1.571.
    double expected = p == PrimitiveMesh::Box       ? 1.0
                      : p == PrimitiveMesh::Sphere  ? 4.0 / 3.0 * 3.14159 * 0.125
                      : p == PrimitiveMesh::Capsule ? 3.14159 * 0.25 * 1.0 + 4.0 / 3.0 * 3.14159 * 0.125
                                                    : 3.14159 * 0.25 * 2.0;
    // Flat triangles cut inside a curved surface, so the round meshes come out slightly small; 3 %
    // allows for that.
    EXPECT_NEAR(volume, expected, expected * 0.03);
  }
  // Names are matched with their case, and an unknown one gives None.
  EXPECT_EQ(ParsePrimitive("Plane"), PrimitiveMesh::Plane);
  EXPECT_EQ(ParsePrimitive("plane"), PrimitiveMesh::None);
}

}  // namespace
}  // namespace ty
