/*
 * Wraps index and vertex arrays owned elsewhere in a fixed Bullet body. Build describes the parts
 * to Bullet without copying them, puts a triangle BVH over them and makes the body, still outside
 * a world. AddTo puts it into a world and remembers which one, so that Release or the destructor
 * can take it out again before the memory goes.
 */
#include "Client/World/StaticCollision.h"

#include "Client/World/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

namespace
{
// Bullet's "simulation disabled" activation state; "disable deactivation" (4) is kept as it is.
constexpr int kDisableSimulation = 5;
constexpr int kDisableDeactivation = 4;
} // namespace

StaticCollision::StaticCollision() = default;

StaticCollision::~StaticCollision() { Release(); }

StaticCollision::StaticCollision(StaticCollision&& other) noexcept { *this = std::move(other); }

StaticCollision& StaticCollision::operator=(StaticCollision&& other) noexcept
{
  if (this != &other)
  {
    Release();
    // The shape refers to the triangle array, and the body to the shape, by address. Moving the
    // unique_ptrs leaves those objects where they are, so a body already in a world stays valid
    // there.
    mTriangles = std::move(other.mTriangles);
    mShape = std::move(other.mShape);
    mBody = std::move(other.mBody);
    mWorld = other.mWorld;
    other.mWorld = nullptr;
  }
  return *this;
}

StaticCollision StaticCollision::Build(const CollisionMeshPart* parts, int partCount)
{
  StaticCollision made;
  bool anyIndex = false;
  // Fewer than three indices make no triangle, so such parts alone yield an empty object.
  for (int i = 0; i < partCount; ++i)
    anyIndex |= parts[i].mIndexCount >= 3;
  if (!anyIndex)
    return made;
  made.mTriangles = std::make_unique<btTriangleIndexVertexArray>();
  for (int i = 0; i < partCount; ++i)
  {
    const CollisionMeshPart& part = parts[i];
    if (part.mVertexCount == 0)
      continue;
    btIndexedMesh mesh;
    mesh.m_numTriangles = int(part.mIndexCount / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(part.mIndices);
    mesh.m_triangleIndexStride = 3 * sizeof(uint32_t);
    mesh.m_numVertices = int(part.mVertexCount);
    mesh.m_vertexBase = static_cast<const unsigned char*>(part.mVertices);
    mesh.m_vertexStride = int(part.mStride);
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    made.mTriangles->addIndexedMesh(mesh, PHY_INTEGER);
  }
  made.mTriangles->setScaling(btVector3(1, 1, 1));
  made.mShape = std::make_unique<btBvhTriangleMeshShape>(made.mTriangles.get(), true, true);
  // Mass 0 makes the body static in Bullet.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, made.mShape.get(), btVector3(0, 0, 0));
  made.mBody = std::make_unique<btRigidBody>(info);
  made.mBody->setRestitution(0.5f);
  made.mBody->setFriction(0.5f);
  made.mBody->setUserPointer(nullptr);
  made.mBody->setUserIndex(PhysicsWorld::eStaticBody);
  made.mBody->setAngularFactor(0.0f);
  made.mBody->setLinearFactor(btVector3(0, 0, 0));
  int state = made.mBody->getActivationState();
  if (state != kDisableDeactivation && state != kDisableSimulation)
    made.mBody->setActivationState(kDisableSimulation);
  return made;
}

void StaticCollision::AddTo(PhysicsWorld& world)
{
  // Without the second test a repeated call would register the body twice.
  if (!mBody || mWorld)
    return;
  world.World().addRigidBody(mBody.get(), PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
  mWorld = &world;
}

void StaticCollision::Release()
{
  // The world keeps a raw pointer to the body, so the body has to leave the world before it is
  // deleted.
  if (mBody && mWorld)
    mWorld->World().removeRigidBody(mBody.get());
  mWorld = nullptr;
  mBody.reset();
  mTriangles.reset();
  mShape.reset();
}
