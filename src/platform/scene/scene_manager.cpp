/*
 * Switches scenes by build index, in one call or spread over frames. An asynchronous request only
 * stores a pending load in async_; BeginFrame then reads the file, builds a few roots per call and
 * hands the finished scene to the engine.
 */
#include "platform/scene/scene_manager.h"

#include "platform/core/log.h"

namespace ty {

SceneManager& SceneManager::Of(Engine& e) {
  if (auto* s = e.GetSystem<SceneManager>()) return *s;
  return *e.AddSystem<SceneManager>();
}

int SceneManager::ActiveBuildIndex() const {
  Engine* e = Engine::Current();
  return e && e->ActiveScene() ? e->ActiveScene()->BuildIndex() : -1;
}

bool SceneManager::LoadScene(int index) {
  auto& list = BuildList::Get();
  if (index < 0 || index >= list.Count()) {
    Log::Error("There is no scene with build index {}", index);
    return false;
  }
  // Drops a pending asynchronous load, which could otherwise replace this scene in a later frame.
  async_.reset();
  std::vector<std::string> errors;
  auto scene = LoadSceneFile(list.PathOf(index), index, &errors);
  if (!scene) {
    Log::Error("Scene {} ({}) could not be loaded", index, list.PathOf(index));
    return false;
  }
  Engine::Get().SetScene(std::move(scene));
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int index) {
  auto op = std::make_shared<AsyncOperation>();
  auto& list = BuildList::Get();
  if (index < 0 || index >= list.Count()) {
    Log::Error("There is no scene with build index {}", index);
    // A bad index yields an operation already finished, and an earlier pending load keeps running.
    op->failed = true;
    op->isDone = true;
    return op;
  }
  async_ = std::make_unique<Pending>();
  async_->builder = std::make_unique<SceneBuilder>(list.PathOf(index), index);
  async_->op = op;
  return op;
}

void SceneManager::BeginFrame() {
  if (!async_) return;
  Pending& p = *async_;
  if (!p.begun) {
    p.begun = true;
    if (!p.builder->Begin()) {
      for (auto& e : p.builder->Errors()) Log::Error("{}", e);
      p.op->failed = true;
      p.op->isDone = true;
      async_.reset();
    }
    return;  // the file was read this frame; objects come in the next ones
  }
  bool built = p.builder->Step(rootsPerFrame);
  // A builder at 0.5 shows 0.45; a finished one stays at 0.9 until activation is allowed.
  p.op->progress = 0.9f * (built ? 1.f : p.builder->Progress());
  if (!built || !p.op->allowSceneActivation) return;
  for (auto& e : p.builder->Errors()) Log::Error("{}", e);
  // After the hand-over only this copy is used, so marking it done does not rely on p.
  auto op = p.op;
  Engine::Get().SetScene(p.builder->Take());
  op->progress = 1.f;
  op->isDone = true;
  async_.reset();
}

}  // namespace ty
