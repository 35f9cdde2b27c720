/*
 * Checks the component that keeps the player's money, settings, consent and progress in the
 * preference store. Setters write through to a key for each value, and getters read that key or
 * fall back to a default without writing it. Money and consent also raise a channel, and they do
 * so before the store changes, so listeners still read the old value. Later tests cover which
 * manager the service lookup returns, the coins in the run report, key names taken from scene
 * content, and values that outlast a restart.
 */
#include "game/data/data_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/events.h"
#include "platform/scene/content.h"
#include "platform/store/store_system.h"
#include "test_util.h"

namespace ty {
namespace {

// The loops over modes pair a mode's position here with the value written for it, so the order
// matters to the numbers expected: Sandbox is 0 and Tutorial is 3.
constexpr GameMode kModes[] = {GameMode::Sandbox, GameMode::Build, GameMode::Action, GameMode::Tutorial};

// The two channels belong to the fixture and are given to the manager before its first frame, so a
// test can listen to them directly.
struct DataManagerTest : test::EngineFixture {
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  DataManager* dm = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    dm = scene->CreateObject("data")->AddComponent<DataManager>();
    dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    dm->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    Frames(1);
  }
};

TEST_F(DataManagerTest, FreshInstallationReadsTheDefaultsWithoutWriting) {
  // Each value is read as a double, so integers, floats and booleans fit in one table. A boolean
  // counts as 1 or 0.
  struct Case {
    std::string what;
    std::function<double(const DataManager&)> read;
    double expected;
  };
  std::vector<Case> cases = {
      {"Money", [](auto& d) { return d.Money(); }, 0},
      {"Graphics", [](auto& d) { return d.Graphics(); }, 1},
      {"FpsCapIndex", [](auto& d) { return d.FpsCapIndex(); }, 1},
      {"DrawDistanceOffset", [](auto& d) { return d.DrawDistanceOffset(); }, 0},
      {"Volume", [](auto& d) { return d.Volume(); }, 100},
      {"MusicVolume", [](auto& d) { return d.MusicVolume(); }, 1},
      {"EffectsEnabled", [](auto& d) { return d.EffectsEnabled(); }, 0},
      {"AntiAliasingEnabled", [](auto& d) { return d.AntiAliasingEnabled(); }, 0},
      {"FirstLaunch", [](auto& d) { return d.FirstLaunch(); }, 1},
      {"FirstGame", [](auto& d) { return d.FirstGame(); }, 1},
      {"Rated", [](auto& d) { return d.Rated(); }, 0},
      {"AskForRating", [](auto& d) { return d.AskForRating(); }, 1},
      {"GpdrConsentAsked", [](auto& d) { return d.GpdrConsentAsked(); }, 0},
      {"GpdrConsent", [](auto& d) { return d.GpdrConsent(); }, 1},
      {"WalkedDistance", [](auto& d) { return d.WalkedDistance(); }, 0},
      {"CarsExploded", [](auto& d) { return d.CarsExploded(); }, 0},
      {"BombsExploded", [](auto& d) { return d.BombsExploded(); }, 0},
      {"TrampolinesJumped", [](auto& d) { return d.TrampolinesJumped(); }, 0},
      {"AchievementStatus(0)", [](auto& d) { return d.AchievementStatus(0); }, 0},
      {"AchievementStatus(3)", [](auto& d) { return d.AchievementStatus(3); }, 0},
      {"PurchasableLocked(7)", [](auto& d) { return d.PurchasableLocked(7); }, 1},
  };
  // The values kept for each mode are added in a loop. The lambdas copy the mode, because they run
  // after the loop variable is gone.
  for (GameMode m : kModes) {
    std::string n(EnumName(m));
    cases.push_back({"MissionsProgress " + n, [m](auto& d) { return d.MissionsProgress(m); }, 0});
    cases.push_back({"CurrentCharacterIndex " + n, [m](auto& d) { return d.CurrentCharacterIndex(m); }, 0});
  }
  for (auto& c : cases) EXPECT_EQ(c.read(*dm), c.expected) << c.what;
  // An empty store after all these reads shows that a default is only returned. Writing it back
  // would fix today's default for every player who had merely looked at the setting.
  EXPECT_EQ(Prefs().ToJson(), nlohmann::json::object()) << "reads must not write";
}

TEST_F(DataManagerTest, EachValueGoesToItsOwnKeyInItsStoredForm) {
  using nlohmann::json;
  // One row for each setter: the key it must use, the call, the JSON value expected under that
  // key, and the getter with what it must then return.
  struct Case {
    const char* key;
    std::function<void(DataManager&)> write;
    json stored;
    std::function<double(const DataManager&)> read;
    double readBack;
  };
  // Each value differs from the default in the test above, so a getter that ignored the store
  // would fail. The row for achievement 12 also reads 1 and 2, as the id is appended to the key as
  // text and must not be mixed up with its single digits. The fractions -12.5 and 0.25 are exact
  // in a float, so they compare equal as doubles.
  const Case cases[] = {
      {"moneyKey", [](auto& d) { d.SetMoney(250); }, 250, [](auto& d) { return d.Money(); }, 250},
      {"GraphicsKey", [](auto& d) { d.SetGraphics(3); }, 3, [](auto& d) { return d.Graphics(); }, 3},
      {"FpsCapIndexKey", [](auto& d) { d.SetFpsCapIndex(0); }, 0, [](auto& d) { return d.FpsCapIndex(); }, 0},
      {"DrawDistanceKey", [](auto& d) { d.SetDrawDistanceOffset(-12.5f); }, -12.5,
       [](auto& d) { return d.DrawDistanceOffset(); }, -12.5},
      {"VolumeKey", [](auto& d) { d.SetVolume(0.f); }, 0.0, [](auto& d) { return d.Volume(); }, 0},
      {"MusicVolumeKey", [](auto& d) { d.SetMusicVolume(0.25f); }, 0.25, [](auto& d) { return d.MusicVolume(); }, 0.25},
      {"effectsKey", [](auto& d) { d.SetEffectsEnabled(true); }, 1, [](auto& d) { return d.EffectsEnabled(); }, 1},
      {"antiAliasingKey", [](auto& d) { d.SetAntiAliasingEnabled(true); }, 1,
       [](auto& d) { return d.AntiAliasingEnabled(); }, 1},
      {"firstLaunchKey", [](auto& d) { d.SetFirstLaunch(false); }, 0, [](auto& d) { return d.FirstLaunch(); }, 0},
      {"firstGameKey", [](auto& d) { d.SetFirstGame(false); }, 0, [](auto& d) { return d.FirstGame(); }, 0},
      {"RatedKey", [](auto& d) { d.SetRated(true); }, 1, [](auto& d) { return d.Rated(); }, 1},
      {"askForRating", [](auto& d) { d.SetAskForRating(false); }, 0, [](auto& d) { return d.AskForRating(); }, 0},
      {"gpdrConsentAskedKey", [](auto& d) { d.SetGpdrConsentAsked(true); }, 1,
       [](auto& d) { return d.GpdrConsentAsked(); }, 1},
      {"gpdrConsentResultKey", [](auto& d) { d.SetGpdrConsent(false); }, 0, [](auto& d) { return d.GpdrConsent(); }, 0},
      {"WalkedDistanceKey", [](auto& d) { d.SetWalkedDistance(1234); }, 1234,
       [](auto& d) { return d.WalkedDistance(); }, 1234},
      {"carsExplodedKey", [](auto& d) { d.SetCarsExploded(5); }, 5, [](auto& d) { return d.CarsExploded(); }, 5},
      {"bombsExplodedKey", [](auto& d) { d.SetBombsExploded(6); }, 6, [](auto& d) { return d.BombsExploded(); }, 6},
      {"trampolinesJumpedKey", [](auto& d) { d.SetTrampolinesJumped(7); }, 7,
       [](auto& d) { return d.TrampolinesJumped(); }, 7},
      {"AchievementStatusKey3", [](auto& d) { d.SaveAchievement(3, true); }, 1,
       [](auto& d) { return d.AchievementStatus(3); }, 1},
      {"AchievementStatusKey12", [](auto& d) { d.SaveAchievement(12, true); }, 1,
       [](auto& d) { return d.AchievementStatus(12) && !d.AchievementStatus(1) && !d.AchievementStatus(2); }, 1},
      {"purchasableLockedKey7", [](auto& d) { d.SetPurchasableLocked(7, false); }, 0,
       [](auto& d) { return d.PurchasableLocked(7); }, 0},
      {"missionProgressKeyBuild", [](auto& d) { d.SaveMissionsProgress(2, GameMode::Build); }, 2,
       [](auto& d) { return d.MissionsProgress(GameMode::Build); }, 2},
      {"currentCharacterKeyAction", [](auto& d) { d.SetCurrentCharacter(4, GameMode::Action); }, 4,
       [](auto& d) { return d.CurrentCharacterIndex(GameMode::Action); }, 4},
  };
  for (auto& c : cases) {
    // Starting each row from an empty store is what allows the whole content to be compared with
    // one single pair.
    Prefs().DeleteAll();
    c.write(*dm);
    // Exactly one key: nothing else is touched (no other mode, no other id).
    EXPECT_EQ(Prefs().ToJson(), json({{c.key, c.stored}})) << c.key;
    EXPECT_EQ(c.read(*dm), c.readBack) << c.key;
  }
}

// All values are written before any is read. If two modes shared a key, the later write would
// replace the earlier one and the second loop would find it.
TEST_F(DataManagerTest, EveryModeKeepsItsOwnProgressAndCharacter) {
  for (int i = 0; i < 4; ++i) {
    dm->SaveMissionsProgress(10 + i, kModes[i]);
    dm->SetCurrentCharacter(20 + i, kModes[i]);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dm->MissionsProgress(kModes[i]), 10 + i);
    EXPECT_EQ(dm->CurrentCharacterIndex(kModes[i]), 20 + i);
  }
  // Four modes with two values each make eight keys.
  EXPECT_EQ(Prefs().ToJson().size(), 8u);
  // Tutorial is the last mode, so it holds 10 + 3 = 13, and Sandbox is the first, so its character
  // is 20 + 0 = 20.
  EXPECT_EQ(Prefs().GetInt("missionProgressKeyTutorial"), 13);
  EXPECT_EQ(Prefs().GetInt("currentCharacterKeySandbox"), 20);
  // A mode value outside the enumeration must not share (and overwrite) a real mode's key.
  dm->SaveMissionsProgress(99, GameMode(7));
  EXPECT_EQ(dm->MissionsProgress(GameMode::Sandbox), 10);
  // A value with no name in the enumeration puts its number in the key, here 7.
  EXPECT_EQ(Prefs().GetInt("missionProgressKey7"), 99);
}

