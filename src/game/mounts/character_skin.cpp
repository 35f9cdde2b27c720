#include "game/mounts/character_skin.h"

#include <functional>
#include <vector>

#include "platform/character/humanoid.h"
#include "platform/core/scene.h"

namespace ty {

TY_REGISTER(SkinPart) { t.Base<Component>(); }

namespace {

// The trees that draw a figure: its own, and its hips when a limp body hangs them elsewhere.
std::vector<Transform*> Roots(const GameObject* figure) {
  std::vector<Transform*> roots{figure->transform()};
  if (auto* rig = const_cast<GameObject*>(figure)->GetComponent<HumanoidRig>())
    if (Transform* hips = rig->GetBoneTransform(HumanBodyBones::Hips); hips && !hips->IsChildOf(figure->transform()))
      roots.push_back(hips);
  return roots;
}

// Every drawn part of the figure, equipment on the holders left out.
void ForEachPart(const GameObject* figure, const std::function<void(GameObject*, MeshRenderer*)>& fn) {
  std::function<void(Transform*)> walk = [&](Transform* t) {
    GameObject* go = t->gameObject();
    if (go->Name() == "ItemHandler") return;
    if (MeshRenderer* r = go->GetComponent<MeshRenderer>()) fn(go, r);
    for (Transform* c : t->Children()) walk(c);
  };
  for (Transform* root : Roots(figure)) walk(root);
}

bool IsExtra(const GameObject* go) { return go->GetComponent<SkinPart>() != nullptr; }

// The body part an extra part sits beside: a drawn sibling that is not itself an extra.
const GameObject* AnchorOf(const GameObject* extra) {
  Transform* parent = extra->transform()->Parent();
  if (!parent) return nullptr;
  for (Transform* s : parent->Children()) {
    const GameObject* go = s->gameObject();
    if (go != extra && go->GetComponent<MeshRenderer>() && !IsExtra(go)) return go;
  }
  return nullptr;
}

}  // namespace

CharacterSkin CharacterSkin::Of(const GameObject* figure) {
  CharacterSkin skin;
  if (!figure) return skin;
  ForEachPart(figure, [&](GameObject* go, MeshRenderer* r) {
    if (!IsExtra(go)) {
      skin.parts[go->Name()] = r->GetMaterial();
      return;
    }
    const GameObject* anchor = AnchorOf(go);
    if (!anchor) return;  // nothing to hang it beside on another figure
    Transform* t = go->transform();
    skin.extras[go->Name()] = {anchor->Name(),  r->mesh,
                                  r->GetMaterial(),   t->LocalPosition() - anchor->transform()->LocalPosition(),
                                  t->LocalRotation(), t->LocalScale()};
  });
  return skin;
}

void CharacterSkin::ApplyTo(GameObject* figure) const {
  if (!figure) return;
  std::map<std::string, GameObject*> body, worn;
  ForEachPart(figure, [&](GameObject* go, MeshRenderer* r) {
    if (IsExtra(go)) worn[go->Name()] = go;
    else body.emplace(go->Name(), go);
    if (auto it = parts.find(go->Name()); it != parts.end() && !IsExtra(go)) r->SetMaterial(it->second);
  });
  // Off with the extra parts of the skin worn before (at once: the destroy only lands at the end of the frame).
  for (auto& [name, go] : worn)
    if (!extras.count(name)) {
      go->SetActive(false);
      go->SetName(name + " (taken off)");
      Destroy(go);
    }
  Scene* scene = figure->GetScene();
  for (const auto& [name, e] : extras) {
    auto anchor = body.find(e.anchor);
    if (anchor == body.end()) continue;  // this figure has no such body part
    Transform* at = anchor->second->transform();
    GameObject* go = nullptr;
    if (auto w = worn.find(name); w != worn.end()) go = w->second;
    if (!go) {
      if (!scene) continue;
      go = scene->CreateObject(name, at->Parent());
      go->SetLayer(anchor->second->Layer());
      go->AddComponent<MeshRenderer>();
      go->AddComponent<SkinPart>();
    }
    if (at->Parent() != go->transform()->Parent()) go->transform()->SetParent(at->Parent(), false);
    go->transform()->SetLocalPosition(at->LocalPosition() + e.offset);
    go->transform()->SetLocalRotation(e.rotation);
    go->transform()->SetLocalScale(e.scale);
    if (MeshRenderer* r = go->GetComponent<MeshRenderer>()) {
      r->mesh = e.mesh;
      r->SetMaterial(e.material);
      // Dressed while hidden (in a cannon, say): it shows and hides with the part it hangs on.
      if (MeshRenderer* ar = anchor->second->GetComponent<MeshRenderer>()) r->SetEnabled(ar->Enabled());
    }
  }
}

}  // namespace ty
