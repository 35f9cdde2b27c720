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
  // Fields; a change reaches the simulation before the next step.
  const Ref<Rigidbody>& ConnectedBody() const { return connectedBody_; }
  Vec3 Anchor() const { return anchor_; }
  void SetAnchor(Vec3 v) {
    anchor_ = v;
    Changed();
  }
  Vec3 Axis() const { return axis_; }
  void SetAxis(Vec3 v) {
    axis_ = v;
    Changed();
  }
  Vec3 ConnectedAnchor() const { return connectedAnchor_; }
  void SetConnectedAnchor(Vec3 v) {
    connectedAnchor_ = v;
    Changed();
  }
  bool AutoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor_; }
  void SetAutoConfigureConnectedAnchor(bool v) {
    autoConfigureConnectedAnchor_ = v;
    Changed();
  }
  float BreakForce() const { return breakForce_; }
  void SetBreakForce(float v) {
    breakForce_ = v;
    Changed();
  }
  float BreakTorque() const { return breakTorque_; }
  void SetBreakTorque(float v) {
    breakTorque_ = v;
    Changed();
  }
  bool EnableCollision() const { return enableCollision_; }
  void SetEnableCollision(bool v) {
    enableCollision_ = v;
    Changed();
  }

  ~Joint() override;
  // Re-anchors to another body (or the world) at the current poses, at once.
  void SetConnectedBody(Rigidbody* body);
  // The same, as level content and clones set it (before the next step).
  void SetConnectedBodyRef(Ref<Rigidbody> body) {
    connectedBody_ = std::move(body);
    Changed();
  }
  // The force the joint applied over the last step (newtons, on this body). It is measured from
  // the first time it is asked for (the solver's write-back of every joint's force is not free):
  // zero until a step has run since.
  Vec3 CurrentForce() const;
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
  void Changed();  // marks the joint for the next step

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  PhysicsWorld* world_ = nullptr;
  physics_detail::JointHandle* h_ = nullptr;
  bool broken_ = false;
  Ref<Rigidbody> connectedBody_;
  Vec3 anchor_{0};
  Vec3 axis_{1, 0, 0};
  Vec3 connectedAnchor_{0};
  bool autoConfigureConnectedAnchor_ = true;
  float breakForce_ = std::numeric_limits<float>::infinity();
  float breakTorque_ = std::numeric_limits<float>::infinity();
  bool enableCollision_ = false;
};

// A ragdoll joint: twist about `axis` between the low and high twist limits, swing about `swingAxis`
// within ±swing1Limit and about their cross within ±swing2Limit (degrees).
class CharacterJoint final : public Joint {
  TY_OBJECT(CharacterJoint)
 public:
  Vec3 SwingAxis() const { return swingAxis_; }
  void SetSwingAxis(Vec3 v) {
    swingAxis_ = v;
    Changed();
  }
  const SoftJointLimit& LowTwistLimit() const { return lowTwistLimit_; }
  void SetLowTwistLimit(SoftJointLimit v) {
    lowTwistLimit_ = v;
    Changed();
  }
  const SoftJointLimit& HighTwistLimit() const { return highTwistLimit_; }
  void SetHighTwistLimit(SoftJointLimit v) {
    highTwistLimit_ = v;
    Changed();
  }
  const SoftJointLimit& Swing1Limit() const { return swing1Limit_; }
  void SetSwing1Limit(SoftJointLimit v) {
    swing1Limit_ = v;
    Changed();
  }
  const SoftJointLimit& Swing2Limit() const { return swing2Limit_; }
  void SetSwing2Limit(SoftJointLimit v) {
    swing2Limit_ = v;
    Changed();
  }
  bool EnableProjection() const { return enableProjection_; }
  void SetEnableProjection(bool v) {
    enableProjection_ = v;
    Changed();
  }
  // anchors further apart than this are pulled together
  float ProjectionDistance() const { return projectionDistance_; }
  void SetProjectionDistance(float v) {
    projectionDistance_ = v;
    Changed();
  }
  float ProjectionAngle() const { return projectionAngle_; }
  void SetProjectionAngle(float v) {
    projectionAngle_ = v;
    Changed();
  }