TEST_F(DataManagerTest, AnyNonZeroStoredIntegerReadsAsTrue) {
  struct Case {
    const char* key;
    std::function<bool(const DataManager&)> read;
  };
  // Three of these default to false and three to true. The nonzero values show that a stored value
  // is used for the first group, and the zero shows that a stored 0 wins over a default of true
  // for the second.
  const Case cases[] = {
      {"effectsKey", [](auto& d) { return d.EffectsEnabled(); }},
      {"antiAliasingKey", [](auto& d) { return d.AntiAliasingEnabled(); }},
      {"firstLaunchKey", [](auto& d) { return d.FirstLaunch(); }},
      {"gpdrConsentResultKey", [](auto& d) { return d.GpdrConsent(); }},
      {"AchievementStatusKey4", [](auto& d) { return d.AchievementStatus(4); }},
      {"purchasableLockedKey9", [](auto& d) { return d.PurchasableLocked(9); }},
  };
  for (auto& c : cases) {
    // With 5 and -1 in the list, neither a comparison with 1 nor a test for greater than zero
    // would pass.
    for (int v : {5, -1, 1}) {
      Prefs().SetInt(c.key, v);
      EXPECT_TRUE(c.read(*dm)) << c.key << " = " << v;
    }
    Prefs().SetInt(c.key, 0);
    EXPECT_FALSE(c.read(*dm)) << c.key << " = 0";
  }
}

