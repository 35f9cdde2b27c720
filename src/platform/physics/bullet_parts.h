#pragma once
// Bullet pieces the physics world builds from: a capsule with a tight box, a joint whose limit
// rows join the solve only near their limits, a solver that gives limit rows fewer passes, and a
// closed-form capsule-box contact. Header-only so
// that the raw-Bullet benchmark builds its piles from exactly the same parts.
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace ty::physics_detail {

// How long a body stays below its sleep threshold before it may sleep; an island sleeps once each
// of its bodies may. Bullet waits two seconds, but in a heap of limbs some part stirs now and then
// and each stir restarts the whole heap's wait: a heap kept awake long after it came to rest. A
// still body sleeps after twenty steps, long enough to tell rest from the top of a bounce.
inline constexpr btScalar kStillBeforeSleep = 0.4f;
// A body that has been still that long is ready to sleep, and stays ready through the small stirs
// of a heap settling, but not once it moves clearly again: at this many times the kinetic energy
// per unit of mass that counts as still (five times the speed).
inline constexpr float kReadyUntilEnergy = 25.f;

// Bullet boxes a capsule as the box around its cylinder's box, up to twice as wide as the capsule
// when it lies slanted (a limb in a heap): every pair of such boxes is a narrow-phase test. The
// box around the end segment grown by the radius holds the whole capsule and no more.
template <class Capsule>
class TightCapsule final : public Capsule {
 public:
  using Capsule::Capsule;
  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
    const btScalar r = this->getRadius();
    btVector3 extent =
        t.getBasis().getColumn(this->getUpAxis()).absolute() * this->getHalfHeight() + btVector3(r, r, r);
    aabbMin = t.getOrigin() - extent;
    aabbMax = t.getOrigin() + extent;
  }
};

// A six-axis joint that solves an angular limit only while the joint is near it. Bullet's joint
// solves both ends of every limited axis in every step (nine rows for a ragdoll joint); a row
// whose limit cannot be reached within the step pushes nothing, so it is left out (three rows for
// a limb swinging freely). "Near": within `reach` of the limit, or as far as the axis turns in two
// steps at its present speed.
class LimitedJoint final : public btGeneric6DofSpring2Constraint {
 public:
  LimitedJoint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
      : btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ) {}
  btScalar reach[3] = {0.05f, 0.05f, 0.05f};  // radians, about three degrees
  btScalar dt = 0.02f;

  void getInfo1(btConstraintInfo1* info) override {
    btGeneric6DofSpring2Constraint::getInfo1(info);
    const btVector3 w = getRigidBodyA().getAngularVelocity() - getRigidBodyB().getAngularVelocity();
    for (int i = 0; i < 3; ++i) {
      btRotationalLimitMotor2* m = getRotationalLimitMotor(i);
      if (m->m_currentLimit != 4 || m->m_enableMotor || m->m_enableSpring) continue;
      const btScalar angle = getAngle(i);
      const btScalar near = reach[i] + 2 * dt * std::abs(w.dot(getAxis(i)));
      if (angle - m->m_loLimit > near && m->m_hiLimit - angle > near) {
        m->m_currentLimit = 0;
        info->m_numConstraintRows -= 2;
      }
    }
  }
};

// Bullet's solver, with the rows of angular limits solved in at most `limitPasses` passes: a limit
// row only stops a turn that the next steps finish, while the joint's anchor rows hold the chain
// together and keep the joint's own passes (twice as many for a light limb on a heavy body).
class LimitPassesSolver final : public btSequentialImpulseConstraintSolver {
 public:
  int limitPasses = 5;
  // Room for a step of `bodies` bodies, `contacts` contact points (two friction rows each) and
  // `jointRows` joint rows: the set-up keeps its arrays when a crowd of scenery streams in.
  void Reserve(int bodies, int contacts, int jointRows) {
    m_tmpSolverBodyPool.reserve(bodies);
    m_tmpSolverContactConstraintPool.reserve(contacts);
    m_tmpSolverContactFrictionConstraintPool.reserve(2 * contacts);
    m_orderTmpConstraintPool.reserve(contacts);
    m_orderFrictionConstraintPool.reserve(2 * contacts);
    m_tmpSolverNonContactConstraintPool.reserve(jointRows);
    m_orderNonContactConstraintPool.reserve(jointRows);
    m_tmpConstraintSizesPool.reserve(jointRows);
  }

