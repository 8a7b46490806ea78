#pragma once
// The 16 bytes every game client writes right after the id of its login message, and that the
// server compares byte for byte before it reads anything else of the message. It tells the game's
// own clients from other programs that reach the port; it is no secret and proves nothing about
// the user. Client and server take it from here, so they always agree.

#include <array>
#include <cstdint>

constexpr std::array<uint8_t, 16> kGameLoginConstant = {'V', 'o', 's', 't', 'r', 'e', 'l', ' ',
                                                        'g', 'a', 'm', 'e', ' ', 'v', '6', '8'};