// A listener gets both amounts as arguments and must use them, because reading the balance during
// the call still gives the old one.
TEST_F(DataManagerTest, CoinChannelIsRaisedWithOldAndNewBeforeTheStoreHoldsTheNew) {
  dm->SetMoney(100);
  std::vector<std::pair<int, int>> raised;
  // Neither variable starts at an amount used here, so a listener that did not run would leave -1
  // and fail the checks for 100.
  int storedDuringRaise = -1, readDuringRaise = -1;
  coins.Event().AddListener(nullptr, [&](int32_t old, int32_t now) {
    raised.emplace_back(old, now);
    storedDuringRaise = Prefs().GetInt("moneyKey");
    readDuringRaise = dm->Money();
  });
  dm->SetMoney(250);
  ASSERT_EQ(raised, (std::vector<std::pair<int, int>>{{100, 250}}));
  EXPECT_EQ(storedDuringRaise, 100);
  EXPECT_EQ(readDuringRaise, 100);
  EXPECT_EQ(dm->Money(), 250);
  // Neither clamped nor checked.
  dm->SetMoney(-40);
  // The second raise pairs -40 with 250, the balance the first change left in the store.
  EXPECT_EQ(raised.back(), std::make_pair(250, -40));
  EXPECT_EQ(dm->Money(), -40);
}

