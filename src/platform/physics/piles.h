#pragma once
// Piles: things standing mostly inside many others on one spot. Every two colliders of a pile touch,
// so the physics world pays for all of those pairs at once (their contacts in every step, and
// taking each one apart again): a thousand spheres on one spot cost 50 ms a frame, two thousand
// cannons hung the game. A scene that starts with a pile of moving bodies, or a saved creation
// that holds a pile of props, leaves the piled part out. Things that merely touch, rest on each
// other or overlap at a joint stand inside a few others at most.
#include <cstddef>
#include <vector>

#include "platform/math/math.h"

namespace ty {

class Scene;

class PileFilter {
 public:
  // A box standing mostly inside this many boxes kept before it is left out.
  static constexpr int kMostInside = 8;
  // True, and the box is kept, unless it stands mostly inside kMostInside kept boxes (mostly: the
  // two share at least half of the smaller one).
  bool Admit(Vec3 min, Vec3 max);

 private:
  struct Box {
    Vec3 min, max;
  };
  std::vector<Box> kept_;
};

// Switches off the objects of the moving bodies that `scene` (not yet started) holds piled inside
// others, the first ones of a pile in scene order kept, with one error line. Returns how many.
size_t LeaveOutPiledBodies(Scene& scene);

}  // namespace ty
