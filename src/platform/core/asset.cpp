/*
 * Registers the data asset base type and frees object trees that no scene owns.
 */
#include "platform/core/asset.h"

#include <functional>

namespace ty {

TY_REGISTER(DataAsset) {}

void DeleteDetachedTree(GameObject* root) {
  if (!root || root->GetScene()) return;
  // Listed parents first and deleted backwards, so children go before their parent.
  std::vector<GameObject*> all;
  std::function<void(GameObject*)> walk = [&](GameObject* g) {
    all.push_back(g);
    for (Transform* c : g->transform()->Children()) walk(c->gameObject());
  };
  walk(root);
  for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
}

}  // namespace ty
