#pragma once
// Puts the client's camera somewhere for a picture test or a benchmark.

#include "Client/Render/Graphics.h"
#include "Shared/Foundation/Matrix.h"

// The camera at the position looking along the direction, z up, with the basis a left-handed
// look-at gives (right = up x forward, up = forward x right), and the view it makes.
inline void PlaceCamera(Graphics& graphics, Fpt3 position, Fpt3 forward)
{
  forward.Normalize();
  Fpt3 right = Fpt3(0, 0, 1).CrossProduct(forward);
  right.Normalize();
  Matrix camera;
  camera.mRight = right;
  camera.mUp = forward.CrossProduct(right);
  camera.mForward = forward;
  camera.mPos = position;
  graphics.mCamera = camera;
  graphics.mView = Matrix::InvertRigid(camera);
}
