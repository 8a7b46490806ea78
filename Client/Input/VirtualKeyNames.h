#pragma once
// The key names key-binding scripts use: the Windows virtual-key constant names, lower-cased
// ("vk_control"), with their numbers, plus "vk_scrollwheelup" (136) and "vk_scrollwheeldown"
// (137) for the mouse wheel. Any thread.

#include <string>
#include <unordered_map>

namespace VirtualKeyNames
{
// The 162 names and their key numbers.
std::unordered_map<std::string, int> Build();
} // namespace VirtualKeyNames
