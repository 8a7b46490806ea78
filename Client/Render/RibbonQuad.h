#pragma once
// A flat ribbon between two world points that turns about its length to face the eye, as four
// vertices of the sprite batch: the cables of the power wires and the grapple ropes. Main thread.

#include "Client/Render/SpriteBatch.h"
#include "Shared/Foundation/Fpt3.h"

#include <array>

// The ribbon from `from` to `to`, halfWidth to each side across both its length and the line of
// sight from the eye to its middle: 0 = from - side, 1 = to - side, 2 = from + side, 3 = to + side,
// white. u runs across it (0 to 1), v along it, from -(length / lengthPerRepeat) at `from` to 0 at
// `to`, so the texture repeats every lengthPerRepeat units counted back from `to`. A ribbon of no
// length, or seen end on, is flat and finite.
std::array<SpriteVertex, 4> RibbonQuad(Fpt3 from, Fpt3 to, Fpt3 eye, float halfWidth, float lengthPerRepeat);
