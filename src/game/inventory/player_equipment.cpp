/*
 * Puts items on the character's bones and keeps track of the objects that show them. On start the
 * equipment finds the holders on the hands and back and gives each a slot. A slot equips by
 * cloning the item's template under its holder, then reports the clone to the equipment and the
 * item to the main inventory; replacing withdraws both before the new item goes on. Hiding records
 * the renderers it switches off, and showing works from that record.
 */
#include "game/inventory/player_equipment.h"

#include <functional>

#include "game/inventory/item_container.h"
#include "game/player/ragdoll.h"
#include "platform/character/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(ItemSlot) {
  t.Base<Component>();
  t.Field("equippedItem", &ItemSlot::equippedItem);
  t.Field("equippedItemObject", &ItemSlot::equippedItemObject);
}

TY_REGISTER(PlayerEquipment) {
  t.Base<Component>();
  t.Field("rightHand", &PlayerEquipment::rightHand);
  t.Field("leftHand", &PlayerEquipment::leftHand);
  t.Field("leftFoot", &PlayerEquipment::leftFoot);
  t.Field("rightFoot", &PlayerEquipment::rightFoot);
  t.Field("spine", &PlayerEquipment::spine);
  t.Method("HideEquipment", &PlayerEquipment::HideEquipment);
  t.Method("ShowEquipment", &PlayerEquipment::ShowEquipment);
}

// ---- slot ----

bool ItemSlot::EquipItem(Item* item) {
  if (equippedItem || !item) return false;
  equippedItem = Ref<Item>(item);
  if (GameObject* proto = item->ItemTemplate()) {
    // Posed at the holder before it wakes, then hung under it as it stands.
    Transform* holder = transform();
    GameObject* clone = Instantiate(proto, holder->Position(), holder->Rotation());
    clone->transform()->SetParent(holder, true);
    // Hanging the clone under the holder keeps its world pose, so the local pose is then reset to
    // sit exactly on the holder. The scale is left as the template and the parenting made it.
    clone->transform()->SetLocalPosition(Vec3(0));
    clone->transform()->SetLocalRotation(QuatIdentity());
    equippedItemObject = Ref<GameObject>(clone);
    if (PlayerEquipment* e = Services::Get<PlayerEquipment>(this)) e->AddItemObject(clone);
  } else {
    // The item still counts as equipped: the slot is full and the inventory is told, but there is
    // no clone to show.
    Log::Error("Item \"{}\" has no template to put on the character", item->Name());
  }
  if (MainInventory* inv = Services::Get<MainInventory>(this)) inv->AddEquippedItem(item);
  return true;
}

Item* ItemSlot::ReplaceItem(Item* item) {
  // Remembered before the slot is cleared, as it is the return value. No other list receives the
  // old item here, so what becomes of it is up to the caller. An empty slot returns null.
  Item* current = equippedItem.Get();
  if (PlayerEquipment* e = Services::Get<PlayerEquipment>(this)) e->RemoveItemObject(equippedItemObject.Get());
  if (MainInventory* inv = Services::Get<MainInventory>(this)) inv->RemoveEquippedItem(current);
  // Switched off now, so that its components let go (an engine hides its control) before the new
  // item's clone wakes, not at the end of the frame when it is destroyed.
  if (GameObject* o = equippedItemObject.Get()) {
    o->SetActive(false);
    Destroy(o);
  }
  // EquipItem refuses a full slot, so the old item has to be cleared first. With a null `item` the
  // slot simply ends up empty.
  equippedItem.Reset();
  equippedItemObject.Reset();
  EquipItem(item);
  return current;
}

// ---- equipment ----

void PlayerEquipment::Awake() {
  Services::Offer(this, Services::kLastToWake);
  // The run report: what each body place holds (null when empty) and the shots fired.
  Engine::Get().AddReport(this, [e = this](nlohmann::json& r) {
    nlohmann::json slots = nlohmann::json::object();
    // A place without a slot gets no key at all, so a null in the report means a slot that exists
    // and is empty.
    for (EquipSlot s :
         {EquipSlot::RightHand, EquipSlot::LeftHand, EquipSlot::LeftFoot, EquipSlot::RightFoot, EquipSlot::Spine})
      if (ItemSlot* slot = e->SlotFor(s)) {
        Item* item = slot->EquippedItem();
        slots[std::string(EnumName(s))] = item ? nlohmann::json(item->Name()) : nlohmann::json(nullptr);
      }
    r["equipment"] = slots;
    r["equipmentDrawn"] = e->DrawnRenderers();
    r["rifleShots"] = e->weaponShots;
  });
}

