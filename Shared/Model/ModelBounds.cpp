/*
 * Copies the bounds to and from the 44-byte layout; Read and Write must keep the same field order,
 * as nothing marks the fields.
 */
#include "Shared/Model/ModelBounds.h"

#include "Shared/Foundation/PacketData.h"

void ModelBounds::Read(PacketData& reader)
{
  mMin = reader.GetFpt3();
  mMax = reader.GetFpt3();
  mRadius = reader.GetFloat();
  mCentre = reader.GetFpt3();
  mCentreRadius = reader.GetFloat();
}

void ModelBounds::Write(PacketData& writer) const
{
  writer.AddFpt3(mMin);
  writer.AddFpt3(mMax);
  writer.AddFloat(mRadius);
  writer.AddFpt3(mCentre);
  writer.AddFloat(mCentreRadius);
}
