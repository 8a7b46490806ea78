// The search for a program's window on the shared test display: found while other windows come
// and go beside it, none for a process without a window.
#include "Support/ProcessWindow.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
// A connection of its own to the test display (not Ok when it cannot be reached).
struct Connection
{
  Connection() : mC(xcb_connect(nullptr, nullptr)) {}
  ~Connection() { xcb_disconnect(mC); }
  bool Ok() const { return !xcb_connection_has_error(mC); }
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(mC)).data->root; }
  xcb_window_t MapWindow(int x, int y)
  {
    xcb_window_t window = xcb_generate_id(mC);
    xcb_create_window(mC, XCB_COPY_FROM_PARENT, window, Root(), int16_t(x), int16_t(y), 40, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(mC, window);
    return window;
  }
  xcb_connection_t* mC;
};

// Marks the window as the process's, as the window system library of our programs does.
void SetProcess(Connection& connection, xcb_window_t window, uint32_t pid)
{
  constexpr std::string_view kName = "_NET_WM_PID";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
    connection.mC, xcb_intern_atom(connection.mC, 0, kName.size(), kName.data()), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_change_property(connection.mC, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::free(atom);
}
} // namespace

TEST(ProcessWindowTest, FindsTheProgramsWindowWhileOtherWindowsComeAndGo)
{
  Connection own;
  ASSERT_TRUE(own.Ok());
  xcb_window_t window = own.MapWindow(10, 10);
  SetProcess(own, window, uint32_t(::getpid()));
  // A round trip: the window and its property are on the server before the first search.
  std::free(xcb_get_input_focus_reply(own.mC, xcb_get_input_focus(own.mC), nullptr));

  std::atomic<bool> stop{false};
  std::thread churn([&] {
    Connection others;
    for (int i = 0; !stop && others.Ok(); ++i)
    {
      xcb_window_t passing = others.MapWindow(100 + i % 300, 100);
      xcb_destroy_window(others.mC, passing);
      xcb_flush(others.mC);
    }
  });
  int found = 0;
  constexpr int kSearches = 100;
  for (int i = 0; i < kSearches; ++i)
    found += FindProcessWindow(::getpid()) == window ? 1 : 0;
  stop = true;
  churn.join();
  EXPECT_EQ(found, kSearches);
}

TEST(ProcessWindowTest, AProcessWithoutAWindowHasNone)
{
  // The first process of the system opens no window on the test display.
  EXPECT_EQ(FindProcessWindow(1), 0u);
}
