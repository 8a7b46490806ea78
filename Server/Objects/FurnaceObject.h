#pragma once
// A smelter (class eFurnace): a fuel slot, the materials and outputs in its contents, the recipe
// being smelted, the batch amount and the progress. Its per-step smelting belongs to the
// processing pass. States: 0 idle, 1 smelting, 2 finished (outputs wait), 3 waiting for power.
// Engine thread only.

#include "Server/Objects/FuelSlot.h"
#include "Server/Objects/Object.h"
#include "Shared/Content/ObjectArray.h"

class FurnaceObject : public Object
{
public:
  enum State : uint32_t
  {
    eIdle = 0,
    eSmelting = 1,
    eFinished = 2,
    eWaitingForPower = 3,
  };

  using Object::Object;

  // In this order: "Can not pick up active " + the type's name while smelting, "Take output
  // first" when finished, "Empty fuel first", "Empty materials first" while a recipe is set.
  std::string PickupRefusal() const override;
  // Fuel slot, int32 recipe index (-1 none), float batch amount, float progress, contents.
  void WriteClassData(PacketData& record) const override;
  // The recipe through the save's recipe table (-1 when it is gone).
  int ReadClassData(PacketData& record, const SaveTranslation& translation) override;

  FuelSlot mFuel;
  ObjectArray mContents;
  int32_t mRecipe = -1;
  float mBatchAmount = 0.0f;
  float mProgress = 0.0f;
};