 protected:
  btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                        int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                        const btContactSolverInfo& info, btIDebugDraw* debugDrawer) override {
    btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
    for (int i = 0; i < m_tmpSolverNonContactConstraintPool.size(); ++i) {
      btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[i];
      // No linear part and one-sided: a limit (locked axes and motors push both ways).
      const bool angular = row.m_contactNormal1.fuzzyZero() && row.m_contactNormal2.fuzzyZero();
      if (angular && (row.m_lowerLimit == 0 || row.m_upperLimit == 0))
        row.m_overrideNumSolverIterations = std::min(row.m_overrideNumSolverIterations, limitPasses);
    }
    return r;
  }
};

// Capsule against box in closed form, in place of Bullet's general convex test (GJK, and EPA when
// they overlap), which is most of the narrow phase of a heap of limbs. Both shapes are a core with
// a round margin: the capsule a segment with its radius, the box a smaller box with its margin, so
// their distance is the segment's distance to the inner box less both radii. One contact per step
// as the general test gives, which the manifold keeps over steps; a capsule lying along a face
// gets both ends of its stretch over the face at once, so that it rests on two points.
class CapsuleBoxAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                      const btCollisionObjectWrapper* w1, bool swapped)
      : btActivatingCollisionAlgorithm(ci, w0, w1), swapped_(swapped) {
    const btCollisionObject* capsule = (swapped ? w1 : w0)->getCollisionObject();
    const btCollisionObject* box = (swapped ? w0 : w1)->getCollisionObject();
    if (m_dispatcher->needsCollision(capsule, box)) manifold_ = m_dispatcher->getNewManifold(capsule, box);
  }
  ~CapsuleBoxAlgorithm() override {
    if (manifold_) m_dispatcher->releaseManifold(manifold_);
  }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo&,
                        btManifoldResult* out) override {
    if (!manifold_) return;
    out->setPersistentManifold(manifold_);
    const btCollisionObjectWrapper* cw = swapped_ ? w1 : w0;
    const btCollisionObjectWrapper* bw = swapped_ ? w0 : w1;
    const auto* capsule = static_cast<const btCapsuleShape*>(cw->getCollisionShape());
    const auto* box = static_cast<const btBoxShape*>(bw->getCollisionShape());
    const btTransform& tb = bw->getWorldTransform();
    const btTransform& tc = cw->getWorldTransform();
    const btVector3 axis = tc.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
    // The segment in the box's frame.
    const btVector3 a = tb.invXform(tc.getOrigin() + axis), b = tb.invXform(tc.getOrigin() - axis);
    Contacts c;
    Collide(a, b, box->getHalfExtentsWithoutMargin(), capsule->getRadius(), box->getMargin(),
            manifold_->getContactBreakingThreshold() + out->m_closestPointDistanceThreshold, c);
    for (int i = 0; i < c.n; ++i) out->addContactPoint(tb.getBasis() * c.normal[i], tb * c.onBox[i], c.depth[i]);
    if (manifold_->getNumContacts()) out->refreshContactPoints();
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;  // sweeps go through the world's own swept-sphere test
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_) manifolds.push_back(manifold_);
  }

  // Contacts in the box's frame: the normal points from the box to the capsule, the point lies on
  // the box's surface, the depth is negative where they overlap.
  struct Contacts {
    int n = 0;
    btVector3 normal[2], onBox[2];
    btScalar depth[2];
    void Add(const btVector3& normal_, const btVector3& onBox_, btScalar depth_) {
      normal[n] = normal_;
      onBox[n] = onBox_;
      depth[n] = depth_;
      ++n;
    }
  };

  // The capsule of segment a-b and `radius` against the box of `core` half extents and `margin`;
  // contacts closer than `reach`.
  static void Collide(const btVector3& a, const btVector3& b, const btVector3& core, btScalar radius, btScalar margin,
                      btScalar reach, Contacts& out) {
    const btScalar round = radius + margin;
    const btVector3 d = b - a;
    // The point of the segment nearest the inner box: the distance squared is convex and piecewise
    // quadratic in the segment parameter, with its pieces bounded where a coordinate crosses a face.
    btScalar cuts[8];
    int n = 0;
    cuts[n++] = 0;
    cuts[n++] = 1;
    for (int i = 0; i < 3; ++i) {
      if (std::abs(d[i]) < btScalar(1e-12)) continue;
      for (btScalar face : {-core[i], core[i]}) {
        btScalar t = (face - a[i]) / d[i];
        if (t > 0 && t < 1) cuts[n++] = t;
      }
    }
    for (int i = 1; i < n; ++i)  // a handful: insertion
      for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; --j) std::swap(cuts[j - 1], cuts[j]);
    btScalar bestT = 0, best = SIMD_INFINITY;
    for (int k = 0; k + 1 < n; ++k) {
      const btScalar t0 = cuts[k], t1 = cuts[k + 1];
      const btVector3 mid = a + d * ((t0 + t1) * btScalar(0.5));
      btScalar num = 0, den = 0;
      for (int i = 0; i < 3; ++i) {
        if (mid[i] > core[i]) {
          num += (a[i] - core[i]) * d[i];
          den += d[i] * d[i];
        } else if (mid[i] < -core[i]) {
          num += (a[i] + core[i]) * d[i];
          den += d[i] * d[i];
        }
      }
      btScalar t = den > btScalar(1e-12) ? std::clamp(-num / den, t0, t1) : t0;
      btScalar dist2 = Outside(a + d * t, core).length2();
      if (dist2 < best) {
        best = dist2;
        bestT = t;
      }
    }
    if (best > btScalar(1e-12)) {
      const btVector3 p = a + d * bestT;
      const btVector3 off = Outside(p, core);
      const btScalar dist = std::sqrt(best);
      if (dist - round > reach) return;
      const btVector3 normal = off / dist;
      // Beside a face (one coordinate outside it) and nearly along it: both ends over the face.
      int outside = 0, face = 0;
      for (int i = 0; i < 3; ++i)
        if (off[i] != 0) {
          ++outside;
          face = i;
        }
      if (outside == 1 && AlongFace(d, face) &&
          FaceContacts(a, d, core, face, off[face] > 0 ? 1 : -1, round, margin, reach, out))
        return;
      out.Add(normal, p - off + normal * margin, dist - round);
      return;
    }
    // The segment reaches into the inner box: the shortest way out, among the box's faces and the
    // directions across both the segment and an edge of the box.
    btScalar least = SIMD_INFINITY;
    btVector3 way(0, 1, 0);
    int wayFace = -1;  // a face's axis, or -1 - the axis of the edge the way crosses
    const btVector3 mid = (a + b) * btScalar(0.5), half = d * btScalar(0.5);
    auto tryAxis = [&](const btVector3& u, int faceIndex) {
      const btScalar boxReach = core.dot(u.absolute());
      const btScalar segReach = std::abs(half.dot(u));
      const btScalar at = mid.dot(u);
      const btScalar up = boxReach + segReach - at, down = boxReach + segReach + at;  // to move out along +u, -u
      if (up < least) {
        least = up;
        way = u;
        wayFace = faceIndex;
      }
      if (down < least) {
        least = down;
        way = -u;
        wayFace = faceIndex;
      }
    };
    for (int i = 0; i < 3; ++i) {
      btVector3 u(0, 0, 0);
      u[i] = 1;
      tryAxis(u, i);
    }
    const btScalar len2 = d.length2();
    if (len2 > btScalar(1e-12)) {
      for (int i = 0; i < 3; ++i) {
        btVector3 e(0, 0, 0);
        e[i] = 1;
        btVector3 u = d.cross(e);
        const btScalar l2 = u.length2();
        if (l2 < btScalar(1e-6) * len2) continue;  // along that edge: a face direction already
        tryAxis(u / std::sqrt(l2), -1 - i);
      }
    }
    if (wayFace >= 0 && AlongFace(d, wayFace) &&
        FaceContacts(a, d, core, wayFace, way[wayFace] > 0 ? 1 : -1, round, margin, reach, out))
      return;
    // The deepest point of the segment along the way out, on the capsule's surface, and the point
    // of the box's surface the overlap reaches to.
    btScalar ta = a.dot(way), tb = b.dot(way);
    btVector3 deep = std::abs(ta - tb) < btScalar(1e-6) ? mid : (ta < tb ? a : b);
    if (wayFace < 0) deep = NearestToEdge(a, d, core, way, -1 - wayFace);
    const btVector3 onCapsule = deep - way * radius;
    const btScalar depth = -(least + round);
    out.Add(way, onCapsule - way * depth, depth);
  }

 private:
  // How far a point lies outside the box, along each axis.
  static btVector3 Outside(const btVector3& p, const btVector3& core) {
    btVector3 o(0, 0, 0);
    for (int i = 0; i < 3; ++i) o[i] = p[i] > core[i] ? p[i] - core[i] : p[i] < -core[i] ? p[i] + core[i] : 0;
    return o;
  }
  static bool AlongFace(const btVector3& d, int face) {
    return d[face] * d[face] < btScalar(0.04) * d.length2();  // within about 11 degrees
  }
  // The segment's stretch over the face (its coordinates within the face's bounds), each end a
  // contact when within reach; false when nothing of it lies over the face.
  static bool FaceContacts(const btVector3& a, const btVector3& d, const btVector3& core, int face, int side,
                           btScalar round, btScalar margin, btScalar reach, Contacts& out) {
    btScalar t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
      if (i == face) continue;
      if (std::abs(d[i]) < btScalar(1e-12)) {
        if (a[i] > core[i] || a[i] < -core[i]) return false;
        continue;
      }
      btScalar lo = (-core[i] - a[i]) / d[i], hi = (core[i] - a[i]) / d[i];
      if (lo > hi) std::swap(lo, hi);
      t0 = std::max(t0, lo);
      t1 = std::min(t1, hi);
    }
    if (t0 > t1) return false;
    btVector3 normal(0, 0, 0);
    normal[face] = btScalar(side);
    const int before = out.n;
    for (btScalar t : {t0, t1}) {
      btVector3 p = a + d * t;
      btScalar depth = p[face] * btScalar(side) - core[face] - round;
      if (depth > reach) continue;
      btVector3 onBox = p;
      onBox[face] = btScalar(side) * (core[face] + margin);
      out.Add(normal, onBox, depth);
      if (t1 - t0 < btScalar(1e-4)) break;  // one point
    }
    return out.n > before;
  }
  // The segment's point nearest the box's edge along axis `along` that the way out `way` (across
  // the segment and that edge) leaves from.
  static btVector3 NearestToEdge(const btVector3& a, const btVector3& d, const btVector3& core, const btVector3& way,
                                 int along) {
    btVector3 p0, dir(0, 0, 0);
    for (int i = 0; i < 3; ++i) p0[i] = way[i] >= 0 ? core[i] : -core[i];
    p0[along] = -core[along];
    dir[along] = 2 * core[along];
    // Closest points of two segments: a + d s and p0 + dir t.
    const btVector3 r = a - p0;
    const btScalar aa = d.dot(d), ee = dir.dot(dir), f = dir.dot(r), c = d.dot(r), bb = d.dot(dir);
    const btScalar den = aa * ee - bb * bb;
    btScalar s = den > btScalar(1e-12) ? std::clamp((bb * f - c * ee) / den, btScalar(0), btScalar(1)) : 0;
    btScalar t = ee > btScalar(1e-12) ? std::clamp((bb * s + f) / ee, btScalar(0), btScalar(1)) : 0;
    s = aa > btScalar(1e-12) ? std::clamp((bb * t - c) / aa, btScalar(0), btScalar(1)) : 0;
    return a + d * s;
  }

  btPersistentManifold* manifold_ = nullptr;
  bool swapped_;

 public:
  struct CreateFunc final : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(int(sizeof(CapsuleBoxAlgorithm)));
      return new (mem) CapsuleBoxAlgorithm(ci, w0, w1, m_swapped);
    }
  };
};

// The closed-form algorithms above, on a dispatcher made from `config`. The dispatcher hands out
// algorithm memory from the configuration's pool, whose blocks fit Bullet's own algorithms: ours
// fits the smallest of them.
inline void UseClosedFormContacts(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config) {
  static CapsuleBoxAlgorithm::CreateFunc capsuleBox(false), boxCapsule(true);
  if (int(sizeof(CapsuleBoxAlgorithm)) > config.getCollisionAlgorithmPool()->getElementSize()) return;
  dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule);
}

}  // namespace ty::physics_detail
