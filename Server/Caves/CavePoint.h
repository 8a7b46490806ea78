#pragma once
// One point of the cave generator's scattered point cloud (cells). The cells nearest to a marked
// point are cave. Engine thread only, during the cave pass.

#include "Shared/Foundation/Ipt3.h"

struct CavePoint
{
  Ipt3 mPosition;
  bool mIsCave = false;
};
