/*
 * Copies an object tree in two passes: the first builds the objects with fresh components and
 * records old and new pointers in a CloneContext, the second copies the component fields with that
 * map at hand. Both Instantiate forms find the running scene and pass it to CloneTree, which
 * places the root and lets the scene adopt it last.
 */
#include <functional>

#include "platform/core/assert.h"
#include "platform/core/engine.h"
#include "platform/core/gameobject.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace ty {

GameObject* CloneTree(const GameObject* original, Scene* into, Transform* parent, const Vec3* pos, const Quat* rot) {
  if (!original) return nullptr;
  CloneContext ctx;
  std::vector<std::pair<const Component*, Component*>> pairs;

  std::function<GameObject*(const GameObject*, GameObject*)> build = [&](const GameObject* src, GameObject* dstParent) {
    auto* dst = new GameObject(src->Name());
    dst->SetTag(src->Tag());
    dst->SetLayer(src->Layer());
    dst->activeSelf_ = src->ActiveSelf();
    dst->contentId = src->contentId;
    Transform* st = src->transform();
    Transform* dt = dst->transform();
    if (dstParent) {
      dt->parent_ = dstParent->transform();
      dstParent->transform()->children_.push_back(dt);
    }
    dt->lpos_ = st->LocalPosition();
    dt->lrot_ = st->LocalRotation();
    dt->lscale_ = st->LocalScale();
    dt->MarkDirty();
    ctx.map[src] = dst;
    ctx.map[st] = dt;
    for (auto& c : src->Components()) {
      // The new GameObject already has its transform, filled in above, so copying st here would
      // give it a second one.
      if (c.get() == st || c->IsDestroyed()) continue;
      const TypeInfo& type = c->Type();
      if (!type.create) {
        Log::Error("Cannot clone component {} of \"{}\"", type.name, src->Path());
        continue;
      }
      std::unique_ptr<Component> copy(static_cast<Component*>(type.create()));
      copy->go_ = dst;
      copy->enabled_ = c->Enabled();
      copy->contentId = c->contentId;
      ctx.map[c.get()] = copy.get();
      pairs.emplace_back(c.get(), copy.get());
      dst->components_.push_back(std::move(copy));
      ++GameObject::componentsVersion_;
    }
    for (Transform* ch : st->Children()) build(ch->gameObject(), dst);
    return dst;
  };

  GameObject* root = build(original, nullptr);
  // Waits until the whole tree stands: a field of the root may refer to a component of the last
  // child, which has no entry in ctx.map earlier.
  for (auto& [src, dst] : pairs) CopyFields(dst, src, src->Type(), ctx);

  if (parent) {
    root->transform()->parent_ = parent;
    parent->children_.push_back(root->transform());
    root->transform()->MarkDirty();
  }
  if (pos || rot) {
    Transform* t = root->transform();
    // A world pose, so it is set after the parent is linked: under an unrotated, unscaled parent
    // at x = 10, pos x = 12 gives local x = 2. A missing half keeps its current world value.
    t->SetPositionAndRotation(pos ? *pos : t->Position(), rot ? *rot : t->Rotation());
  }
  if (into) {
    into->Adopt(root);
  } else {
    // A detached copy (another template) is owned by whoever asked for it.
  }
  return root;
}

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  Engine* e = Engine::Current();
  Scene* s = e ? e->ActiveScene() : nullptr;
  if (!s) {
    TY_ASSERT_FAILED("Instantiate without a running scene");
    return nullptr;
  }
  // Without a parent the copy takes the original's world pose: local x = 1 under a plain parent at
  // x = 5 lands at 6. With a parent, the local pose is kept beneath it.
  if (!parent) {
    Vec3 p = original->transform()->Position();
    Quat r = original->transform()->Rotation();
    return CloneTree(original, s, nullptr, &p, &r);
  }
  return CloneTree(original, s, parent);
}

GameObject* Instantiate(const GameObject* original, Vec3 position, Quat rotation, Transform* parent) {
  Engine* e = Engine::Current();
  Scene* s = e ? e->ActiveScene() : nullptr;
  if (!s) {
    TY_ASSERT_FAILED("Instantiate without a running scene");
    return nullptr;
  }
  if (!original) {  // a template the content names that could not be loaded (an error line of its own)
    Log::Error("Instantiate of a missing template");
    return nullptr;
  }
  return CloneTree(original, s, parent, &position, &rotation);
}

}  // namespace ty
