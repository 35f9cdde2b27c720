#pragma once
// Content bought with the game's coins (the mounts). The lock state is stored per identifier, so a
// purchase survives a restart; objects sharing an identifier unlock together. No real money is involved.
#include <cstdint>
#include <functional>

#include "platform/core/asset.h"
#include "platform/core/gameobject.h"

namespace ty {

class PurchasableObject : public DataAsset {
  TY_OBJECT(PurchasableObject)
 public:
  int32_t id = 0;      // keys the stored lock state; level content
  int32_t price = 0;   // in coins; level content
  bool locked = true;  // cached: once seen unlocked it stays so for the rest of the run

  int32_t Price() const { return price; }
  // Asks the store while the cache still says locked.
  bool Locked();
  // Stores the identifier as unlocked.
  void Unlock();
};

class PurchaseManager : public Component {
  TY_OBJECT(PurchaseManager)
 public:
  // With enough coins: unlocks (stored first), takes the price, then `successCallback`. Otherwise only
  // `failCallback`. Exactly one of them runs, in this call. Already unlocked objects are not checked
  // for: callers offer the purchase only for locked ones.
  void Purchase(PurchasableObject* purchasable, std::function<void()> successCallback,
                std::function<void()> failCallback);
};

}  // namespace ty
