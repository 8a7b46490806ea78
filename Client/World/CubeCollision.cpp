/*
 * Makes a mesh's triangles solid to the physics world by chaining Bullet objects: an index view
 * over the caller's arrays, a shape over the view, and a body over the shape.
 */
#include "Client/World/CubeCollision.h"

#include "Client/World/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

CubeCollision::CubeCollision(const std::vector<CubeVertex>& vertices, const std::vector<uint32_t>& indices)
{
  btIndexedMesh mesh;
  mesh.m_numTriangles = int(indices.size() / 3);
  mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
  mesh.m_triangleIndexStride = 3 * sizeof(uint32_t);
  mesh.m_numVertices = int(vertices.size());
  // Bullet reads three floats at the start of each stride, so the position has to lead CubeVertex.
  mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
  mesh.m_vertexStride = sizeof(CubeVertex);
  mesh.m_indexType = PHY_INTEGER;
  mesh.m_vertexType = PHY_FLOAT;
  mTriangles = std::make_unique<btTriangleIndexVertexArray>();
  mTriangles->addIndexedMesh(mesh, PHY_INTEGER);
  mShape = std::make_unique<btBvhTriangleMeshShape>(mTriangles.get(), true);
  // Zero mass makes the body static.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, mShape.get());
  mBody = std::make_unique<btRigidBody>(info);
  mBody->setUserIndex(PhysicsWorld::eStaticBody);
}

CubeCollision::~CubeCollision()
{
  // The body leaves the world before it is freed; then each object goes before the one it points
  // into.
  if (mWorld)
    mWorld->removeRigidBody(mBody.get());
  mBody.reset();
  mShape.reset();
  mTriangles.reset();
}

void CubeCollision::AddTo(btDiscreteDynamicsWorld& world)
{
  mWorld = &world;
  world.addRigidBody(mBody.get(), PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
}
