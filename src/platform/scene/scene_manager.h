#pragma once
// Scene loading by build index: immediate (at the end of the frame) and asynchronous (over several
// frames, progress up to 0.9 until activation).
#include <memory>
#include <string>
#include <utility>

#include "platform/core/engine.h"
#include "platform/scene/content.h"

namespace ty {

struct AsyncOperation {
  float progress = 0;  // 0..0.9 while loading, 1 once activated
  bool isDone = false;
  bool allowSceneActivation = true;
  bool failed = false;
};

class SceneManager : public System {
 public:
  const char* Name() const override { return "SceneManager"; }
  static SceneManager& Of(Engine& e);

  // Loads the scene at `index` and makes it the active scene at the end of this frame.
  bool LoadScene(int index);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int index);
  int ActiveBuildIndex() const;
  // Roots built per frame by an asynchronous load (at least one).
  size_t rootsPerFrame = 4;

  void BeginFrame() override;

  // A line for the player left by a load that failed, for the scene loaded instead to show (the menu does).
  void SetNotice(std::string text) { notice_ = std::move(text); }
  std::string TakeNotice() { return std::exchange(notice_, {}); }

 private:
  struct Pending {
    std::unique_ptr<SceneBuilder> builder;
    std::shared_ptr<AsyncOperation> op;
    bool begun = false;
  };
  std::unique_ptr<Pending> async_;
  std::string notice_;
};

}  // namespace ty
