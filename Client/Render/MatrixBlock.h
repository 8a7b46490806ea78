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

// The matrix as a shader's std140 block reads it for row vectors (v * M).
inline Matrix Transposed(const Matrix& m)
{
  Matrix t;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      t.Set(row, column, m.Get(column, row));
  return t;
}

static_assert(sizeof(MatrixBlock) == 336 && std::is_trivially_copyable_v<MatrixBlock>);
