/*
 * Moves text between the game's byte strings and SDL's clipboard, converting the encoding each way
 * and giving up early unless SDL's video subsystem is up.
 */
#include "Platform/Window/Clipboard.h"

#include "Platform/Window/TextEncoding.h"

#include <SDL.h>

std::string GetClipboardText()
{
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    return std::string();
  char* text = SDL_GetClipboardText(); // never null; empty when there is no text
  std::string bytes = text ? Utf8ToGameText(text) : std::string();
  SDL_free(text);
  return bytes;
}

void SetClipboardText(const std::string& text)
{
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    return;
  SDL_SetClipboardText(GameTextToUtf8(text).c_str());
}
