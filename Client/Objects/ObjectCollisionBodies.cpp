/*
 * Gives an object's model parts static Bullet bodies and moves them along with the object. Build
 * makes a scaled shape and a body for each part that collides, and Place later writes new
 * transforms into those bodies. The body list keeps the model's part numbering, with null entries
 * for parts that have no body, so part matrices and bodies can be matched by index. Bodies point
 * at shapes held here, and those point at the model's shapes, so the model must outlive them.
 */
#include "Client/Objects/ObjectCollisionBodies.h"

#include "Client/World/PhysicsWorld.h"
#include "Shared/Model/Model.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletDynamicsCommon.h>

namespace
{
constexpr const char* kCollisionKey = "Collision with player";
constexpr float kLinearSleep = 0.8f;
constexpr float kAngularSleep = 1.0f;

// The bool of the key, or null when it is missing or of another type.
const GenericTypeEntry* CollisionFlag(const GenericTypeContainer& data)
{
  const GenericTypeEntry* entry = data.Find(kCollisionKey);
  return entry != nullptr && entry->mType == eGenericBool ? entry : nullptr;
}

// A row-vector matrix's rotation rows become the basis's columns; row 4 is the origin.
btTransform ToTransform(const Matrix& m)
{
  // Bullet multiplies column vectors, so the rows are transposed: mRight becomes the first column,
  // the image of the x axis.
  btMatrix3x3 basis(m.mRight.mX, m.mUp.mX, m.mForward.mX, m.mRight.mY, m.mUp.mY, m.mForward.mY, m.mRight.mZ,
                    m.mUp.mZ, m.mForward.mZ);
  return btTransform(basis, btVector3(m.mPos.mX, m.mPos.mY, m.mPos.mZ));
}
} // namespace

ObjectCollisionBodies::ObjectCollisionBodies() = default;

ObjectCollisionBodies::~ObjectCollisionBodies()
{
  Remove();
}

bool ObjectCollisionBodies::PartCollides(const Model& model, size_t part)
{
  // The part's own flag wins: a part marked true collides even when the model says false. With no
  // flag on either, it collides.
  const GenericTypeEntry* flag = CollisionFlag(model.mParts[part].mExtraData);
  if (flag == nullptr)
    flag = CollisionFlag(model.mExtraData);
  return flag == nullptr || flag->mBoolValue;
}

void ObjectCollisionBodies::Build(PhysicsWorld& world, const Model& model, float scale, const Matrix& placement)
{
  // A repeated Build must first take the old bodies out of the world they were added to, before
  // mWorld is replaced.
  Remove();
  mWorld = &world;
  size_t parts = model.mParts.size();
  mBodies.resize(parts);
  for (size_t part = 0; part < parts; ++part)
  {
    btBvhTriangleMeshShape* shape = model.GetCollisionShape(static_cast<int>(part));
    if (shape == nullptr || !PartCollides(model, part))
      continue;
    // The body keeps a raw pointer to this shape. Each shape has its own allocation, so growth of
    // mShapes does not move it.
    auto& scaled = mShapes.emplace_back(
        std::make_unique<btScaledBvhTriangleMeshShape>(shape, btVector3(scale, scale, scale)));
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, scaled.get(), btVector3(0, 0, 0));
    info.m_linearSleepingThreshold = kLinearSleep;
    info.m_angularSleepingThreshold = kAngularSleep;
    info.m_friction = kFriction;
    info.m_restitution = kRestitution;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserIndex(PhysicsWorld::eMovingBody);
    // The transform is set before the body is added, so its first broadphase box is already at the
    // placement.
    body->setWorldTransform(ToTransform(placement));
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->forceActivationState(DISABLE_SIMULATION);
    world.World().addRigidBody(body.get(), PhysicsWorld::eWorldGroup, PhysicsWorld::ePlayerGroup);
    mBodies[part] = std::move(body);
  }
}

void ObjectCollisionBodies::Place(const Matrix& placement, const std::vector<Matrix>& partMatrices)
{
  for (size_t part = 0; part < mBodies.size(); ++part)
  {
    btRigidBody* body = mBodies[part].get();
    if (body == nullptr)
      continue;
    // The part matrix applies first, then the placement: without rotation, a part offset of 1 on x
    // and an object at x 10 put the body at 11. Parts beyond the end of the list use the placement
    // alone.
    Matrix where = part < partMatrices.size() ? partMatrices[part] * placement : placement;
    body->setWorldTransform(ToTransform(where));
    // Setting the transform does not move the broadphase box; this refreshes it at once, so
    // queries before the next step find the body in its new place.
    mWorld->World().updateSingleAabb(body);
  }
}

void ObjectCollisionBodies::Remove()
{
  if (mWorld != nullptr)
    for (const std::unique_ptr<btRigidBody>& body : mBodies)
      if (body)
        mWorld->World().removeRigidBody(body.get());
  // Bodies go before the shapes they point to, and only after the world has let go of them.
  mBodies.clear();
  mShapes.clear();
}
