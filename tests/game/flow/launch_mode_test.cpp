#include "game/flow/launch_mode.h"

#include <gtest/gtest.h>

#include "game/flow/game_modes.h"
#include "platform/app/runtime.h"
#include "test_util.h"

namespace ty {
namespace {

struct LaunchModeTest : test::EngineFixture {
  GameModeData modeData;
  void TearDown() override {
    MutableLaunch().mode.clear();
    MutableLaunch().taken.mode = false;
  }
  // A mode handler with its launch hook, configured before it wakes as level content is.
  void AddHandler() {
    GameObject* go = scene->CreateObject("GameModes");
    go->SetActive(false);
    go->AddComponent<GameModeHandler>()->modeData = Ref<GameModeData>(&modeData);
    go->AddComponent<LaunchMode>();
    go->SetActive(true);
  }
};

TEST_F(LaunchModeTest, CommandLineModeIsHandedOverOncePerProcess) {
  MutableLaunch().taken.mode = false;
  MutableLaunch().mode = "Action";
  AddHandler();
  EXPECT_EQ(modeData.Value(), GameMode::Action);
  EXPECT_EQ(engine.BuildReport()["mode"], "Action");
  // The menu picks another mode and loads the play scene again: its choice stands.
  modeData.SetValue(GameMode::Build);
  AddHandler();
  EXPECT_EQ(modeData.Value(), GameMode::Build);
  EXPECT_EQ(engine.BuildReport()["mode"], "Build");
}

TEST_F(LaunchModeTest, WithoutAModeTheStoredOneStays) {
  MutableLaunch().taken.mode = false;
  modeData.SetValue(GameMode::Tutorial);
  AddHandler();
  EXPECT_EQ(modeData.Value(), GameMode::Tutorial);
}

}  // namespace
}  // namespace ty
