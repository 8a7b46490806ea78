#pragma once
// The lights that reach one cell of a spatial tree (an object-octree branch, a render chunk of the
// voxel tree, a placed-cube mesh). Each light in the list also names the list among its holding
// lists, so either side can cut the link: the light when it is disabled or moves, the list when
// its cell goes (destroying a list clears it). Main thread only.

#include <cstddef>
#include <vector>

class Light;

class LightList
{
public:
  LightList() = default;
  ~LightList() { Clear(); }
  LightList(const LightList&) = delete;
  LightList& operator=(const LightList&) = delete;

  // Records the light here and this list with the light.
  void Link(Light& light);
  // Every light forgets this list; the list is left empty.
  void Clear();

  size_t Size() const { return mLights.size(); }
  bool Empty() const { return mLights.empty(); }
  Light* operator[](size_t index) const { return mLights[index]; }
  auto begin() const { return mLights.begin(); }
  auto end() const { return mLights.end(); }

private:
  friend class Light;
  // Takes the light out; the last entry moves into its place.
  void Unlink(const Light& light);

  std::vector<Light*> mLights;
};
