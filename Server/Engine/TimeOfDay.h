#pragma once
// The world's time of day: 0 at midnight up to 1 at the next midnight. The world map holds it
// (it is saved with the map); the engine's steps advance it. Engine thread only.

// The time of day after a step of stepSeconds. With progress it moves on by the step over the day
// length and wraps past 1; without progress it stands at startTime. A day length that is not
// above zero stops the clock instead of dividing by it.
float NextTimeOfDay(float timeOfDay, float stepSeconds, bool progress, float startTime, float dayLength);
