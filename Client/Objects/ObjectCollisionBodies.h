#pragma once
// The static physics bodies of one world object: one per model part that collides with the
// player, each a scaled view of the model's own BVH shape for that part, so the player walks on
// furniture and rocks. The bodies never move by simulation (mass 0, simulation disabled); the
// object moves them when it moves. Bodies are tagged 2 and added in group 1 with mask 2.
//
// A part collides unless its extra data, or else the model's, hold the bool "Collision with
// player" as false (a value of another type counts as absent).
//
// Main thread only, between physics steps.

#include "Shared/Foundation/Matrix.h"

#include <cstddef>
#include <memory>
#include <vector>

class Model;
class PhysicsWorld;
class btRigidBody;
class btScaledBvhTriangleMeshShape;

class ObjectCollisionBodies
{
public:
  static constexpr float kFriction = 0.5f;
  static constexpr float kRestitution = 0.5f;

  ObjectCollisionBodies();
  // Takes every body out of its world.
  ~ObjectCollisionBodies();
  ObjectCollisionBodies(const ObjectCollisionBodies&) = delete;
  ObjectCollisionBodies& operator=(const ObjectCollisionBodies&) = delete;

  static bool PartCollides(const Model& model, size_t part);

  // One entry per part of the model (null where the part does not collide or has no shape),
  // placed and added to the world.
  void Build(PhysicsWorld& world, const Model& model, float scale, const Matrix& placement);
  // Moves every body to the placement; with part matrices, body i to part matrix i x placement.
  void Place(const Matrix& placement, const std::vector<Matrix>& partMatrices);

  size_t Count() const { return mBodies.size(); }
  // Null where part i has no body.
  btRigidBody* Body(size_t part) const { return mBodies[part].get(); }

private:
  void Remove();

  PhysicsWorld* mWorld = nullptr;
  std::vector<std::unique_ptr<btScaledBvhTriangleMeshShape>> mShapes;
  std::vector<std::unique_ptr<btRigidBody>> mBodies;
};
