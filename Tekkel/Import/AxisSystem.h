#pragma once
// The axes a model file is drawn in, as FBX files describe them: which axis points up, which to
// the front and which to the right ("coord"), each with its sign. The tool works in z up, front
// -y, right +x (right-handed, the up-z system of the modelling packages); ToToolAxes gives the one
// matrix that takes a scene from the file's axes into the tool's. Plain value type: any thread.

#include <cstdint>

#include "Shared/Foundation/Matrix.h"

struct AxisSystem
{
  int32_t mUpAxis = 1; // 0 x, 1 y, 2 z
  int32_t mUpSign = 1; // +1 or -1
  int32_t mFrontAxis = 2;
  int32_t mFrontSign = 1;
  int32_t mCoordAxis = 0;
  int32_t mCoordSign = 1;

  // Y up, front +z, right +x: the convention of glTF and of every reader that converts to it.
  static AxisSystem YUp() { return {}; }

  // True when the three axes are x, y and z in some order and every sign is +1 or -1.
  bool IsValid() const;
  // Row vectors: a direction d of the file becomes d x ToToolAxes() in the tool's axes. Right
  // goes to +x, up to +z, front to -y; for a right-handed file that is a rotation.
  Matrix ToToolAxes() const;
};