// A payout past either end of the range stops at that end instead of wrapping round. INT_MAX - 5
// plus 100 would pass the top by 95 and gives INT_MAX; INT_MIN + 3 minus 10 would pass the bottom
// by 7 and gives INT_MIN. The row from -5 to -2 shows that a negative balance is added to as it is
// and not raised to zero first.
TEST_F(DataManagerTest, PayoutsSaturateAtTheEndsOfTheIntRange) {
  struct Case {
    int stored, paid, balance;
  } const cases[] = {
      {10, 5, 15}, {INT_MAX - 5, 100, INT_MAX}, {INT_MAX, 1, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX},
      {-5, 3, -2}, {INT_MIN + 3, -10, INT_MIN},
  };
  for (const Case& c : cases) {
    dm->SetMoney(c.stored);
    dm->AddMoney(c.paid);
    EXPECT_EQ(dm->Money(), c.balance) << c.stored << " + " << c.paid;
  }
}

TEST_F(DataManagerTest, NegativeOrNonIntegerStoredBalanceIsReportedOnceAndKept) {
  Prefs().SetInt("moneyKey", -7);
  Prefs().Commit();
  Log::ClearErrors();
  // Money can be read very often, so the same bad value may be reported only the first time. The
  // value itself is returned unchanged.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dm->Money(), -7);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("negative (-7)"), std::string::npos) << Log::Errors()[0];

  Engine other;  // a fresh store: its reports are its own
  other.SetScene(std::make_unique<Scene>("other"));
  auto* dm2 = other.ActiveScene()->CreateObject("data")->AddComponent<DataManager>();
  other.Frame(1 / 60.0);
  // From here the preferences are those of the second engine, which dm2 reads. The first engine's
  // store and its earlier report have no part in this half.
  Prefs().SetString("moneyKey", "12.5");
  Prefs().Commit();
  Log::ClearErrors();
  // The text is not cut down to 12 or rounded. A balance that is no integer reads as the default,
  // 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dm2->Money(), 0);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("\"moneyKey\" holds the text \"12.5\""), std::string::npos) << Log::Errors()[0];
}

TEST_F(DataManagerTest, ConsentChannelCarriesTheNewAnswerBeforeItIsStored) {
  std::vector<bool> raised;
  // It starts as true, so the check for false below also proves that the listener ran.
  bool storedDuringRaise = true;
  consent.Event().AddListener(nullptr, [&](bool v) {
    raised.push_back(v);
    storedDuringRaise = Prefs().HasKey("gpdrConsentResultKey");
  });
  dm->SetGpdrConsent(false);
  EXPECT_EQ(raised, std::vector<bool>{false});
  EXPECT_FALSE(storedDuringRaise);
  // The fallback of -1 tells a stored 0 from a key that is not there.
  EXPECT_EQ(Prefs().GetInt("gpdrConsentResultKey", -1), 0);
  EXPECT_FALSE(dm->GpdrConsent());
  // Other setters announce nothing.
  dm->SetGpdrConsentAsked(true);
  EXPECT_EQ(raised.size(), 1u);
}