ItemSlot* PlayerEquipment::SlotFor(EquipSlot slot) const {
  switch (slot) {
    case EquipSlot::RightHand: return RightHand();
    case EquipSlot::LeftHand: return LeftHand();
    case EquipSlot::LeftFoot: return LeftFoot();
    case EquipSlot::RightFoot: return RightFoot();
    case EquipSlot::Spine: return Spine();
    case EquipSlot::None: break;
  }
  return nullptr;
}

void PlayerEquipment::GetEquipTransforms() {
  animator = Ref<Animator>(GetComponent<Animator>());
  Animator* a = animator.Get();
  if (!a) {
    Log::Error("{}: PlayerEquipment belongs on the character, beside its animator", gameObject()->Path());
    return;
  }
  // A missing bone and a missing holder end alike: an error line and an empty reference, for which
  // SlotFor returns null. A slot already on the holder is reused, so whatever it holds is kept.
  auto holderSlot = [this](Transform* parent, const char* bone) -> Ref<ItemSlot> {
    Transform* holder = parent ? parent->Find("ItemHandler") : nullptr;
    if (!holder) {
      Log::Error("{}: the {} has no \"ItemHandler\" holder", gameObject()->Path(), bone);
      return {};
    }
    ItemSlot* slot = holder->gameObject()->GetComponent<ItemSlot>();
    return Ref<ItemSlot>(slot ? slot : holder->gameObject()->AddComponent<ItemSlot>());
  };
  rightHand = holderSlot(a->GetBoneTransform(HumanBodyBones::RightHand), "right hand");
  leftHand = holderSlot(a->GetBoneTransform(HumanBodyBones::LeftHand), "left hand");
  // The back's holder hangs one bone above the spine.
  Transform* spineBone = a->GetBoneTransform(HumanBodyBones::Spine);
  spine = holderSlot(spineBone && spineBone->ChildCount() > 0 ? spineBone->GetChild(0) : nullptr, "spine");
}

void PlayerEquipment::AddItemObject(GameObject* itemObject) {
  if (itemObject) equippedItemsObjects.emplace_back(itemObject);
}

void PlayerEquipment::RemoveItemObject(GameObject* itemObject) {
  // References to clones that are already gone are swept out too, so a null argument still tidies
  // the list.
  std::erase_if(equippedItemsObjects, [itemObject](const Ref<GameObject>& o) { return o == itemObject || !o; });
}

void PlayerEquipment::HideEquipment() {
  renderers.clear();
  std::function<void(Transform*, bool)> walk = [&](Transform* t, bool held) {
    GameObject* go = t->gameObject();
    if (!go->ActiveInHierarchy()) return;
    // `held` is passed by value: once a holder is met it stays true for everything below, while
    // the holder's siblings keep their parent's answer.
    held = held || go->Name() == "ItemHandler";
    if (held)
      for (MeshRenderer* r : go->GetComponents<MeshRenderer>())
        if (r->Enabled()) renderers.emplace_back(r);
    for (Transform* c : t->Children()) walk(c, held);
  };
  walk(transform(), false);
  // A limp character's bones hang outside it, in the ragdoll's container.
  if (vRagdoll* rd = GetComponent<vRagdoll>())
    if (Transform* hips = rd->characterHips.Get(); hips && !hips->IsChildOf(transform())) walk(hips, false);
  for (auto& r : renderers) r->SetEnabled(false);
}

int PlayerEquipment::DrawnRenderers() const {
  int n = 0;
  // Inactive clones add nothing, which leaves out one that ReplaceItem has just switched off.
  for (const Ref<GameObject>& o : equippedItemsObjects)
    if (GameObject* go = o.Get(); go && go->ActiveInHierarchy())
      for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>()) n += r->Enabled();
  return n;
}

void PlayerEquipment::ShowEquipment() {
  // A recorded renderer may have been destroyed since, for instance when its item was replaced
  // while hidden, so each reference is checked.
  for (auto& r : renderers)
    if (MeshRenderer* m = r.Get()) m->SetEnabled(true);
}

}  // namespace ty
