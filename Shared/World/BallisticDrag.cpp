/*
 * Turns a speed into a drag coefficient by cutting it down to a table index, without interpolating
 * between entries.
 */
#include "Shared/World/BallisticDrag.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr std::array<float, BallisticDrag::kLastEntry + 1> kG7 = {
  0.1198f, 0.1197f, 0.1196f, 0.1194f, 0.1193f, 0.1194f, 0.1194f, 0.1194f, 0.1193f, 0.1193f,
  0.1194f, 0.1193f, 0.1194f, 0.1197f, 0.1202f, 0.1215f, 0.1242f, 0.1306f, 0.1464f, 0.2054f,
  0.3803f, 0.4043f, 0.4014f, 0.3955f, 0.3884f, 0.3810f, 0.3732f, 0.3657f, 0.3580f, 0.3510f,
  0.3440f, 0.3376f, 0.3315f, 0.3260f, 0.3209f, 0.3160f, 0.3117f, 0.3078f, 0.3042f, 0.3010f,
  0.2980f, 0.2951f, 0.2922f, 0.2892f, 0.2864f, 0.2835f, 0.2807f, 0.2779f, 0.2752f, 0.2725f,
  0.2697f, 0.2670f, 0.2643f, 0.2615f, 0.2588f, 0.2561f, 0.2533f, 0.2506f, 0.2479f, 0.2451f,
  0.2424f, 0.2400f, 0.2368f, 0.2338f, 0.2313f, 0.2283f, 0.2258f, 0.2228f, 0.2205f, 0.2185f,
  0.2154f, 0.2124f, 0.2106f, 0.2086f, 0.2060f, 0.2030f, 0.2017f, 0.1996f, 0.1975f, 0.1955f,
  0.1935f, 0.1915f, 0.1900f, 0.1880f, 0.1861f, 0.1845f, 0.1830f, 0.1815f, 0.1793f, 0.1773f,
  0.1753f, 0.1740f, 0.1730f, 0.1715f, 0.1700f, 0.1685f, 0.1672f, 0.1660f, 0.1645f, 0.1625f,
  0.1618f,
};
} // namespace

namespace BallisticDrag
{
int32_t Entry(float speed)
{
  float scaled = speed * kEntriesPerSpeed;
  // Written as a negation so that NaN, which fails every comparison, also gives entry 0.
  if (!(scaled > 0.0f))
    return 0;
  // Tested before the cast, as converting a float beyond the int32_t range is undefined; infinity
  // ends here too.
  if (!(scaled < float(kLastEntry)))
    return kLastEntry;
  // Rounds down: a speed of 1000 scales to about 17.76, giving entry 17 and coefficient 0.1306.
  return int32_t(scaled);
}

float Coefficient(int32_t entry)
{
  return kG7[size_t(std::clamp(entry, 0, kLastEntry))];
}
} // namespace BallisticDrag
