/*
 * Keeps the player's items in step across three places: the list of this scene's inventory, the
 * shared owned list and the entries on screen. Touching a pickup or naming an item at launch leads
 * to AddItem, which writes both lists and then makes an entry; DestroyItem undoes all three. Start
 * rebuilds the inventory and its entries from the owned list, so that list must be updated with
 * every change or a scene reload would bring back the wrong items. Equipped items sit in a
 * separate list that AddItem consults to refuse a second copy.
 */
#include "game/inventory/item_container.h"

#include <algorithm>
#include <cctype>

#include "game/audio/audio_managers.h"
#include "game/feedback/feedback.h"
#include "game/inventory/inventory_screen.h"
#include "game/player/player.h"
#include "game/player/ragdoll.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(ItemContainer) {
  t.Base<Component>();
  t.Field("gridLayout", &ItemContainer::gridLayout);
  t.Field("itemUITemplate", &ItemContainer::itemUITemplate);
  t.Field("capacity", &ItemContainer::capacity);
  t.Field("ownedItems", &ItemContainer::ownedItems);
  t.Field("inventoryItems", &ItemContainer::inventoryItems);
  t.Field("equippedItems", &ItemContainer::equippedItems);
  t.Field("itemUIs", &ItemContainer::itemUIs);
}

TY_REGISTER(MainInventory) {
  t.Base<ItemContainer>();
  t.Field("launchItems", &MainInventory::launchItems);
}

TY_REGISTER(PickupItem) {
  t.Base<Component>();
  t.Field("item", &PickupItem::item);
  t.Field("rotationSpeed", &PickupItem::rotationSpeed);
  t.Field("rotationAxis", &PickupItem::rotationAxis);
  t.Field("pickupAudioClip", &PickupItem::pickupAudioClip);
  t.Field("pickedUp", &PickupItem::pickedUp);
}

