#pragma once
// One branch of the client's loose octree of world objects, which drawing (the frustum walk),
// box queries and lighting use so they need not look at every object. An object is filed in the
// deepest branch whose quarter size is above its radius once the branch has been split (a branch
// splits when an object arrives while it holds five and its half size is above 1); a moving
// object is re-filed only when its centre leaves its branch's loose cube shrunk by its radius.
// The root sits at the origin inside the object manager and doubles as objects appear farther
// out; branches are never merged.
//
// Each branch keeps the lights whose reach meets its loose cube: the light manager hands every new
// or moved light to the root's LinkLight, a branch made later picks up the enabled lights that
// reach it, and a grown root links them again.
//
// Main thread only.

#include "Client/Lights/LightList.h"
#include "Shared/World/LooseOctTreeBranch.h"

#include <cstddef>
#include <vector>

class Frustum;
class Light;
class Object;

class ObjectLooseOcttreeBranch : public LooseOctTreeBranch<ObjectLooseOcttreeBranch>
{
public:
  // A branch splits when it holds this many objects and its half size is above kSmallestSplit.
  static constexpr size_t kSplitCount = 5;
  static constexpr float kSmallestSplit = 1.0f;
  // The root at start: centre at the origin, half size 64.
  static constexpr float kRootHalfSize = 64.0f;

  ObjectLooseOcttreeBranch() = default;
  ~ObjectLooseOcttreeBranch() override;

  // Root only: sizes a fresh root.
  void MakeRoot();
  // Root only: grows the tree until the object's centre lies within the root's cell, then files
  // it.
  void InsertObject(Object& object);
  // Files the object from this branch downward (a branch on the way may split).
  void Insert(Object& object);
  // Lets children be used and moves the objects that fit into them.
  void Split();
  // Re-files an object that moved out of this branch's loose cube (growing the root when it left
  // the whole tree). The object must have a finite position.
  void Update(Object& object);
  // Takes the object off this branch's list and clears its branch.
  void Remove(Object& object);
  // Root only: doubles the tree around the same centre; the old children sit one level deeper.
  void Grow();
  // Root only: links the light with every branch whose loose cube meets the light's box
  // (position +- (distance + 1)). The light manager's listener.
  void LinkLight(Light& light);
  // Root only: the deepest existing branch down the octants of the position.
  ObjectLooseOcttreeBranch& FindCell(Fpt3 position);
  // Called by CreateChild: links the enabled lights whose reach meets the new branch.
  void OnCreated();
  // Calls visit(object) for every object of every branch whose loose cube the frustum does not
  // reject, branch by branch in octant order.
  template <class Visit>
  void RenderVisible(const Frustum& frustum, Visit&& visit);

  std::vector<Object*> mObjects;
  bool mSplit = false;
  LightList mLights;

protected:
  ObjectLooseOcttreeBranch* CreateBranch() override { return new ObjectLooseOcttreeBranch(); }

private:
  bool Unlist(Object& object);
  // Links every enabled light whose distance plus this loose half reaches the centre on each axis.
  void LinkEnabledLights();
  bool Visible(const Frustum& frustum) const;
};

template <class Visit>
void ObjectLooseOcttreeBranch::RenderVisible(const Frustum& frustum, Visit&& visit)
{
  if (!Visible(frustum))
    return;
  for (Object* object : mObjects)
    visit(*object);
  for (ObjectLooseOcttreeBranch* child : mChildren)
    if (child != nullptr)
      child->RenderVisible(frustum, visit);
}
