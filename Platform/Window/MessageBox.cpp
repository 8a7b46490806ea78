/*
 * Writes a message to standard error and the log first, then, if a display seems available, shows
 * it in a modal SDL box that blocks until dismissed.
 */
#include "Platform/Window/MessageBox.h"

#include "Platform/Window/TextEncoding.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

namespace
{
bool IsSet(const char* variable)
{
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}
} // namespace

bool IsHeadless()
{
  // Only the exact value "1" forces headless; other values fall through to the display test, where
  // an empty variable counts as unset.
  const char* headless = std::getenv("VOSTREL_HEADLESS");
  if (headless != nullptr && std::strcmp(headless, "1") == 0)
    return true;
  return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

void ShowMessageBox(const std::string& title, const std::string& text)
{
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
  LOG_INFO("Message box: " + text);
  if (IsHeadless())
    return;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, GameTextToUtf8(title).c_str(), GameTextToUtf8(text).c_str(),
                               nullptr) != 0)
    LOG_WARNING(std::string("Could not show a message box: ") + SDL_GetError());
}
