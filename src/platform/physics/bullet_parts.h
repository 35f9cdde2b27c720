#pragma once
// Bullet pieces the physics world builds from: a capsule with a tight box and a joint whose limit
// rows join the solve only near their limits. Header-only so that the raw-Bullet benchmark builds
// its piles from exactly the same parts.
#include <btBulletDynamicsCommon.h>

#include <cmath>

namespace ty::physics_detail {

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

}  // namespace ty::physics_detail
