#include "game/ui/coin_display.h"

#include <fmt/format.h>
#include <algorithm>
#include <iterator>

#include "game/data/data_manager.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(CoinDisplay) {
  t.Base<Component>();
  t.Field("coinText", &CoinDisplay::coinText);
  t.Field("coinsAmountChangeEvent", &CoinDisplay::coinsAmountChangeEvent);
  t.Method("UpdateDisplay", &CoinDisplay::UpdateDisplay);
}
TY_REGISTER(TitleText) { t.Base<Component>(); }

void CoinDisplay::Start() {
  if (AmountChangeEvent* ch = coinsAmountChangeEvent.Get())
    ch->Event().AddListener(this, &CoinDisplay::SmoothUpdateDisplay);
  if (DataManager* dm = Services::Get<DataManager>(this)) UpdateDisplay(dm->Money());
}

void CoinDisplay::UpdateDisplay(int amount) {
  // Written into the text's own string, which keeps its room while the count runs.
  if (ui::Text* text = coinText.Get()) {
    text->text.clear();
    fmt::format_to(std::back_inserter(text->text), "{} {}", amount, iconSpriteString);
  }
}

void CoinDisplay::SmoothUpdateDisplay(int32_t from, int32_t to) {
  // A display on a screen that is switched off cannot count; it shows the new balance at once so
  // that it is right when the screen opens again.
  if (!IsActiveAndEnabled()) {
    UpdateDisplay(to);
    return;
  }
  StartSequence(SmoothUpdateSequence(from, to, kCountSeconds));
}

// Earlier count-ups keep running; every one lasts the same time, so the last started ends last.
Sequence CoinDisplay::SmoothUpdateSequence(int32_t from, int32_t to, float duration) {
  float elapsed = 0;
  for (;;) {
    if (elapsed >= duration) {
      UpdateDisplay(to);
      co_return;
    }
    elapsed += Time::UnscaledDeltaTime();
    double t = std::min(1.0, double(elapsed) / double(duration));
    UpdateDisplay(int(double(from) + (double(to) - double(from)) * t));
    co_await NextFrame{};
  }
}

void TitleText::Awake() {
  Engine::Get().AddReport(this, [t = this](nlohmann::json& r) {
    if (auto* text = t->GetComponent<ui::Text>()) r["title"] = text->text;
  });
}

void TitleText::Start() {
  if (auto* text = GetComponent<ui::Text>()) text->SetText(std::string(Application::ProductName()));
}

}  // namespace ty
