/*
 * Pairs lower-case key names with key numbers in a fixed table and copies it into a hash map on
 * request. Each call of Build makes a separate map that belongs to the caller. The input manager
 * takes one when it is constructed, and ParseVKCode searches it with lower-cased names.
 */
#include "Client/Input/VirtualKeyNames.h"

namespace
{
// The name points at a string literal, which lives as long as the program, so the table needs no
// set-up at run time.
struct KeyName
{
  const char* mName;
  int mKey;
};

// A name must be lower case, or the lookup in ParseVKCode can't find it, and a number must stay
// within 0 to 255, because AddBinding uses it as a slot index without another check. Several names
// may share a number: "vk_kana", "vk_hangeul" and "vk_hangul" all give 21. Letters and digits have
// no rows since ParseVKCode works them out itself. The wheel rows, 136 and 137, must agree with
// kWheelUpKey and kWheelDownKey. Left and right variants are keys of their own: "vk_lcontrol" is
// 162, while KeyDown tests 17 for Ctrl.
constexpr KeyName kKeyNames[] = {
  {"vk_lbutton", 1}, {"vk_rbutton", 2}, {"vk_cancel", 3}, {"vk_mbutton", 4}, {"vk_xbutton1", 5}, {"vk_xbutton2", 6},
  {"vk_back", 8}, {"vk_tab", 9}, {"vk_clear", 12}, {"vk_return", 13}, {"vk_shift", 16}, {"vk_control", 17},
  {"vk_menu", 18}, {"vk_pause", 19}, {"vk_capital", 20}, {"vk_kana", 21}, {"vk_hangeul", 21}, {"vk_hangul", 21},
  {"vk_junja", 23}, {"vk_final", 24}, {"vk_hanja", 25}, {"vk_kanji", 25}, {"vk_escape", 27}, {"vk_convert", 28},
  {"vk_nonconvert", 29}, {"vk_accept", 30}, {"vk_modechange", 31}, {"vk_space", 32}, {"vk_prior", 33},
  {"vk_next", 34}, {"vk_end", 35}, {"vk_home", 36}, {"vk_left", 37}, {"vk_up", 38}, {"vk_right", 39},
  {"vk_down", 40}, {"vk_select", 41}, {"vk_print", 42}, {"vk_execute", 43}, {"vk_snapshot", 44}, {"vk_insert", 45},
  {"vk_delete", 46}, {"vk_help", 47}, {"vk_lwin", 91}, {"vk_rwin", 92}, {"vk_apps", 93}, {"vk_sleep", 95},
  {"vk_numpad0", 96}, {"vk_numpad1", 97}, {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100},
  {"vk_numpad5", 101}, {"vk_numpad6", 102}, {"vk_numpad7", 103}, {"vk_numpad8", 104}, {"vk_numpad9", 105},
  {"vk_multiply", 106}, {"vk_add", 107}, {"vk_separator", 108}, {"vk_subtract", 109}, {"vk_decimal", 110},
  {"vk_divide", 111}, {"vk_f1", 112}, {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117},
  {"vk_f7", 118}, {"vk_f8", 119}, {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 122}, {"vk_f12", 123}, {"vk_f13", 124},
  {"vk_f14", 125}, {"vk_f15", 126}, {"vk_f16", 127}, {"vk_f17", 128}, {"vk_f18", 129}, {"vk_f19", 130},
  {"vk_f20", 131}, {"vk_f21", 132}, {"vk_f22", 133}, {"vk_f23", 134}, {"vk_f24", 135}, {"vk_scrollwheelup", 136},
  {"vk_scrollwheeldown", 137}, {"vk_numlock", 144}, {"vk_scroll", 145}, {"vk_oem_nec_equal", 146},
  {"vk_oem_fj_jisho", 146}, {"vk_oem_fj_masshou", 147}, {"vk_oem_fj_touroku", 148}, {"vk_oem_fj_loya", 149},
  {"vk_oem_fj_roya", 150}, {"vk_lshift", 160}, {"vk_rshift", 161}, {"vk_lcontrol", 162}, {"vk_rcontrol", 163},
  {"vk_lmenu", 164}, {"vk_rmenu", 165}, {"vk_browser_back", 166}, {"vk_browser_forward", 167},
  {"vk_browser_refresh", 168}, {"vk_browser_stop", 169}, {"vk_browser_search", 170}, {"vk_browser_favorites", 171},
  {"vk_browser_home", 172}, {"vk_volume_mute", 173}, {"vk_volume_down", 174}, {"vk_volume_up", 175},
  {"vk_media_next_track", 176}, {"vk_media_prev_track", 177}, {"vk_media_stop", 178}, {"vk_media_play_pause", 179},
  {"vk_launch_mail", 180}, {"vk_launch_media_select", 181}, {"vk_launch_app1", 182}, {"vk_launch_app2", 183},
  {"vk_oem_1", 186}, {"vk_oem_plus", 187}, {"vk_oem_comma", 188}, {"vk_oem_minus", 189}, {"vk_oem_period", 190},
  {"vk_oem_2", 191}, {"vk_oem_3", 192}, {"vk_oem_4", 219}, {"vk_oem_5", 220}, {"vk_oem_6", 221}, {"vk_oem_7", 222},
  {"vk_oem_8", 223}, {"vk_oem_ax", 225}, {"vk_oem_102", 226}, {"vk_ico_help", 227}, {"vk_ico_00", 228},
  {"vk_processkey", 229}, {"vk_ico_clear", 230}, {"vk_packet", 231}, {"vk_oem_reset", 233}, {"vk_oem_jump", 234},
  {"vk_oem_pa1", 235}, {"vk_oem_pa2", 236}, {"vk_oem_pa3", 237}, {"vk_oem_wsctrl", 238}, {"vk_oem_cusel", 239},
  {"vk_oem_attn", 240}, {"vk_oem_finish", 241}, {"vk_oem_copy", 242}, {"vk_oem_auto", 243}, {"vk_oem_enlw", 244},
  {"vk_oem_backtab", 245}, {"vk_attn", 246}, {"vk_crsel", 247}, {"vk_exsel", 248}, {"vk_ereof", 249},
  {"vk_play", 250}, {"vk_zoom", 251}, {"vk_noname", 252}, {"vk_pa1", 253}, {"vk_oem_clear", 254},
};
} // namespace

namespace VirtualKeyNames
{
std::unordered_map<std::string, int> Build()
{
  std::unordered_map<std::string, int> names;
  // The map is keyed by name, so different names for one number all remain. If a name stood in the
  // table twice, emplace would keep the first row and silently ignore the second.
  for (const KeyName& name : kKeyNames)
    names.emplace(name.mName, name.mKey);
  return names;
}
} // namespace VirtualKeyNames
