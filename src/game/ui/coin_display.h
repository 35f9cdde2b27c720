#pragma once
// The money balance with the dollar icon: each change counts from the old to the new amount over one
// second of real time. TitleText shows the application's product name.
#include <cstdint>
#include <string_view>

#include "game/shared/game_events.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class CoinDisplay : public Component {
  TY_OBJECT(CoinDisplay)
 public:
  static constexpr std::string_view iconSpriteString = "<sprite=\"DollarIcon\" index=0>";
  static constexpr float kCountSeconds = 1.f;

  Ref<ui::Text> coinText;
  Ref<AmountChangeEvent> coinsAmountChangeEvent;

  void Start() override;
  void UpdateDisplay(int amount);
  // Listener of the money channel.
  void SmoothUpdateDisplay(int32_t from, int32_t to);
  Sequence SmoothUpdateSequence(int32_t from, int32_t to, float duration);
};

// Shows the application's product name, as the build gives it, on the label of its own object.
class TitleText : public Component {
  TY_OBJECT(TitleText)
 public:
  void Awake() override;
  void Start() override;
};

}  // namespace ty
