// Frame submission cost of a static yard: 2,000 objects of a few meshes and materials.
// Headless it measures the CPU side (gathering, culling, batching); with a display it draws for real.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/render_system.h"

namespace {

// Measures RenderSystem::Render alone on a scene that is built once and then left unchanged; the
// loop runs no engine frames. The window, if there is one, is opened before the scene is filled,
// and the headless flag settled there also picks the final label. CPU time is summed over the
// loop, while the other counters are read once after it.
void BM_RenderStaticScene(benchmark::State& state) {
  ty::Log::SetQuiet(true);
  ty::Engine engine;
  const char* display = std::getenv("DISPLAY");
  // An unset DISPLAY and an empty one both mean headless.
  engine.headless = !(display && *display);
  engine.SetScene(std::make_unique<ty::Scene>("bench"));
  ty::Scene* scene = engine.ActiveScene();
  ty::RenderSystem& rs = ty::RenderSystem::Of(engine);
  if (!engine.headless) {
    ty::WindowOptions o;
    o.width = 1280;
    o.height = 720;
    // Without a window the run carries on headless, and the label reports that.
    if (!rs.OpenWindow(o)) engine.headless = true;
  }
  rs.SetTargetFrameRate(-1);

  ty::GameObject* sun = scene->CreateObject("Sun");
  sun->transform()->SetLocalEulerAngles({50, -30, 0});
  sun->AddComponent<ty::Light>();
  scene->CreateObject("Settings")->AddComponent<ty::RenderSettings>();
  auto* ground = scene->CreateObject("Ground")->AddComponent<ty::MeshRenderer>();
  ground->mesh = "Plane";
  ground->gameObject()->transform()->SetLocalScale({20, 1, 20});
  ty::GameObject* cam = scene->CreateObject("Camera");
  cam->transform()->SetPosition({0, 40, -90});
  cam->transform()->SetLocalEulerAngles({25, 0, 0});
  cam->AddComponent<ty::Camera>();

  const char* meshes[] = {"Box", "Sphere", "Cylinder", "Capsule"};
  ty::Material materials[] = {{ty::Color(0.8f, 0.3f, 0.2f), "", true, false},
                              {ty::Color(0.3f, 0.6f, 0.9f), "", true, false},
                              {ty::Color(0.9f, 0.9f, 0.4f), "", false, false}};
  for (int i = 0; i < 2000; ++i) {
    ty::GameObject* go = scene->CreateObject("Prop");
    // Fifty props to a row, 3 units apart, forty rows: the last, i = 1999, gets x = 49 * 3 - 75 =
    // 72 and z = 39 * 3 - 60 = 57.
    go->transform()->SetPosition({float(i % 50) * 3.f - 75.f, 0.5f, float(i / 50) * 3.f - 60.f});
    go->transform()->SetLocalEulerAngles({0, float(i * 37 % 360), 0});
    auto* r = go->AddComponent<ty::MeshRenderer>();
    r->mesh = meshes[i % 4];
    // The mesh changes with each prop and the material with every fourth, so twelve props in a row
    // cover all twelve pairs: i = 5 is a Sphere with material 1.
    r->material = materials[(i / 4) % 3];
  }

  double cpuMs = 0;
  for (auto _ : state) {
    rs.Render();
    cpuMs += rs.Stats().cpuMs;
  }
  const ty::FrameStats& s = rs.Stats();
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["batches"] = s.batches;
  state.counters["items"] = s.items;
  state.counters["triangles"] = s.triangles;
  // The lower bound of 1 keeps the divisor from being zero.
  state.counters["cpu_ms_per_frame"] = cpuMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.SetLabel(engine.headless ? "headless" : "windowed");
}
BENCHMARK(BM_RenderStaticScene)->Unit(benchmark::kMicrosecond);

}  // namespace
