/*
 * Runs an inventory entry with its command menu, and the advert banner of the inventory panel.
 * Initialize binds the entry to one item and its container and connects the buttons. A click
 * unfolds the menu and has the container close the others; the use command then moves the item
 * into an equipment slot. When a swap is allowed, the item that was in the slot goes back to the
 * container. After equipping, the entry destroys itself only if the container reports that the
 * item was removed.
 */
#include "game/inventory/inventory_screen.h"

#include "game/audio/audio_managers.h"
#include "game/inventory/item_container.h"
#include "game/inventory/player_equipment.h"
#include "game/mounts/engine_input.h"
#include "game/services/ads_manager.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/tween/tween.h"

namespace ty {

TY_REGISTER(InventoryDropdownMenu) {
  t.Base<Component>();
  t.Field("useButton", &InventoryDropdownMenu::useButton);
  t.Field("dropButton", &InventoryDropdownMenu::dropButton);
  t.Field("cancelButton", &InventoryDropdownMenu::cancelButton);
}

TY_REGISTER(InventoryItemUI) {
  t.Base<Component>();
  t.Field("dropDown", &InventoryItemUI::dropDown);
  t.Field("equipAudioClip", &InventoryItemUI::equipAudioClip);
  t.Field("itemImage", &InventoryItemUI::itemImage);
  t.Method("CloseDropdown", &InventoryItemUI::CloseDropdown);
  t.Method("UseItem", &InventoryItemUI::UseItem);
  t.Method("DropItem", &InventoryItemUI::DropItem);
}

TY_REGISTER(InventoryPanel) { t.Base<Panel>(); }

namespace {
void PlayEquipSound(const Component* asker, const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return;
  if (AllAudioManager* audio = Services::Get<AllAudioManager>(asker))
    audio->PlayClip(clip, InventoryItemUI::kEquipVolume);
}
}  // namespace

// ---- entry ----

void InventoryItemUI::Initialize(Item* shown, IItemContainer* container) {
  // A second call would add every listener again, so one click would act twice. It is ignored,
  // which also means an entry cannot be given another item later.
  if (addOnce) return;
  item = Ref<Item>(shown);
  inventory_ = container;
  // Casts across from the interface to the engine object behind it, so the owner is held as a Ref
  // beside the plain pointer. A container that is not an Object leaves this Ref empty.
  inventoryOwner_ = Ref<Object>(dynamic_cast<Object*>(container));
  // Must run before the listeners are added, since it fills in button and dropdownMenu.
  GetLocalComponents();
  if (UIButton* b = button.Get()) b->PostAnimationEvent().AddListener(this, [this, shown] { ItemClicked(shown); });
  transform()->SetLocalScale(Vec3(1));
  if (ui::Image* img = itemImage.Get(); img && shown) img->SetSprite(shown->ItemSprite());
  RegisterDropdownEvents();
  addOnce = true;
}

// The button has to be on the entry's own object and the command menu on the dropDown object. A
// missing one is logged, and the entry goes on without that part.
void InventoryItemUI::GetLocalComponents() {
  button = Ref<UIButton>(GetComponent<UIButton>());
  if (Transform* d = dropDown.Get())
    dropdownMenu = Ref<InventoryDropdownMenu>(d->GetComponent<InventoryDropdownMenu>());
  if (!button) Log::Error("{}: an inventory entry without its UIButton", gameObject()->Path());
  if (!dropdownMenu) Log::Error("{}: an inventory entry without its command menu", gameObject()->Path());
}

void InventoryItemUI::RegisterDropdownEvents() {
  InventoryDropdownMenu* menu = dropdownMenu.Get();
  // Without a menu there is nothing to connect; GetLocalComponents has already logged it.
  if (!menu) return;
  if (UIButton* b = menu->UseButton()) b->PostAnimationEvent().AddListener(this, [this] { UseItem(); });
  if (UIButton* b = menu->DropButton()) b->PostAnimationEvent().AddListener(this, [this] { DropItem(); });
  if (UIButton* b = menu->CancelButton()) b->PostAnimationEvent().AddListener(this, [this] { CloseDropdown(); });
}

bool InventoryItemUI::DropdownOpen() const {
  Transform* d = dropDown.Get();
  return d && d->gameObject()->ActiveSelf();
}

void InventoryItemUI::ItemClicked(Item* clicked) {
  Transform* d = dropDown.Get();
  // A click on an entry whose menu is open does nothing, so the unfolding is not restarted.
  if (!d || d->gameObject()->ActiveSelf()) return;
  d->gameObject()->SetActive(true);
  Vec3 s = d->LocalScale();
  // Flattened to zero height first, so the tween has something to unfold: y goes from 0 to 1 while
  // x and z keep their values.
  d->SetLocalScale(Vec3(s.x, 0, s.z));
  Tween::To([d] { return d->LocalScale().y; },
            [r = Ref<Transform>(d)](float y) {
              // The entry may be destroyed while its menu unfolds, so the setter asks the Ref each
              // time and does nothing once the transform is gone. It rereads the scale and
              // replaces only y.
              if (Transform* t = r.Get()) {
                Vec3 c = t->LocalScale();
                t->SetLocalScale(Vec3(c.x, y, c.z));
              }
            },
            1.f, kUnfoldSeconds)
      .SetTarget(d)
      .SetUpdate(true);
  // The clicked item is passed along so the container can tell which menu is to stay open.
  if (IItemContainer* inv = Inventory()) inv->CloseOtherDropdowns(clicked);
}

void InventoryItemUI::CloseDropdown() {
  if (Transform* d = dropDown.Get()) d->gameObject()->SetActive(false);
}

void InventoryItemUI::DropItem() {
  // The entry does not destroy itself here, unlike after equipping; the container is handed the
  // item and deals with it.
  if (IItemContainer* inv = Inventory()) inv->DestroyItem(item.Get());
}

void InventoryItemUI::UseItem() {
  Item* i = item.Get();
  if (!i) return;
  switch (i->GetItemType()) {
    case ItemType::Engine: EquipEngine(); break;
    case ItemType::Weapon: EquipWeapon(); break;
    case ItemType::Consumable: break;
  }
}

// Has three outcomes. If the slot accepts the item, it leaves the inventory and the entry goes. If
// a hand slot is occupied, the two items change places. If a foot slot is occupied, nothing moves
// and the entry stays.
void InventoryItemUI::EquipWeapon() {
  PlayEquipSound(this, equipAudioClip);
  Item* i = item.Get();
  IItemContainer* inv = Inventory();
  PlayerEquipment* equipment = Services::Get<PlayerEquipment>(this);
  if (!i || !inv || !equipment) return;
  EquipSlot place = i->GetEquipSlot();
  // Spine items are engines and go through EquipEngine; an item with no slot cannot be worn.
  if (place == EquipSlot::None || place == EquipSlot::Spine) return;
  ItemSlot* slot = equipment->SlotFor(place);
  if (!slot) return;  // a foot slot the character does not have
  if (slot->EquipItem(i)) {
    // The entry is destroyed only when the container has let go of the item, so an item still in
    // the inventory keeps its entry.
    if (inv->RemoveItemFromMainInventory(i)) Destroy(gameObject());
    return;
  }
  if (place != EquipSlot::RightHand && place != EquipSlot::LeftHand) return;  // a full foot keeps its item
  // The new weapon leaves the inventory before the old one comes back, so a full inventory loses nothing.
  Item* old = slot->ReplaceItem(i);
  // For example, with 10 of 10 places taken, the removal leaves 9 and the old weapon makes it 10
  // again. In the other order the old weapon would need an eleventh place.
  if (inv->RemoveItemFromMainInventory(i)) Destroy(gameObject());
  inv->AddItem(old, false);
}

// Accepts only items made for the spine. An occupied spine is always swapped, whereas EquipWeapon
// leaves an occupied foot slot as it is.
void InventoryItemUI::EquipEngine() {
  PlayEquipSound(this, equipAudioClip);
  Item* i = item.Get();
  IItemContainer* inv = Inventory();
  if (!i || !inv || i->GetEquipSlot() != EquipSlot::Spine) return;
  if (EngineInput* engines = Services::Get<EngineInput>(this)) engines->SetEngineDisplay(i);
  PlayerEquipment* equipment = Services::Get<PlayerEquipment>(this);
  // A missing PlayerEquipment and a missing spine slot both give null here and end at the same
  // return.
  ItemSlot* slot = equipment ? equipment->Spine() : nullptr;
  if (!slot) return;  // the character's back has no holder (said when the slots were made)
  if (slot->EquipItem(i)) {
    if (inv->RemoveItemFromMainInventory(i)) Destroy(gameObject());
    return;
  }
  // As with weapons, the new engine leaves the inventory before the old one comes back, so a full
  // inventory does not lose the old engine.
  Item* old = slot->ReplaceItem(i);
  // The entry belongs to the new engine, so it goes together with it; the old engine is handed
  // back through AddItem below.
  if (inv->RemoveItemFromMainInventory(i)) Destroy(gameObject());
  inv->AddItem(old, true);
}

// ---- panel ----

void InventoryPanel::ShowPanel() {
  Panel::ShowPanel();
  // Paired with HideBanner in HidePanel. A way of closing the panel that bypasses HidePanel would
  // leave the banner on screen.
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->ShowBanner(ads::AdType::BannerTop);
}

void InventoryPanel::HidePanel() {
  Panel::HidePanel();
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
}

}  // namespace ty
