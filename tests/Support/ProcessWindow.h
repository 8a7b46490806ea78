#pragma once
// A program's own window on the test display, found through XCB. Tests that call it link xcb.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <type_traits>
#include <vector>

// The connection every search shares, held for the test program's life. The virtual display resets
// whenever its last client leaves, dropping every window and atom: a search that connected for
// each try and left again made such moments between one started program and the next, and a
// program that came up across one ran on while the display knew no window of any process.
inline xcb_connection_t* TestDisplay()
{
  static std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(nullptr, xcb_disconnect);
  if (!connection || xcb_connection_has_error(connection.get()))
    connection.reset(xcb_connect(nullptr, nullptr));
  return connection.get();
}

// The first viewable window, from the root down, whose _NET_WM_PID names the process; 0 when
// there is none or the display cannot be read. The display is shared by every test running beside
// this one: a window that goes while the search reads it is passed over, where a search that
// stops at the first such error finds nothing while other windows come and go. When `seen` is
// given it receives one line per window that names a process (its id, process, map state and
// size), or why the display could not be read: what a test that found nothing reports.
inline uint32_t FindProcessWindow(pid_t pid, std::string* seen = nullptr)
{
  std::string report;
  xcb_connection_t* c = TestDisplay();
  if (int error = xcb_connection_has_error(c))
  {
    if (seen)
      *seen = "the display could not be reached (XCB error " + std::to_string(error) + ")\n";
    return 0;
  }
  // A reply, null for a request that failed, freed as XCB asks.
  const auto reply = [](auto* r) {
    return std::unique_ptr<std::remove_pointer_t<decltype(r)>, void (*)(void*)>(r, std::free);
  };
  constexpr std::string_view kPidName = "_NET_WM_PID";
  auto atom = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, kPidName.size(), kPidName.data()), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE)
  {
    if (seen)
      *seen = "no window of the display has ever named a process\n";
    return 0;
  }
  // The window's process, or 0 when it names none or went.
  const auto processOf = [&](xcb_window_t window) -> uint32_t {
    auto property =
      reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) != 4)
      return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
  };
  const auto viewable = [&](xcb_window_t window) {
    auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    const char* state = !attributes                                            ? "gone"
                        : attributes->map_state == XCB_MAP_STATE_VIEWABLE     ? "viewable"
                        : attributes->map_state == XCB_MAP_STATE_UNVIEWABLE   ? "unviewable"
                                                                              : "unmapped";
    return std::string(state);
  };
  const auto describe = [&](xcb_window_t window, uint32_t process, const std::string& state) {
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    report += "window " + std::to_string(window) + " of process " + std::to_string(process) + ", " + state;
    if (geometry)
      report += ", " + std::to_string(geometry->width) + "x" + std::to_string(geometry->height);
    report += "\n";
  };
  std::vector<xcb_window_t> pending{xcb_setup_roots_iterator(xcb_get_setup(c)).data->root};
  size_t searched = 0;
  while (!pending.empty())
  {
    const xcb_window_t window = pending.back();
    pending.pop_back();
    ++searched;
    if (const uint32_t process = processOf(window))
    {
      const std::string state = viewable(window);
      if (process == static_cast<uint32_t>(pid) && state == "viewable")
        return window;
      if (seen)
        describe(window, process, state);
    }
    if (auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)))
    {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
  }
  if (seen)
    *seen = std::to_string(searched) + " windows searched\n" + report;
  return 0;
}
