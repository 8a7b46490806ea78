#pragma once
// Interpolation between two headings in radians the short way round: both are brought into
// [0, 2pi] first, and the result is wrapped once into [0, 2pi]. t is not clamped. Any thread.

float LerpAngle(float a, float b, float t);
