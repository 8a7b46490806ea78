/*
 * Decides when a furnace may be picked up and carries its smelting data through a save, reading
 * the fields in the exact order they were written.
 */
#include "Server/Objects/FurnaceObject.h"

#include "Server/Save/SaveTranslation.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/World/ObjectData.h"

std::string FurnaceObject::PickupRefusal() const
{
  if (mState == eSmelting)
    return "Can not pick up active " + Type().mName;
  if (mState == eFinished)
    return "Take output first";
  if (!mFuel.IsEmpty())
    return "Empty fuel first";
  if (mRecipe != -1)
    return "Empty materials first";
  return {};
}

void FurnaceObject::WriteClassData(PacketData& record) const
{
  mFuel.Write(record);
  record.AddInt(mRecipe);
  record.AddFloat(mBatchAmount);
  record.AddFloat(mProgress);
  mContents.Save(record);
}

int FurnaceObject::ReadClassData(PacketData& record, const SaveTranslation& translation)
{
  if (mFuel.Read(record, translation) < 0)
    return -1;
  mRecipe = translation.TranslateRecipe(record.GetInt());
  mBatchAmount = record.GetFloat();
  mProgress = record.GetFloat();
  // IsBad covers the recipe, amount and progress reads at once; on -1 the members set above keep
  // whatever was read.
  if (record.IsBad() || mContents.Load(record, translation.mItems) < 0)
    return -1;
  mContents.ReserveIDs();
  return 0;
}