TEST_F(DataManagerTest, ConsentDialogContentCanWriteTheAnswerByName) {
  ContentEvent onNo;
  // Scene content names the setter as text, and it is looked up when the event is invoked.
  // Renaming a setter therefore still compiles but breaks the dialogs that call it.
  onNo.calls.push_back({Ref<Object>(dm), "SetGpdrConsent", false, {}});
  onNo.calls.push_back({Ref<Object>(dm), "SetGpdrConsentAsked", true, {}});
  onNo.Invoke();
  EXPECT_FALSE(dm->GpdrConsent());
  EXPECT_TRUE(dm->GpdrConsentAsked());
}

// A manager with no channel set must not lose the player's value. Each of the two setters logs one
// error for its missing channel and then stores as usual.
TEST_F(DataManagerTest, WithoutItsChannelsTheValueIsStillStored) {
  dm->coinsAmountChangeEvent.Reset();
  dm->gpdrConsentChangedEvent.Reset();
  dm->SetMoney(30);
  dm->SetGpdrConsent(false);
  EXPECT_EQ(dm->Money(), 30);
  EXPECT_FALSE(dm->GpdrConsent());
  EXPECT_EQ(Log::Errors().size(), 2u);
}

TEST_F(DataManagerTest, TheLastToWakeIsTheInstanceUntilItIsDestroyed) {
  EXPECT_EQ(Services::Get<DataManager>(), dm);
  // The new manager is the instance as soon as it is added, with no frame in between.
  auto* second = scene->CreateObject("data 2")->AddComponent<DataManager>();
  EXPECT_EQ(Services::Get<DataManager>(), second);

  // A reload brings the next scene's manager.
  engine.SetScene(std::make_unique<Scene>("next"));
  // Replacing the scene takes both earlier managers with it, and the lookup must give null rather
  // than a pointer to one of them.
  EXPECT_EQ(Services::Get<DataManager>(), nullptr);
  auto* next = engine.ActiveScene()->CreateObject("data")->AddComponent<DataManager>();
  EXPECT_EQ(Services::Get<DataManager>(), next);
  Destroy(next->gameObject());
  // Destruction is carried out during the frame, so the lookup is tried only after it.
  Frames(1);
  // The earlier lookup that found nothing may have logged as well, so the list is emptied to count
  // the line of the next one alone.
  Log::ClearErrors();
  EXPECT_EQ(Services::Get<DataManager>(), nullptr);
  EXPECT_EQ(Log::Errors().size(), 1u) << "a missing manager is an error line";
}

TEST_F(DataManagerTest, RunReportCarriesTheCoinsWhileAManagerLives) {
  // Taken while the fixture's manager is alive, so its own provider is in this count. When both
  // managers are gone, the total must be one lower; a provider left behind by either would show.
  size_t providersBefore = engine.ReportProviderCount();
  dm->SetMoney(77);
  EXPECT_EQ(engine.BuildReport().value("coins", -1), 77);

  auto* other = scene->CreateObject("data 2")->AddComponent<DataManager>();
  // Both managers read the same store, so the report has the same 77 with two of them as with one.
  EXPECT_EQ(engine.BuildReport().value("coins", -1), 77);
  Destroy(other->gameObject());
  Destroy(dm->gameObject());
  Frames(1);
  EXPECT_FALSE(engine.BuildReport().contains("coins"));
  EXPECT_EQ(engine.ReportProviderCount(), providersBefore - 1) << "providers are removed, not left behind";
}

