#pragma once
// One bone of a model's skeleton. Owned by its Model; the owner's thread.

#include <array>
#include <cstdint>
#include <string>

#include "Shared/Foundation/Matrix.h"

class ModelBone
{
public:
  static constexpr int kMatrixCount = 7;
  // Matrix 6 is the skinning offset put in front of every skinning matrix; matrices 4 and 5
  // serve head aiming; the rest are carried as the model tool wrote them.
  static constexpr int kSkinOffset = 6;

  std::string mName;
  std::array<Matrix, kMatrixCount> mMatrices;
  int32_t mParent = -1; // smaller than the bone's own index, -1 for a root
};
