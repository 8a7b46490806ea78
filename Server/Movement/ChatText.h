#pragma once
// The server's reading of a chat line: what kind of line it is, the one command it answers, and
// the form in which a player's text is relayed to everyone. Relayed text keeps to one console
// line in the colour the server gives it: control characters (line breaks among them) become
// blanks, colour codes ("%" and eight hexadecimal digits) are taken out, and the text is cut
// at kMaxChatBytes.
//
// Any thread; no state.

#include "Shared/Foundation/Fpt3.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ChatText
{
constexpr size_t kMaxChatBytes = 512;

enum Kind
{
  eEmpty,   // nothing to say
  eCommand, // begins with "!"; never relayed
  eSay,     // relayed to everyone
};

Kind Classify(std::string_view text);
// True for "!pos" in any letter case, and nothing else.
bool IsPositionCommand(std::string_view text);
// The answer to "!pos": "X: " x " Y: " y " Z: " z, two decimals each.
std::string PositionText(Fpt3 position);
// The text as relayed (see above); may come out empty.
std::string Clean(std::string_view text);
// The relayed chat line: name, ": %ff00ffff", the cleaned text.
std::string ChatLine(const std::string& name, std::string_view text);
} // namespace ChatText