  Vec3 SecondAxis() const override { return swingAxis_; }
  Limits GetLimits() const override;
  bool Projects(float& distance) const override {
    distance = projectionDistance_;
    return enableProjection_;
  }

 private:
  Vec3 swingAxis_{0, 1, 0};
  SoftJointLimit lowTwistLimit_{-20, 0, 0};
  SoftJointLimit highTwistLimit_{70, 0, 0};
  SoftJointLimit swing1Limit_{40, 0, 0};
  SoftJointLimit swing2Limit_{40, 0, 0};
  bool enableProjection_ = false;
  float projectionDistance_ = 0.1f;
  float projectionAngle_ = 180;
};

// Each of the six axes locked, limited or free. Linear limits use linearLimit (metres) on every
// limited axis; angular X uses the low/high limits, Y and Z are symmetric (degrees).
class ConfigurableJoint final : public Joint {
  TY_OBJECT(ConfigurableJoint)
 public:
  Vec3 SecondaryAxis() const { return secondaryAxis_; }
  void SetSecondaryAxis(Vec3 v) {
    secondaryAxis_ = v;
    Changed();
  }
  ConfigurableJointMotion XMotion() const { return xMotion_; }
  void SetXMotion(ConfigurableJointMotion v) {
    xMotion_ = v;
    Changed();
  }
  ConfigurableJointMotion YMotion() const { return yMotion_; }
  void SetYMotion(ConfigurableJointMotion v) {
    yMotion_ = v;
    Changed();
  }
  ConfigurableJointMotion ZMotion() const { return zMotion_; }
  void SetZMotion(ConfigurableJointMotion v) {
    zMotion_ = v;
    Changed();
  }
  ConfigurableJointMotion AngularXMotion() const { return angularXMotion_; }
  void SetAngularXMotion(ConfigurableJointMotion v) {
    angularXMotion_ = v;
    Changed();
  }
  ConfigurableJointMotion AngularYMotion() const { return angularYMotion_; }
  void SetAngularYMotion(ConfigurableJointMotion v) {
    angularYMotion_ = v;
    Changed();
  }
  ConfigurableJointMotion AngularZMotion() const { return angularZMotion_; }
  void SetAngularZMotion(ConfigurableJointMotion v) {
    angularZMotion_ = v;
    Changed();
  }
  const SoftJointLimit& LinearLimit() const { return linearLimit_; }
  void SetLinearLimit(SoftJointLimit v) {
    linearLimit_ = v;
    Changed();
  }
  const SoftJointLimit& LowAngularXLimit() const { return lowAngularXLimit_; }
  void SetLowAngularXLimit(SoftJointLimit v) {
    lowAngularXLimit_ = v;
    Changed();
  }
  const SoftJointLimit& HighAngularXLimit() const { return highAngularXLimit_; }
  void SetHighAngularXLimit(SoftJointLimit v) {
    highAngularXLimit_ = v;
    Changed();
  }
  const SoftJointLimit& AngularYLimit() const { return angularYLimit_; }
  void SetAngularYLimit(SoftJointLimit v) {
    angularYLimit_ = v;
    Changed();
  }
  const SoftJointLimit& AngularZLimit() const { return angularZLimit_; }
  void SetAngularZLimit(SoftJointLimit v) {
    angularZLimit_ = v;
    Changed();
  }

  Vec3 SecondAxis() const override { return secondaryAxis_; }
  Limits GetLimits() const override;

 private:
  Vec3 secondaryAxis_{0, 1, 0};
  ConfigurableJointMotion xMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion yMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion zMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularXMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularYMotion_ = ConfigurableJointMotion::Free;
  ConfigurableJointMotion angularZMotion_ = ConfigurableJointMotion::Free;
  SoftJointLimit linearLimit_;
  SoftJointLimit lowAngularXLimit_;
  SoftJointLimit highAngularXLimit_;
  SoftJointLimit angularYLimit_;
  SoftJointLimit angularZLimit_;
};

// Holds the two bodies at their relative pose.
class FixedJoint final : public Joint {
  TY_OBJECT(FixedJoint)
 public:
  Limits GetLimits() const override { return Limits{}; }
};

}  // namespace ty
