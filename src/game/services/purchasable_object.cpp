/*
 * Sells content for coins through DataManager, which holds both the balance and the lock states.
 * The manager writes the unlock and then the reduced balance, while the object itself only caches
 * its lock.
 */
#include "game/services/purchasable_object.h"

#include "game/data/data_manager.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(PurchasableObject) {
  t.Base<DataAsset>();
  t.Field("id", &PurchasableObject::id);
  t.Field("price", &PurchasableObject::price);
}

TY_REGISTER(PurchaseManager) { t.Base<Component>(); }

bool PurchasableObject::Locked() {
  if (!locked) return false;
  // Without a DataManager the cached value stands, so the object still reads as locked.
  if (DataManager* dm = Services::Get<DataManager>()) locked = dm->PurchasableLocked(id);
  return locked;
}

void PurchasableObject::Unlock() {
  // The cached flag stays as it is; the next Locked() picks the change up from the store.
  if (DataManager* dm = Services::Get<DataManager>()) dm->SetPurchasableLocked(id, false);
}

void PurchaseManager::Purchase(PurchasableObject* purchasable, std::function<void()> successCallback,
                               std::function<void()> failCallback) {
  DataManager* dm = Services::Get<DataManager>(this);
  if (!purchasable || !dm) {
    if (!purchasable) Log::Error("{}: Purchase without anything to buy", gameObject()->Path());
    if (failCallback) failCallback();
    return;
  }
  int money = dm->Money();
  // A balance equal to the price is enough: 500 coins buy a 500-coin object and leave 0.
  if (money >= purchasable->Price()) {
    purchasable->Unlock();
    dm->SetMoney(money - purchasable->Price());
    if (successCallback) successCallback();
  } else if (failCallback) {
    failCallback();
  }
}

}  // namespace ty
