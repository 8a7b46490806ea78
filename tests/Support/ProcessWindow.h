#pragma once
// A program's own window on the test display, found through XCB. Tests that call it link xcb.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/types.h>
#include <type_traits>
#include <vector>

// The first viewable window, from the root down, whose _NET_WM_PID names the process; 0 when
// there is none or the display cannot be read. The display is shared by every test running beside
// this one: a window that goes while the search reads it is passed over, where a search that
// stops at the first such error finds nothing while other windows come and go.
inline uint32_t FindProcessWindow(pid_t pid)
{
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(nullptr, nullptr),
                                                                             xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c))
    return 0;
  // A reply, null for a request that failed, freed as XCB asks.
  const auto reply = [](auto* r) {
    return std::unique_ptr<std::remove_pointer_t<decltype(r)>, void (*)(void*)>(r, std::free);
  };
  constexpr std::string_view kPidName = "_NET_WM_PID";
  auto atom = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, kPidName.size(), kPidName.data()), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE)
    return 0;
  const auto ownedByProcess = [&](xcb_window_t window) {
    auto property =
      reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4 ||
        *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) != static_cast<uint32_t>(pid))
      return false;
    auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  };
  std::vector<xcb_window_t> pending{xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
  while (!pending.empty())
  {
    const xcb_window_t window = pending.back();
    pending.pop_back();
    if (ownedByProcess(window))
      return window;
    if (auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)))
    {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
  }
  return 0;
}
