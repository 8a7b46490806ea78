#pragma once
// A row of 256 smoothed hash values from which a 2048-sample fractal curve is drawn (the grass
// animation). Built, used for one curve and freed by the code that needs it; one thread.

#include <cstdint>
#include <memory>

class NoiseTable
{
public:
  static constexpr int kColumns = 256;
  static constexpr int kCurveLength = 2048;

  // One row of 256 columns; each sample is its hash plus a quarter of its four neighbours and an
  // eighth of its four diagonal neighbours (so samples lie in [0, 2.5]).
  void Build();
  // Six octaves of the row, linearly interpolated, amplitudes adding up to 1: kCurveLength floats.
  // Build first.
  void Fractal(float* output) const;

  // Sample (x, row y); the table has one row.
  float Sample(int x, int y = 0) const { return mData[kColumns * y + x]; }
  int Rows() const { return mRows; }
  int Columns() const { return mColumns; }

private:
  std::unique_ptr<float[]> mData;
  int mRows = 0;
  int mColumns = 0;
};
