#pragma once
// A 256 x 256 x 256 lattice of hash values (64 MiB), built once at start-up and kept until exit,
// from which blocks of fractal noise are filled: the destruction pattern of placed cubes hit by
// explosions on client and server alike. Build on one thread; afterwards any thread may read.

#include <cstdint>
#include <memory>

class NoiseVolume
{
public:
  static constexpr int kSize = 256;

  // Lattice value L(x, y, z) = hash(12312 + x + 75326 y + 12235 z) at x + 256 y + 65536 z.
  void Build();
  // size^3 samples of four octaves of trilinearly interpolated lattice values, amplitudes adding
  // up to 1 (so samples lie in [0, 1]); output index x + size y + size^2 z. The first octave
  // moves one lattice unit every size/2 samples, each later one twice as fast; lattice indices
  // wrap modulo 256, so moving the origin by 128 size gives the same block. Build first.
  void FillFractal(float* output, int size, int originX, int originY, int originZ) const;
  // The same block's rows y = firstY..lastY of the layers z = firstZ..lastZ only, with the values
  // the whole block holds there; other samples are left as they are.
  void FillFractalRows(float* output, int size, int originX, int originY, int originZ, int firstY, int lastY,
    int firstZ, int lastZ) const;

  // size^3 samples of `octaves` octaves of lattice noise, octave t weighted persistence^(t+1)
  // divided by the sum of those weights; the first octave moves frequency / size lattice units per
  // sample, each later one twice as fast. The lattice is read with a z stride of size^2, so the
  // pattern is that of the terrain generator and the projectile blasts, not a plain 3-D lookup.
  // Output index x + size y + size^2 z. Build first.
  void FillFractal(float* output, int size, float frequency, float persistence, int octaves, int originX,
    int originY, int originZ) const;
  // The count^3 samples of that size^3 block nearest its origin (count <= size), the same values
  // as the whole block holds there; output index x + count y + count^2 z.
  void FillFractalCorner(float* output, int size, int count, float frequency, float persistence, int octaves,
    int originX, int originY, int originZ) const;

  float At(int x, int y, int z) const { return mData[x + kSize * y + kSize * kSize * z]; }
  bool IsBuilt() const { return mData != nullptr; }

private:
  std::unique_ptr<float[]> mData;
};
