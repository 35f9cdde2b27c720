// Coin purchases: exactly enough coins buys and leaves none, one short changes nothing, the unlock is
// stored (before the coins are taken) so it outlives the run, and purchasables sharing an id go together.
#include "game/services/purchasable_object.h"

#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "platform/store/store_system.h"
#include "test_util.h"

namespace ty {
namespace {

struct PurchaseTest : test::EngineFixture {
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  DataManager* data = nullptr;
  PurchaseManager* shop = nullptr;
  int successes = 0, failures = 0;

  void SetUp() override {
    EngineFixture::SetUp();
    GameObject* managers = scene->CreateObject("Managers");
    data = managers->AddComponent<DataManager>();
    data->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    data->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    shop = managers->AddComponent<PurchaseManager>();
    Frames(1);
  }
  void Buy(PurchasableObject& p) {
    shop->Purchase(
        &p, [this] { ++successes; }, [this] { ++failures; });
  }
  static std::unique_ptr<PurchasableObject> Item(int id, int price) {
    auto p = std::make_unique<PurchasableObject>();
    p->id = id;
    p->price = price;
    return p;
  }
};

TEST_F(PurchaseTest, ExactlyThePriceBuysAndOneCoinShortChangesNothing) {
  auto cheap = Item(3, 250), dear = Item(4, 251);
  data->SetMoney(250);
  Buy(*dear);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(data->Money(), 250);
  EXPECT_TRUE(dear->Locked());
  EXPECT_FALSE(Prefs().HasKey("purchasableLockedKey4"));

  Buy(*cheap);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(data->Money(), 0);
  EXPECT_FALSE(cheap->Locked());
  EXPECT_EQ(Prefs().GetInt("purchasableLockedKey3", -1), 0);
}

TEST_F(PurchaseTest, TheUnlockIsStoredBeforeTheCoinsAreTaken) {
  auto item = Item(9, 100);
  data->SetMoney(300);
  bool lockedDuringPayment = true;
  coins.Event().AddListener(data, [&](int32_t, int32_t) { lockedDuringPayment = data->PurchasableLocked(9); });
  Buy(*item);
  EXPECT_FALSE(lockedDuringPayment);
  EXPECT_EQ(data->Money(), 200);
}

TEST_F(PurchaseTest, AnUnlockOutlivesTheRunAndSharedIdsUnlockTogether) {
  auto first = Item(5, 10);
  data->SetMoney(10);
  EXPECT_TRUE(first->Locked());
  Buy(*first);
  // Next run: fresh assets read the store.
  auto again = Item(5, 10), sameId = Item(5, 999), other = Item(6, 10);
  EXPECT_FALSE(again->Locked());
  EXPECT_FALSE(sameId->Locked());
  EXPECT_TRUE(other->Locked());
  // Once seen unlocked, the cache holds even if the store were to say otherwise.
  Prefs().SetInt("purchasableLockedKey5", 1);
  EXPECT_FALSE(again->Locked());
  EXPECT_TRUE(Item(5, 10)->Locked());
}

}  // namespace
}  // namespace ty
