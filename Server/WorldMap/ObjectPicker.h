#pragma once
// A weighted list of named choices (materials or world-object types) that region scripts fill:
// the topsoil, rock and flora of a sub-region. Names are resolved to ids after the content is
// loaded. Engine thread only (scripts own it).

#include "Shared/Script/ScriptRef.h"

#include <cstdint>
#include <string>
#include <vector>

struct ObjectPickerEntry
{
  std::string mName;
  int32_t mID = -1; // -1 until resolved
  float mWeight = 0.0f;
};

class ObjectPicker : public ScriptRef
{
public:
  ObjectPicker() = default;
  ObjectPicker(const ObjectPicker&) = default;

  void Add(const std::string& name, float weight) { mEntries.push_back({name, -1, weight}); }
  // The id of the first entry whose weight exceeds x; none: the last entry's id; no entries: -1.
  int32_t GetObject(float x) const;
  // GetObject of the next draw of the game's generator divided by 32767.
  int32_t GetRandomObject() const;
  // Copies the entries only; the reference count stays.
  ObjectPicker& operator=(const ObjectPicker& other);
  // Weights become the running sums divided by the total (all 0 when the total is 0).
  void MakeCumulative();

  std::vector<ObjectPickerEntry> mEntries;
};
