// The character customisation with the real skin figures on the real character: the unlock rule by
// completed missions of the mode, storing per mode, a locked skin neither stored nor worn on closing,
// the video that wears a locked skin without storing it, a stored index outside the list, and the
// extra parts of a skin put on and taken off (also on a limp body and on the cannon's figure).
#include "game/mounts/customize_menu.h"

#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "game/services/ads_manager.h"
#include "game/services/rewarded_ads_manager.h"
#include "platform/ads/ads.h"
#include "platform/store/store_system.h"
#include "player_fixture.h"

namespace ty {
namespace {

constexpr const char* kSkins[] = {"classic", "cowboy", "astronaut", "ninja", "robot"};

struct CustomizeTest : test::PlayerFixture {
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  GameModeData mode;
  DataManager* data = nullptr;
  CustomizeMenu* menu = nullptr;
  GameObject *controls = nullptr, *screen = nullptr, *showcase = nullptr, *menuCamera = nullptr;
  GameObject *watchButton = nullptr, *watchPanel = nullptr, *hudButton = nullptr;
  ui::Text* status = nullptr;

  void SetUp() override {
    PlayerFixture::SetUp();
    GameObject* managers = scene->CreateObject("Managers");
    data = managers->AddComponent<DataManager>();
    data->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    data->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    // The advertising service started as a level starts it (no consent form needed).
    ads::AdsService::Of(engine).headlessConsent.reset();
    managers->AddComponent<AdsManager>();
    managers->AddComponent<RewardedAdsManager>();
    SpawnCharacter();
    Steps(3);
  }
  // The menu as a level wires it; its first frame dresses the character in the stored skin.
  void Build() {
    controls = scene->CreateObject("Controls");
    screen = scene->CreateObject("CustomizePanel");
    status = scene->CreateObject("Status", screen->transform())->AddComponent<ui::Text>();
    watchButton = scene->CreateObject("SkinWatchAdButton", screen->transform());
    watchPanel = scene->CreateObject("WatchAdHint", screen->transform());
    hudButton = scene->CreateObject("CustomizeButton");
    menuCamera = scene->CreateObject("ShowroomCamera");
    menuCamera->AddComponent<Camera>();
    showcase = scene->CreateObject("Showcase");
    screen->SetActive(false);
    menuCamera->SetActive(false);
    menu = scene->CreateObject("CustomizeMenu")->AddComponent<CustomizeMenu>();
    menu->gameModeData = Ref<GameModeData>(&mode);
    for (const char* s : kSkins) {
      std::vector<std::string> errors;
      GameObject* figure = AssetDatabase::Get().LoadTemplate(std::string("templates/skins/") + s + ".json", &errors);
      ASSERT_TRUE(figure) << s << (errors.empty() ? "" : ": " + errors.front());
      menu->playerSkin.emplace_back(figure);
      menu->menuPlayerSkin.emplace_back(Instantiate(figure, showcase->transform()));
    }
    showcase->SetActive(false);
    menu->menuPlayer = Ref<GameObject>(showcase);
    menu->controlPanel = Ref<GameObject>(controls);
    menu->customizeCharacterPanel = Ref<GameObject>(screen);
    menu->playerMesh = Ref<GameObject>(character);
    menu->playerCamera = Ref<GameObject>(cam->gameObject());
    menu->menuCamera = Ref<GameObject>(menuCamera);
    menu->watchAdButton = Ref<GameObject>(watchButton);
    menu->watchAdPanel = Ref<GameObject>(watchPanel);
    menu->statusText = Ref<ui::Text>(status);
    menu->objectsToDisable.emplace_back(hudButton);
    Steps(1);
  }
  static Color SkinShirt(const char* skin) {
    GameObject* t = AssetDatabase::Get().LoadTemplate(std::string("templates/skins/") + skin + ".json");
    return t->transform()->FindDeep("ChestMesh")->gameObject()->GetComponent<MeshRenderer>()->material.color;
  }
  // The showcase figures that are switched on.
  std::vector<int> ShownFigures() const {
    std::vector<int> on;
    for (size_t i = 0; i < menu->menuPlayerSkin.size(); ++i)
      if (menu->menuPlayerSkin[i]->ActiveSelf()) on.push_back(int(i));
    return on;
  }
  Transform* Worn(const char* part) const {
    Transform* t = character->transform()->FindDeep(part);
    if (!t && ragdoll->characterHips) t = ragdoll->characterHips->FindDeep(part);
    return t && t->gameObject()->ActiveSelf() ? t : nullptr;
  }
  Color ShirtColour() const { return Worn("ChestMesh")->gameObject()->GetComponent<MeshRenderer>()->material.color; }
};

TEST_F(CustomizeTest, EightMissionsOpenSkinsZeroAndOneAndSkinTwoAsksForNine) {
  Build();
  data->SaveMissionsProgress(8, GameMode::Sandbox);
  menu->EnableCustomizeMenu();
  EXPECT_EQ(Time::TimeScale(), 0);
  EXPECT_FALSE(controls->ActiveSelf());
  EXPECT_FALSE(cam->gameObject()->ActiveSelf());
  EXPECT_TRUE(menuCamera->ActiveSelf());
  EXPECT_TRUE(screen->ActiveSelf());
  EXPECT_TRUE(showcase->ActiveSelf());
  EXPECT_FALSE(hudButton->ActiveSelf());
  EXPECT_TRUE(ads::AdsService::Of(engine).BannerVisible());
  EXPECT_EQ(ShownFigures(), std::vector<int>{0});
  struct Case {
    int change;
    int shown;
    bool locked;
    std::string status;
  };
  const Case cases[] = {
      {-1, 0, false, ""},  // no wrap-around
      {1, 1, false, ""},
      {1, 2, true, "Complete Mission 9 To Unlock"},
      {1, 3, true, "Complete Mission 12 To Unlock"},
      {1, 4, true, "Complete Mission 15 To Unlock"},
      {1, 4, true, "Complete Mission 15 To Unlock"},  // the last
  };
  for (const Case& c : cases) {
    menu->ChangeMaterial(c.change);
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(menu->currentMaterial, c.shown);
    EXPECT_EQ(ShownFigures(), std::vector<int>{c.shown});
    EXPECT_EQ(menu->locked, c.locked);
    EXPECT_EQ(status->text, c.status);
    EXPECT_EQ(watchButton->ActiveSelf(), c.locked);
  }
  // Missions of another mode do not count.
  data->SaveMissionsProgress(30, GameMode::Action);
  menu->ChangeMaterial(-2);
  EXPECT_EQ(status->text, "Complete Mission 9 To Unlock");
}

TEST_F(CustomizeTest, ClosingStoresAnOpenSkinForTheModeAndKeepsAlockedOneOff) {
  Build();
  data->SaveMissionsProgress(6, GameMode::Sandbox);
  menu->EnableCustomizeMenu();
  menu->ChangeMaterial(1);
  menu->DisableCustomizeMenu();
  EXPECT_EQ(Time::TimeScale(), 1);
  EXPECT_TRUE(controls->ActiveSelf());
  EXPECT_TRUE(cam->gameObject()->ActiveSelf());
  EXPECT_FALSE(menuCamera->ActiveSelf());
  EXPECT_FALSE(screen->ActiveSelf());
  EXPECT_FALSE(showcase->ActiveSelf());
  EXPECT_TRUE(hudButton->ActiveSelf());
  EXPECT_FALSE(ads::AdsService::Of(engine).BannerVisible());
  EXPECT_EQ(data->CurrentCharacterIndex(GameMode::Sandbox), 1);
  EXPECT_EQ(ShirtColour(), SkinShirt("cowboy"));
  EXPECT_TRUE(Worn("HatBrimMesh"));
  EXPECT_EQ(menu->wornSkin, 1);

  // A locked skin: closing on it keeps the stored one and the look.
  menu->EnableCustomizeMenu();
  EXPECT_EQ(ShownFigures(), std::vector<int>{1});  // starts at the stored skin
  menu->ChangeMaterial(2);
  ASSERT_TRUE(menu->locked);
  menu->DisableCustomizeMenu();
  EXPECT_EQ(data->CurrentCharacterIndex(GameMode::Sandbox), 1);
  EXPECT_EQ(ShirtColour(), SkinShirt("cowboy"));
  EXPECT_EQ(menu->wornSkin, 1);

  // Each mode has its own: Build still wears skin 0.
  for (GameMode m : {GameMode::Build, GameMode::Action, GameMode::Tutorial})
    EXPECT_EQ(data->CurrentCharacterIndex(m), 0) << EnumName(m);
  mode.SetValue(GameMode::Build);
  menu->EnableCustomizeMenu();
  EXPECT_EQ(menu->currentMaterial, 0);
  EXPECT_EQ(status->text, "");
  menu->ChangeMaterial(1);
  EXPECT_EQ(status->text, "Complete Mission 6 To Unlock");  // Build has no missions done
}

TEST_F(CustomizeTest, AVideoWearsALockedSkinUntilTheSceneLoadsAgainWithoutStoringIt) {
  Build();
  menu->EnableCustomizeMenu();
  menu->ChangeMaterial(3);
  ASSERT_TRUE(menu->locked);
  menu->WatchAd();
  RunFor(6, kDt);  // the video plays in real time
  EXPECT_EQ(Time::TimeScale(), 1);
  EXPECT_FALSE(watchButton->ActiveSelf());
  EXPECT_FALSE(watchPanel->ActiveSelf());
  EXPECT_FALSE(screen->ActiveSelf());
  EXPECT_TRUE(cam->gameObject()->ActiveSelf());
  EXPECT_EQ(ShirtColour(), SkinShirt("ninja"));
  EXPECT_TRUE(Worn("HeadbandMesh"));
  EXPECT_EQ(menu->wornSkin, 3);
  EXPECT_EQ(data->CurrentCharacterIndex(GameMode::Sandbox), 0);
  EXPECT_FALSE(Prefs().HasKey("currentCharacterKeySandbox"));
}

TEST_F(CustomizeTest, TheStoredSkinIsWornOnTheFirstFrameAndOneOutsideTheListChangesNothing) {
  Color own = ShirtColour();
  data->SetCurrentCharacter(7, GameMode::Sandbox);
  Build();
  EXPECT_EQ(ShirtColour(), own);
  EXPECT_EQ(menu->wornSkin, 0);
  EXPECT_EQ(menu->currentMaterial, 7);

  DataManager* dm = data;
  dm->SetCurrentCharacter(4, GameMode::Sandbox);
  menu->Start();  // as a reloaded scene would
  EXPECT_EQ(ShirtColour(), SkinShirt("robot"));
  EXPECT_TRUE(Worn("AntennaMesh"));
}

TEST_F(CustomizeTest, ExtraPartsComeOffWithTheNextSkinAlsoOnALimpBodyAndReachOtherFigures) {
  Build();
  auto wear = [&](const char* skin) {
    GameObject* t = AssetDatabase::Get().LoadTemplate(std::string("templates/skins/") + skin + ".json");
    CharacterSkin::Of(t).ApplyTo(character);
  };
  wear("astronaut");
  Transform* helmet = Worn("HelmetMesh");
  ASSERT_TRUE(helmet);
  Transform* head = Worn("HeadMesh");
  EXPECT_EQ(helmet->Parent(), head->Parent());
  EXPECT_LT(Distance(helmet->Position(), head->Position()), 0.05f);
  EXPECT_TRUE(helmet->gameObject()->GetComponent<MeshRenderer>()->material.transparent);

  player->ActivateRagdoll(false);
  Steps(2);
  wear("cowboy");  // the hips hang outside the character now
  EXPECT_FALSE(Worn("HelmetMesh"));
  EXPECT_TRUE(Worn("HatCrownMesh"));
  EXPECT_EQ(ShirtColour(), SkinShirt("cowboy"));
  wear("cowboy");  // again: nothing doubles up
  Steps(1);
  int hats = 0;
  for (auto& o : scene->Objects())
    if (o->Name() == "HatCrownMesh" && !o->transform()->IsChildOf(showcase->transform())) ++hats;
  EXPECT_EQ(hats, 1);

  // A figure made of loose parts (the cannon's) takes the look, extras beside its head.
  GameObject* figure = scene->CreateObject("Placeholder");
  GameObject* headPart = scene->CreateObject("HeadMesh", figure->transform());
  headPart->transform()->SetLocalPosition({0, 2, 0});
  headPart->AddComponent<MeshRenderer>();
  menu->GetCurrentMesh().ApplyTo(figure);
  Transform* hat = figure->transform()->Find("HatCrownMesh");
  ASSERT_TRUE(hat);
  EXPECT_GT(hat->LocalPosition().y, 2.1f);
}

}  // namespace
}  // namespace ty
