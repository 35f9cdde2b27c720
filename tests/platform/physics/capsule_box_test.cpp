// The closed-form capsule-box contact against Bullet's general convex test on the same shapes.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <random>

#include "platform/physics/bullet_parts.h"

namespace ty::physics_detail {
namespace {

struct Closest : btDiscreteCollisionDetectorInterface::Result {
  btVector3 normal{0, 0, 0}, point{0, 0, 0};
  btScalar depth = SIMD_INFINITY;
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& n, const btVector3& p, btScalar d) override {
    if (d < depth) {
      normal = n;
      point = p;
      depth = d;
    }
  }
};

// Random capsules near, on, across and inside random boxes (limbs against a torso or the ground).
TEST(CapsuleBoxTest, AgreesWithTheGeneralConvexTest) {
  std::mt19937 rng(21);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const btScalar reach = 0.02f;
  int touching = 0, overlapping = 0, apart = 0;
  for (int i = 0; i < 4000; ++i) {
    SCOPED_TRACE(i);
    const btVector3 half(uni(0.08f, 0.4f), uni(0.08f, 0.4f), uni(0.08f, 0.4f));
    btBoxShape box(half);
    box.setMargin(std::min(0.04f, 0.2f * float(half[half.minAxis()])));
    const float radius = uni(0.04f, 0.1f), cyl = i % 10 == 0 ? 0.f : uni(0.f, 0.5f);
    btCapsuleShape capsule(radius, cyl);
    btQuaternion qb(btVector3(uni(-1, 1), uni(-1, 1), uni(-1, 1)).normalized(), uni(0, 6.28f));
    btQuaternion qc(btVector3(uni(-1, 1), uni(-1, 1), uni(-1, 1)).normalized(), uni(0, 6.28f));
    // A fifth lie along a face, the way limbs rest on the ground.
    if (i % 5 == 1) qc = qb * btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI + uni(-0.05f, 0.05f));
    const btTransform tb(qb, btVector3(uni(-1, 1), uni(-1, 1), uni(-1, 1)));
    const btVector3 local(uni(-1, 1) * (half.x() + 0.3f), uni(-1, 1) * (half.y() + 0.3f),
                          uni(-1, 1) * (half.z() + 0.3f));
    const btTransform tc(qc, tb * local);

    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(&capsule, &box, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = tc;
    in.m_transformB = tb;
    Closest general;
    gjk.getClosestPoints(in, general, nullptr);

    const btVector3 axis = tc.getBasis().getColumn(1) * capsule.getHalfHeight();
    CapsuleBoxAlgorithm::Contacts c;
    CapsuleBoxAlgorithm::Collide(tb.invXform(tc.getOrigin() + axis), tb.invXform(tc.getOrigin() - axis),
                                 box.getHalfExtentsWithoutMargin(), radius, box.getMargin(), reach, c);
    if (general.depth > reach + 1e-3f) {
      EXPECT_EQ(c.n, 0) << "depth " << general.depth;
      ++apart;
      continue;
    }
    if (general.depth < reach - 1e-3f) {
      ASSERT_GT(c.n, 0) << "depth " << general.depth;
    }
    if (c.n == 0) continue;
    int deepest = 0;
    for (int k = 1; k < c.n; ++k)
      if (c.depth[k] < c.depth[deepest]) deepest = k;
    (general.depth < 0 ? overlapping : touching)++;
    // EPA's depth is good to about a millimetre; the closest distance to far less.
    EXPECT_NEAR(c.depth[deepest], general.depth, general.depth < 0 ? 3e-3f : 5e-4f);
    for (int k = 0; k < c.n; ++k) {
      const btVector3 n = tb.getBasis() * c.normal[k], onBox = tb * c.onBox[k];
      EXPECT_NEAR(n.length(), 1, 1e-4f);
      // The point lies on the box's surface, and the capsule's point a depth along the normal
      // lies on the capsule's.
      const btVector3 onCapsule = onBox + n * c.depth[k];
      EXPECT_TRUE(box.isInside(tb.invXform(onBox), box.getMargin() + 1e-3f));
      const btVector3 p = tc.invXform(onCapsule);
      const float y = std::clamp(float(p.y()), -float(capsule.getHalfHeight()), float(capsule.getHalfHeight()));
      EXPECT_NEAR((p - btVector3(0, y, 0)).length(), radius, 2e-3f);
    }
    // Where the closest point is one and clear (not a tie along a face or an edge), the same way.
    if (c.n == 1 && general.depth > 1e-3f) {
      EXPECT_GT(general.normal.dot(tb.getBasis() * c.normal[0]), 0.99f);
    }
  }
  EXPECT_GT(touching, 100);
  EXPECT_GT(overlapping, 300);
  EXPECT_GT(apart, 300);
}

// A capsule lying on a face rests on both ends of its stretch over the face.
TEST(CapsuleBoxTest, ALimbLyingOnTheGroundRestsOnTwoPoints) {
  const btVector3 core(50, 0.46f, 50);
  CapsuleBoxAlgorithm::Contacts c;
  // 1 cm into the ground, 4 mm higher at one end.
  CapsuleBoxAlgorithm::Collide(btVector3(-0.2f, 0.55f, 0), btVector3(0.2f, 0.554f, 0), core, 0.06f, 0.04f, 0.02f, c);
  ASSERT_EQ(c.n, 2);
  EXPECT_NEAR(c.depth[0], -0.01f, 1e-5f);
  EXPECT_NEAR(c.depth[1], -0.006f, 1e-5f);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(c.normal[k].y(), 1, 1e-6f);
    EXPECT_NEAR(c.onBox[k].y(), 0.5f, 1e-6f);
  }
  EXPECT_NEAR(c.onBox[0].x(), -0.2f, 1e-6f);
  EXPECT_NEAR(c.onBox[1].x(), 0.2f, 1e-6f);
}

}  // namespace
}  // namespace ty::physics_detail