TEST_F(DataManagerTest, KeyTextsAndChannelsComeFromTheSceneContent) {
  // The same kind of description a scene file holds. It sets both channels by asset path and
  // replaces the text of the money key.
  nlohmann::json desc = {{"name", "Data"},
                         {"components",
                          {{{"type", "DataManager"},
                            {"fields",
                             {{"coinsAmountChangeEvent", "@assets/channels/coins_amount_changed.json"},
                              {"gpdrConsentChangedEvent", "@assets/channels/gpdr_consent_changed.json"},
                              {"moneyKey", "coinsV2"}}}}}}};
  AssetDatabase::Get();  // resolves "@assets/..." references from here on
  auto built = std::make_unique<Scene>("content");
  LoadContext ctx;
  ctx.file = "inline";
  GameObject* go = BuildObject(desc, built.get(), nullptr, ctx, "");
  // References are checked only after the deferred part of loading has run, as that is when the
  // build counts as finished.
  ctx.RunDeferred();
  ASSERT_TRUE(ctx.errors.empty()) << ctx.errors.front();
  auto* loaded = go->GetComponent<DataManager>();
  ASSERT_TRUE(loaded->coinsAmountChangeEvent);
  // The pointers must be equal, not just the content: a listener that loads the channel by the
  // same path has to get the very object the manager raises.
  EXPECT_EQ(loaded->coinsAmountChangeEvent.Get(),
            AssetDatabase::Get().Load<AmountChangeEvent>("assets/channels/coins_amount_changed.json"));
  EXPECT_TRUE(loaded->gpdrConsentChangedEvent);
  // The scene becomes active only once it is fully built. The fixture's manager goes with the old
  // scene, which leaves the loaded one as the instance.
  engine.SetScene(std::move(built));
  ASSERT_EQ(Services::Get<DataManager>(), loaded);
  loaded->SetMoney(12);
  EXPECT_EQ(Prefs().GetInt("coinsV2"), 12);
  // The configured text replaces the default key altogether, so nothing may be written under the
  // old name.
  EXPECT_FALSE(Prefs().HasKey("moneyKey"));
}

// Two runs of the game over one store file: what the first wrote, the second reads.
TEST(DataManagerRestartTest, ValuesSurviveClosingAndReopeningTheStore) {
  // Without the fixture, because each run needs an engine of its own. The braces end the first
  // engine, and with it the store, before the second one opens the same file.
  test::TempDir dir;
  std::string path = dir.File("prefs.db");
  {
    Engine e;
    ASSERT_TRUE(e.AddSystem<StoreSystem>()->store.Open(path));
    e.SetScene(std::make_unique<Scene>("first run"));
    auto* dm = e.ActiveScene()->CreateObject("dm")->AddComponent<DataManager>();
    e.Frame(1 / 60.0);
    dm->SetMoney(321);
    dm->SaveMissionsProgress(2, GameMode::Action);
    dm->SetVolume(55.5f);
    dm->SetPurchasableLocked(7, false);
    e.Frame(1 / 60.0);        // the frame's writes are committed
    dm->SetFirstGame(false);  // written after the last frame: closing the store keeps it too
  }
  {
    Engine e;
    ASSERT_TRUE(e.AddSystem<StoreSystem>()->store.Open(path));
    e.SetScene(std::make_unique<Scene>("second run"));
    auto* dm = e.ActiveScene()->CreateObject("dm")->AddComponent<DataManager>();
    e.Frame(1 / 60.0);
    EXPECT_EQ(dm->Money(), 321);
    EXPECT_EQ(dm->MissionsProgress(GameMode::Action), 2);
    // Only the Action mode was written in the first run, so Build still gives the default of 0.
    // The same holds for purchasable 8 and the first launch flag below, which keep their defaults
    // of locked and true.
    EXPECT_EQ(dm->MissionsProgress(GameMode::Build), 0);
    EXPECT_FLOAT_EQ(dm->Volume(), 55.5f);
    EXPECT_FALSE(dm->PurchasableLocked(7));
    EXPECT_TRUE(dm->PurchasableLocked(8));
    EXPECT_FALSE(dm->FirstGame());
    EXPECT_TRUE(dm->FirstLaunch());
  }
}

}  // namespace
}  // namespace ty
