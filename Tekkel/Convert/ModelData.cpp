/*
 * Collects what an import script sets for a job, where rotations, mesh overrides, splits and
 * tweaks add up in call order until Reset, and supplies a few matrix helpers.
 */
#include "Tekkel/Convert/ModelData.h"

namespace
{
constexpr float kPi = 3.1415927f;

float Radians(float degrees)
{
  return (degrees / 180.0f) * kPi;
}
} // namespace

void ModelData::RotateX(float degrees)
{
  mRotation = mRotation * Matrix(::RotateX{Radians(degrees)});
}

void ModelData::RotateY(float degrees)
{
  mRotation = mRotation * Matrix(::RotateY{Radians(degrees)});
}

void ModelData::RotateZ(float degrees)
{
  mRotation = mRotation * Matrix(::RotateZ{Radians(degrees)});
}

void ModelData::AnimationTweak(const std::string& animation, const std::string& bone, const Matrix& matrix)
{
  mAnimationTweaks.push_back({animation, bone, matrix});
}

void ModelData::AddMeshSettings(MeshSettings* settings)
{
  if (!settings)
    return;
  // The copy must come before the reset that wipes the fields, and Release comes last because it
  // may end the object.
  mMeshSettings.push_back(*settings);
  *settings = MeshSettings();
  settings->Release();
}

void ModelData::AddAnimationSplit(const std::string& name, float startFrame, float endFrame, float framesPerSecond)
{
  // Frames become seconds here: frames 30 to 60 at 30 per second are kept as 1 to 2.
  mAnimationSplits.push_back({name, startFrame / framesPerSecond, endFrame / framesPerSecond});
}

void ModelData::Reset()
{
  // ScriptRef's assignment leaves the reference count alone.
  *this = ModelData();
}

Matrix MatrixAdd(const Matrix& a, const Matrix& b)
{
  float x[16];
  float y[16];
  a.ToFloats(x);
  b.ToFloats(y);
  for (int i = 0; i < 16; ++i)
    x[i] += y[i];
  return Matrix::FromFloats(x);
}

Matrix Inverse(Matrix m)
{
  m.Invert();
  return m;
}

const Matrix& MatrixOrIdentity(const std::vector<Matrix>& list, size_t i)
{
  // The shared identity is static, so the returned reference stays valid after the call.
  static const Matrix identity;
  return i < list.size() ? list[i] : identity;
}

Fpt3 TransformPoint(Fpt3 p, const Matrix& m)
{
  return p * m + m.mPos;
}
