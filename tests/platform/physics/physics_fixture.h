/*
 * Gives physics tests an engine, a scene and its physics world, with builders that put colliders
 * and bodies into that scene. SetUp fetches the world only after the base fixture is set up, as it
 * is looked up through the engine. A test builds its objects, then advances time with Steps. A
 * ReportCounter added to an object tallies the contact callbacks that object receives.
 */
#pragma once
// Small scene builders for the physics tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "test_util.h"

namespace ty::test {

struct PhysicsFixture : EngineFixture {
  PhysicsWorld* world = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    world = &PhysicsWorld::Of(engine);
  }
  // One physics step per frame.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(0.02);
  }
  // The position is set after parenting and is a world position: a box at y 1 under a cart at y 1
  // sits level with it.
  GameObject* Box(const std::string& name, Vec3 pos, Vec3 size = Vec3(1), Transform* parent = nullptr) {
    GameObject* go = scene->CreateObject(name, parent);
    go->transform()->SetPosition(pos);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
  }
  // The centre sits half the thickness below top: with thickness 1 and top 0 it is at y -0.5.
  GameObject* Ground(Vec3 size = Vec3(100, 1, 100), float top = 0) {
    return Box("ground", Vec3(0, top - size.y / 2, 0), size);
  }
  Rigidbody* Body(GameObject* go, float mass = 1) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    return rb;
  }
  GameObject* Ball(const std::string& name, Vec3 pos, float radius = 0.5f) {
    GameObject* go = scene->CreateObject(name);
    go->transform()->SetPosition(pos);
    go->AddComponent<SphereCollider>()->SetRadius(radius);
    return go;
  }
};

// Counts the reports it receives, by kind.
class ReportCounter : public Component {
  TY_OBJECT(ReportCounter)
 public:
  int enter = 0, stay = 0, exit = 0, triggerEnter = 0, triggerStay = 0, triggerExit = 0;
  // Collisions and triggers both append here, in order of arrival.
  std::vector<std::string> enteredBy;  // names of the other colliders' objects
  Collision lastEnter;
  void OnCollisionEnter(const Collision& c) override {
    ++enter;
    enteredBy.push_back(c.gameObject->Name());
    lastEnter = c;
  }
  void OnCollisionStay(const Collision&) override { ++stay; }
  void OnCollisionExit(const Collision&) override { ++exit; }
  void OnTriggerEnter(Collider& other) override {
    ++triggerEnter;
    enteredBy.push_back(other.gameObject()->Name());
  }
  void OnTriggerStay(Collider&) override { ++triggerStay; }
  void OnTriggerExit(Collider&) override { ++triggerExit; }
};

inline bool Finite(Vec3 v) { return IsFinite(v); }

}  // namespace ty::test