namespace {

constexpr float kPickupVolume = 0.55f;

// Removes the first occurrence; false when there is none.
bool RemoveFirst(std::vector<Ref<Item>>& list, const Item* item) {
  // Items are compared by identity, not by name. Only one occurrence goes, so a second copy of the
  // item stays in the list.
  auto it = std::find_if(list.begin(), list.end(), [item](const Ref<Item>& i) { return i.Get() == item; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// ---- container ----

bool ItemContainer::Holds(const std::vector<Ref<Item>>& list, const Item* item) const {
  return std::any_of(list.begin(), list.end(), [item](const Ref<Item>& i) { return i.Get() == item; });
}

void ItemContainer::Start() {
  itemsLayout = Ref<ui::GridLayoutGroup>(GetComponent<ui::GridLayoutGroup>());
  LoadItems();
}

void ItemContainer::LoadItems() {
  OwnedItems* owned = ownedItems.Get();
  if (!owned) return;
  std::vector<Ref<Item>> items = owned->Items();  // a copy: loading never changes the owned list
  for (auto& item : items)
    if (Item* i = item.Get()) LoadItem(i);
}

bool ItemContainer::LoadItem(Item* item) {
  // An item listed twice is loaded once: owned items A, A, B become the inventory A, B. Neither
  // the capacity nor the owned list is touched here, since these items are owned already.
  if (!Holds(inventoryItems, item)) {
    inventoryItems.emplace_back(item);
    CreateItemUI(item);
  }
  return true;
}

bool ItemContainer::AddItem(Item* item, bool disableExistingCheck) {
  if (!item) return false;
  // Only the inventory list counts towards the capacity; worn items take no room. With a capacity
  // of 16, the item that would be the 17th is refused before either list changes.
  if (int(inventoryItems.size()) >= capacity) return false;
  if (!disableExistingCheck && (Holds(inventoryItems, item) || Holds(equippedItems, item))) return false;
  inventoryItems.emplace_back(item);
  if (OwnedItems* owned = ownedItems.Get()) owned->Items().emplace_back(item);
  CreateItemUI(item);
  return true;
}

bool ItemContainer::RemoveItemFromMainInventory(Item* item) {
  OwnedItems* owned = ownedItems.Get();
  // All checks come before the first removal, so either both lists lose one copy or neither does.
  // A container without an owned list therefore always refuses.
  if (!owned || !Holds(inventoryItems, item) || !Holds(owned->Items(), item)) return false;
  RemoveFirst(inventoryItems, item);
  RemoveFirst(owned->Items(), item);
  return true;
}

bool ItemContainer::DestroyItem(Item* item) {
  // A refused removal leaves the entries alone, so an item that is still held doesn't vanish from
  // the screen.
  if (!RemoveItemFromMainInventory(item)) return false;
  for (auto& ui : RefreshItemUIs())
    if (InventoryItemUI* entry = ui.Get(); entry && entry->CurrentItem() == item) Destroy(entry->gameObject());
  return true;
}

bool ItemContainer::SwapItems(Item*, Item*) {
  Log::Error("{}: swapping items is not supported", gameObject()->Path());
  return false;
}

void ItemContainer::CloseOtherDropdowns(Item* item) {
  for (auto& ui : RefreshItemUIs())
    if (InventoryItemUI* entry = ui.Get(); entry && entry->CurrentItem() != item) entry->CloseDropdown();
}

void ItemContainer::AddEquippedItem(Item* item) {
  if (item) equippedItems.emplace_back(item);
}

void ItemContainer::RemoveEquippedItem(Item* item) { RemoveFirst(equippedItems, item); }

void ItemContainer::CreateItemUI(Item* item) {
  GameObject* proto = itemUITemplate.Get();
  ui::GridLayoutGroup* grid = gridLayout.Get();
  // The callers have already updated their lists by now, so a missing template or grid costs only
  // the entry, not the item.
  if (!proto || !grid) return;  // a container without a screen keeps its lists only
  GameObject* clone = Instantiate(proto, grid->transform());
  InventoryItemUI* entry = clone->GetComponent<InventoryItemUI>();
  if (!entry) {
    Log::Error("{}: the entry template has no InventoryItemUI", gameObject()->Path());
    return;
  }
  entry->Initialize(item, this);
  itemUIs.emplace_back(entry);
}

std::vector<Ref<InventoryItemUI>>& ItemContainer::RefreshItemUIs() {
  // A destroyed entry's reference reads as empty. Such references stay in the list until the next
  // call, so code that walks the entries goes through here first.
  std::erase_if(itemUIs, [](const Ref<InventoryItemUI>& e) { return !e; });
  return itemUIs;
}

std::vector<InventoryItemUI*> ItemContainer::Entries() const {
  std::vector<InventoryItemUI*> out;
  ui::GridLayoutGroup* grid = gridLayout.Get();
  if (!grid) return out;
  // Reads the grid's children rather than itemUIs, because their order is what the screen shows.
  // Entries waiting to be destroyed are skipped, so with three entries and the middle one going,
  // LateUpdate numbers the other two 0 and 1 in the same frame.
  for (Transform* c : grid->transform()->Children()) {
    GameObject* go = c->gameObject();
    if (go->PendingDestroy()) continue;
    if (InventoryItemUI* e = go->GetComponent<InventoryItemUI>()) out.push_back(e);
  }
  return out;
}

void ItemContainer::LateUpdate() {
  int i = 0;
  for (InventoryItemUI* e : Entries()) {
    std::string name = "InventoryEntry" + std::to_string(i++);
    // The names are compared first, so an unchanged grid renames nothing.
    if (e->gameObject()->Name() != name) e->gameObject()->SetName(std::move(name));
  }
}

// ---- main inventory ----

void MainInventory::Awake() {
  Services::Offer(this, Services::kLastToWake);
  Engine::Get().AddReport(this, [inv = this](nlohmann::json& r) {
    nlohmann::json names = nlohmann::json::array();
    for (auto& item : inv->inventoryItems)
      if (Item* i = item.Get()) names.push_back(i->Name());
    r["inventory"] = names;
    // The items whose pickups still lie in the level, in scene order.
    nlohmann::json pickups = nlohmann::json::array();
    if (Scene* s = inv->gameObject()->GetScene())
      for (auto& o : s->Objects())
        if (PickupItem* p = o->GetComponent<PickupItem>(); p && !o->PendingDestroy() && p->item)
          pickups.push_back(p->item->Name());
    r["pickups"] = pickups;
  });
}

void MainInventory::Start() {
  // The owned items must load first: a launch item that is already owned is then found by
  // AddItem's check and isn't added twice.
  ItemContainer::Start();
  GiveLaunchItems();
}

void MainInventory::GiveLaunchItems() {
  if (Launch().taken.give) return;
  // Marked as taken before the loop, in the launch state and not in this component, so another
  // inventory that starts later gives nothing, even when some names were not found.
  MutableLaunch().taken.give = true;
  for (const std::string& name : Launch().give) {
    Item* found = nullptr;
    // The loop runs to the end, so of two items with the same name the later one is given.
    for (auto& item : launchItems)
      if (item && item->Name() == name) found = item.Get();
    if (!found) {
      std::string known;
      for (auto& item : launchItems)
        if (item) known += (known.empty() ? "" : ", ") + item->Name();
      Log::Error("--give \"{}\": the items of this scene are {}", name, known.empty() ? "none" : known);
      continue;
    }
    AddItem(found, false);  // as a pickup gives it
  }
}

// ---- pickup ----

void PickupItem::Awake() {
  if (!item) Log::Error("{}: a pickup without an item", gameObject()->Path());
}

void PickupItem::Update() {
  // An axis of almost no length gives no direction to turn about, so the pickup lies still.
  if (glm::length(rotationAxis) < 1e-6f) return;
  Transform* t = transform();
  // Multiplied on the right, the step turns about the pickup's own axis, whatever its starting
  // pose. The default speed of 20 gives 20 * 5 = 100 degrees per second, a full turn in 3.6 s.
  t->SetLocalRotation(t->LocalRotation() * AngleAxis(rotationSpeed * 5.f * Time::DeltaTime(), rotationAxis));
}

void PickupItem::OnTriggerEnter(Collider& other) {
  // Several limbs can touch the pickup before its destruction takes effect; the flag lets only the
  // first one through.
  if (pickedUp) return;
  // Any part of the character: while limp its limbs hang under the ragdoll's container, outside it.
  Transform* root = other.transform()->Root();
  bool isPlayer = root->gameObject()->CompareTag("Player");
  if (!isPlayer)
    if (Player* p = Services::Find<Player>())
      if (vRagdoll* rd = p->Ragdoll(); rd && rd->_ragdollContainer)
        isPlayer = root == rd->_ragdollContainer->transform();
  if (!isPlayer) return;
  if (MainInventory* inv = Services::Get<MainInventory>(this)) inv->AddItem(item.Get(), false);
  if (const Item* it = item.Get()) {
    // Its name as a word on screen: "rifle" is called out as "Rifle".
    char word[32];
    // The name is cut to the buffer's 32 characters, so one of 40 shows its first 32. No
    // terminating zero is needed, as the view below carries the length.
    size_t n = std::min(it->Name().size(), sizeof word);
    std::copy_n(it->Name().begin(), n, word);
    // The cast matters: toupper is undefined for negative values, which a plain char may hold for
    // letters outside ASCII. An empty name has no first letter to change.
    if (n > 0) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
    feedback::Play(FeedbackEvent::Callout(transform()->Position() + vec3::up, std::string_view(word, n),
                                          CalloutTone::Plain, it->ItemSprite()));
  }
  if (pickupAudioClip)
    if (AllAudioManager* audio = Services::Get<AllAudioManager>(this)) audio->PlayClip(pickupAudioClip, kPickupVolume);
  pickedUp = true;
  Destroy(gameObject());
}

}  // namespace ty
