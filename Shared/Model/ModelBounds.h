#pragma once
// The bounds of a model or of one of its animations, as the model file stores them (44 bytes).
// Plain value type: any thread.

#include "Shared/Foundation/Fpt3.h"

class PacketData;

struct ModelBounds
{
  Fpt3 mMin;
  Fpt3 mMax;
  float mRadius = 0.0f; // sphere about the model origin
  Fpt3 mCentre;         // the middle of the box
  float mCentreRadius = 0.0f;

  // Reads the 44 bytes; a short buffer turns bad and leaves zeros.
  void Read(PacketData& reader);
  void Write(PacketData& writer) const;
  bool operator==(const ModelBounds&) const = default;
};
