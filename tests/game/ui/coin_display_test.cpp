/*
 * Checks the coin counter by changing a DataManager balance and reading the number back from the
 * text. SetMoney raises an AmountChangeEvent, and CoinDisplay counts towards the new balance over
 * a second. Both components must hold the same event, which is wired before the first frame runs.
 */
#include "game/ui/coin_display.h"

#include <gtest/gtest.h>

#include <string>

#include "game/data/data_manager.h"
#include "ui_fixture.h"

namespace ty {
namespace {

struct CoinDisplayTest : test::GameUIFixture {
  AmountChangeEvent coins;
  DataManager* data = nullptr;
  ui::Text* text = nullptr;
  void SetUp() override {
    GameUIFixture::SetUp();
    data = scene->CreateObject("Data")->AddComponent<DataManager>();
    data->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    GameObject* go = scene->CreateObject("Coins", canvas->transform());
    go->AddComponent<ui::RectTransform>();
    text = go->AddComponent<ui::Text>();
    auto* display = go->AddComponent<CoinDisplay>();
    display->coinText = Ref<ui::Text>(text);
    display->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    Frames(1);
  }
  int Shown() const {
    // Checks everything from the first space on, so the icon has to stay in place in the middle of
    // a count too. std::stoi then stops at that space: "120 <sprite..." gives 120.
    EXPECT_EQ(text->text.substr(text->text.find(' ')), " " + std::string(CoinDisplay::iconSpriteString));
    return std::stoi(text->text);
  }
};

TEST_F(CoinDisplayTest, OpensOnTheBalance) { EXPECT_EQ(text->text, "0 <sprite=\"DollarIcon\" index=0>"); }

TEST_F(CoinDisplayTest, CountsOverOneRealSecondAndEndsOnTheNewestBalance) {
  // Game time stands still for the whole test, so a count driven by scaled time would not move.
  Time::SetTimeScale(0);
  data->SetMoney(100);
  RunFor(1.1);
  EXPECT_EQ(Shown(), 100);

  data->SetMoney(250);
  RunFor(0.5);
  EXPECT_GT(Shown(), 100);
  EXPECT_LT(Shown(), 250);
  RunFor(0.6);
  EXPECT_EQ(Shown(), 250);

  data->SetMoney(400);  // two changes half a second apart, the second a purchase
  RunFor(0.5);
  data->SetMoney(120);
  RunFor(0.6);  // the first count-up has ended on 400, the second is counting down
  EXPECT_LT(Shown(), 400);
  EXPECT_GT(Shown(), 120);
  RunFor(0.5);
  EXPECT_EQ(Shown(), 120);
}

}  // namespace
}  // namespace ty
