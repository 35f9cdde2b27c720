// The main menu as its content builds it: the first-run panel, choosing a mode and loading a level
// behind the loading bar.
#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "game/flow/main_menu.h"
#include "game/services/ads_manager.h"
#include "game/ui/ui_system_manager.h"
#include "platform/scene/content.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/store_system.h"
#include "platform/ui/ui_system.h"
#include "test_util.h"

namespace ty {
namespace {

// The bar value is progress divided by 0.9 and held within 0 to 1: 0.45 gives 0.5 and 0.3 gives a
// third, while 1 would give 1.11 and is cut to 1, and -0.2 is raised to 0.
TEST(LevelLoaderBar, ReadsProgressOverNineTenthsClamped) {
  struct Case {
    float progress, bar;
  } cases[] = {{0, 0}, {0.45f, 0.5f}, {0.9f, 1}, {1, 1}, {-0.2f, 0}, {0.3f, 1.f / 3}};
  for (const Case& c : cases) EXPECT_NEAR(LevelLoader::BarValue(c.progress), c.bar, 1e-6f) << c.progress;
}

struct MenuTest : test::EngineFixture {
  void SetUp() override {
    test::EngineFixture::SetUp();
    // LoadMenu asks for a scene by build index, so the build list has to be loaded first. Clearing
    // the preferences then keeps values stored by an earlier test from deciding whether the
    // first-run panel shows.
    ASSERT_TRUE(BuildList::Get().Load());
    Prefs().DeleteAll();
    ui::UISystem::Of(engine);
  }
  // The menu scene from its content file, running.
  void LoadMenu() {
    SceneManager::Of(engine).LoadScene(0);
    Frames(2);
    ASSERT_EQ(SceneManager::Of(engine).ActiveBuildIndex(), 0);
    ASSERT_TRUE(Log::Errors().empty()) << Log::Errors()[0];
  }
  // Searches inactive objects too, which is how the tests get hold of LoadingPanel before it is
  // shown. The first object with the name wins, and a missing one gives null.
  GameObject* Find(const char* name) {
    for (auto& o : engine.ActiveScene()->Objects())
      if (o->Name() == name) return o.get();
    return nullptr;
  }
};

TEST_F(MenuTest, TheFirstRunPanelShowsOnTheFirstMenuStartOnly) {
  LoadMenu();
  GameObject* panel = Find("StartupSettingsPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->ActiveInHierarchy());
  EXPECT_FALSE(panel->GetComponent<UIElement>()->IsHidden());
  // The first-launch mark is already used up while the panel is still open, so closing the panel
  // is not what clears it.
  EXPECT_FALSE(Services::Get<DataManager>()->FirstLaunch());

  ASSERT_TRUE(ui::UISystem::Of(engine).Click("StartupSettingsCloseButton"));
  RunFor(2);
  EXPECT_TRUE(panel->GetComponent<UIElement>()->IsHidden());

  LoadMenu();  // the next start of the menu
  EXPECT_FALSE(Find("StartupSettingsPanel")->ActiveInHierarchy());
}

TEST_F(MenuTest, AModeButtonStoresTheModeHidesTheBannerThenLoadsBehindTheBar) {
  LoadMenu();
  auto* modeData = AssetDatabase::Get().Load<GameModeData>("assets/game_mode_data.json");
  ASSERT_NE(modeData, nullptr);
  // Starts from a mode other than the one the button stores, so that reading Action afterwards
  // proves the press wrote it.
  modeData->SetValue(GameMode::Sandbox);
  AdsManager* ads = Services::Find<AdsManager>();
  ASSERT_NE(ads, nullptr);
  int hidden = ads->bannersHidden;
  GameObject* loading = Find("LoadingPanel");
  auto* bar = Find("LoadingBar")->GetComponent<ui::Slider>();
  ASSERT_FALSE(loading->ActiveInHierarchy());

  ui::UISystem::Of(engine).FindButtonByName("ActionButton")->Press();
  EXPECT_EQ(modeData->Value(), GameMode::Action);
  EXPECT_EQ(ads->bannersHidden, hidden + 1);  // before the level is loaded
  EXPECT_TRUE(loading->ActiveInHierarchy());

  SceneManager::Of(engine).rootsPerFrame = 1;  // a slow load, so the bar is seen to move
  float last = 0;
  int frames = 0, moves = 0;
  // The index is checked before the bar is read, because the bar belongs to the menu scene. The
  // limit of 500 frames turns a load that never finishes into a failed index check instead of an
  // endless loop.
  while (SceneManager::Of(engine).ActiveBuildIndex() == 0 && frames++ < 500) {
    EXPECT_GE(bar->Value(), last);
    if (bar->Value() > last) ++moves;
    last = bar->Value();
    Frames(1);
  }
  EXPECT_EQ(SceneManager::Of(engine).ActiveBuildIndex(), 1);
  EXPECT_GT(moves, 5);
  EXPECT_GT(last, 0.9f);  // the last frame before activation: nearly everything read
  // The mode asset comes from the shared asset database, so the stored Action is replaced before
  // the test ends.
  modeData->SetValue(GameMode::Sandbox);
}

TEST_F(MenuTest, ALevelThatCannotLoadLeavesTheMenuUsable) {
  LoadMenu();
  auto* loader = Find("MainMenu")->GetComponent<LevelLoader>();
  loader->LoadLevel(99);
  Frames(2);
  EXPECT_EQ(SceneManager::Of(engine).ActiveBuildIndex(), 0);
  EXPECT_FALSE(Find("LoadingPanel")->ActiveInHierarchy());
  EXPECT_EQ(Log::Errors().size(), 1u);
  // LoadMenu asserts an empty error log, so the one expected line is removed here.
  Log::ClearErrors();
}

TEST_F(MenuTest, QuitButtonQuits) {
  LoadMenu();
  ui::UISystem::Of(engine).FindButtonByName("QuitButton")->Press();
  EXPECT_TRUE(engine.quitRequested);
}

}  // namespace
}  // namespace ty
