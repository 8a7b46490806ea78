#pragma once
// The static collision body of a terrain region or a placed-cube node: a BVH triangle mesh over
// the owner's own vertex and index arrays (which must stay in place while the body lives), in a
// mass-0 body that never simulates. Built on a worker, added to the physics world on the main
// thread.

#include <cstdint>
#include <memory>

class PhysicsWorld;
class btBvhTriangleMeshShape;
class btRigidBody;
class btTriangleIndexVertexArray;

// One indexed mesh of the body: float3 positions at the start of each vertex of `stride` bytes.
struct CollisionMeshPart
{
  const void* mVertices = nullptr;
  uint32_t mVertexCount = 0;
  uint32_t mStride = 0;
  const uint32_t* mIndices = nullptr;
  uint32_t mIndexCount = 0;
};

class StaticCollision
{
public:
  StaticCollision();
  // Removes the body from the world it was added to, then deletes body, array and shape.
  ~StaticCollision();
  StaticCollision(StaticCollision&& other) noexcept;
  StaticCollision& operator=(StaticCollision&& other) noexcept;

  // A body over the parts whose vertex list is not empty; none when no part has an index. Any
  // thread (Bullet allocates from the vertex-data pool).
  static StaticCollision Build(const CollisionMeshPart* parts, int partCount);

  // Main thread: adds the body to the world (group 1, mask 2), or removes it and deletes it all.
  void AddTo(PhysicsWorld& world);
  void Release();

  bool HasBody() const { return mBody != nullptr; }
  const btRigidBody* Body() const { return mBody.get(); }
  const btTriangleIndexVertexArray* Triangles() const { return mTriangles.get(); }

private:
  std::unique_ptr<btTriangleIndexVertexArray> mTriangles;
  std::unique_ptr<btBvhTriangleMeshShape> mShape;
  std::unique_ptr<btRigidBody> mBody;
  PhysicsWorld* mWorld = nullptr;
};
