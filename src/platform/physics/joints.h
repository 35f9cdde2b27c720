#pragma once
// Joints between a body and another body (or the world). A joint sits on an object with a Rigidbody;
// `connectedBody` none anchors it to the world. The pose the two bodies have when the joint first
// joins the world is its rest pose: limits are measured from there.
//
// Frames: `anchor` and `axis` are in the joint object's local space; `connectedAnchor` in the
// connected body's local space (world space without one) and, with autoConfigureConnectedAnchor,
// is computed so that both anchors meet at the start.
#include <limits>

#include "platform/physics/physics.h"

namespace ty {

struct SoftJointLimit {
  TY_STRUCT(SoftJointLimit)
  float limit = 0;  // degrees for angular limits, metres for linear ones
  float bounciness = 0;
  float contactDistance = 0;
  bool operator==(const SoftJointLimit&) const = default;
};

enum class ConfigurableJointMotion { Locked, Limited, Free };

}  // namespace ty

TY_ENUM(ty::ConfigurableJointMotion, Locked, Limited, Free)

namespace ty {

class Joint : public Component {
  TY_OBJECT(Joint)
 public:
  Ref<Rigidbody> connectedBody;
  Vec3 anchor{0};
  Vec3 axis{1, 0, 0};
  Vec3 connectedAnchor{0};
  bool autoConfigureConnectedAnchor = true;
  float breakForce = std::numeric_limits<float>::infinity();
  float breakTorque = std::numeric_limits<float>::infinity();
  bool enableCollision = false;

  ~Joint() override;
  // Re-anchors to another body (or the world) at the current poses.
  void SetConnectedBody(Rigidbody* body);
  // The force the joint applied over the last step (newtons, on this body).
  Vec3 currentForce() const;
  bool IsBroken() const { return broken_; }

  void OnEnable() override;
  void OnDisable() override;

  // ---- used by the physics world ----
  // Axis motions and limits: linear then angular (X = axis, Y = second axis, Z = their cross).
  struct Limits {
    float lo[6] = {0, 0, 0, 0, 0, 0};
    float hi[6] = {0, 0, 0, 0, 0, 0};  // lo > hi: free; lo == hi: locked (radians for angular)
    float bounce[6] = {0, 0, 0, 0, 0, 0};
    bool operator==(const Limits&) const = default;
  };
  virtual Vec3 SecondAxis() const { return Vec3(0, 1, 0); }
  virtual Limits GetLimits() const = 0;
  virtual bool Projects(float& distance) const { return false; }

 protected:
  Joint() = default;

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  PhysicsWorld* world_ = nullptr;
  physics_detail::JointHandle* h_ = nullptr;
  bool broken_ = false;
};

// A ragdoll joint: twist about `axis` between the low and high twist limits, swing about `swingAxis`
// within ±swing1Limit and about their cross within ±swing2Limit (degrees).
class CharacterJoint final : public Joint {
  TY_OBJECT(CharacterJoint)
 public:
  Vec3 swingAxis{0, 1, 0};
  SoftJointLimit lowTwistLimit{-20, 0, 0};
  SoftJointLimit highTwistLimit{70, 0, 0};
  SoftJointLimit swing1Limit{40, 0, 0};
  SoftJointLimit swing2Limit{40, 0, 0};
  bool enableProjection = false;
  float projectionDistance = 0.1f;  // anchors further apart than this are pulled together
  float projectionAngle = 180;

  Vec3 SecondAxis() const override { return swingAxis; }
  Limits GetLimits() const override;
  bool Projects(float& distance) const override {
    distance = projectionDistance;
    return enableProjection;
  }
};

// Each of the six axes locked, limited or free. Linear limits use linearLimit (metres) on every
// limited axis; angular X uses the low/high limits, Y and Z are symmetric (degrees).
class ConfigurableJoint final : public Joint {
  TY_OBJECT(ConfigurableJoint)
 public:
  Vec3 secondaryAxis{0, 1, 0};
  ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
  SoftJointLimit linearLimit;
  SoftJointLimit lowAngularXLimit;
  SoftJointLimit highAngularXLimit;
  SoftJointLimit angularYLimit;
  SoftJointLimit angularZLimit;

  Vec3 SecondAxis() const override { return secondaryAxis; }
  Limits GetLimits() const override;
};

// Holds the two bodies at their relative pose.
class FixedJoint final : public Joint {
  TY_OBJECT(FixedJoint)
 public:
  Limits GetLimits() const override { return Limits{}; }
};

}  // namespace ty
