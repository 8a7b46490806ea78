#pragma once
// The static collision body of one cube mesh: a triangle-mesh shape over the mesh's own vertex
// and index arrays, which must therefore stay in place (not grow, not be freed) while it lives.
// Built on a worker (Bullet's allocations are locked), added to and removed from the physics
// world on the main thread; deleting it takes the body out of the world it was added to.

#include "Client/World/CubeVertex.h"

#include <cstdint>
#include <memory>
#include <vector>

class btBvhTriangleMeshShape;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btTriangleIndexVertexArray;

class CubeCollision
{
public:
  // Needs at least one triangle.
  CubeCollision(const std::vector<CubeVertex>& vertices, const std::vector<uint32_t>& indices);
  ~CubeCollision();
  CubeCollision(const CubeCollision&) = delete;
  CubeCollision& operator=(const CubeCollision&) = delete;

  // Adds the body to the world as a static world body (group 1, mask 2). Main thread.
  void AddTo(btDiscreteDynamicsWorld& world);

  btRigidBody& Body() { return *mBody; }

private:
  std::unique_ptr<btTriangleIndexVertexArray> mTriangles;
  std::unique_ptr<btBvhTriangleMeshShape> mShape;
  std::unique_ptr<btRigidBody> mBody;
  btDiscreteDynamicsWorld* mWorld = nullptr;
};
