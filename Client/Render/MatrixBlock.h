#pragma once
// The per-draw constant block of vertex-shader slot 0 (336 bytes): each matrix transposed for
// the shader's std140 layout, then the camera position with a fourth component 0.

#include "Shared/Foundation/Matrix.h"

#include <type_traits>

struct MatrixBlock
{
  Matrix mWorld;
  Matrix mView;
  Matrix mProjection;
  Matrix mWorldView;
  Matrix mWorldViewProjection;
  float mCameraPosition[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

static_assert(sizeof(MatrixBlock) == 336 && std::is_trivially_copyable_v<MatrixBlock>);
