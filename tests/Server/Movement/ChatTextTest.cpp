/*
 * Pins how chat input is sorted into empty, command or plain speech, and how text is cleaned and
 * cut before it is relayed. Clean does the shared work: ChatLine puts the sender's name and a
 * colour code in front of cleaned text.
 */
#include "Server/Movement/ChatText.h"

#include <string>

#include <gtest/gtest.h>

namespace
{
TEST(ChatText, Kinds)
{
  EXPECT_EQ(ChatText::Classify(""), ChatText::eEmpty);
  EXPECT_EQ(ChatText::Classify("!pos"), ChatText::eCommand);
  EXPECT_EQ(ChatText::Classify("!anything"), ChatText::eCommand);
  EXPECT_EQ(ChatText::Classify("hello !pos"), ChatText::eSay);
}

TEST(ChatText, PositionCommandInAnyCaseAndNothingElse)
{
  struct Case
  {
    const char* mText;
    bool mPosition;
  };
  const Case cases[] = {{"!pos", true},   {"!POS", true},  {"!PoS", true},   {"!pos ", false},
                        {"!posx", false}, {"!po", false},  {" !pos", false}, {"!where", false}};
  for (const Case& c : cases)
    EXPECT_EQ(ChatText::IsPositionCommand(c.mText), c.mPosition) << c.mText;
  // The float nearest to 1.005 lies just below it, so two decimals give 1.00 and not 1.01.
  EXPECT_EQ(ChatText::PositionText(Fpt3(1.005f, -20.5f, 300)), "X: 1.00 Y: -20.50 Z: 300.00");
}

TEST(ChatText, RelayedTextStaysOneLineInTheServersColour)
{
  struct Case
  {
    std::string mText;
    std::string mClean;
  };
  // In the nested case, taking out %00000000 joins %ff00 to ff00ffred. That forms the new code
  // %ff00ff00, which must go too and leaves ffred.
  const Case cases[] = {
      {"hello there", "hello there"},
      {"two\nlines\r\n", "two lines  "},
      {"tab\there", "tab here"},
      {"%ff0000ffSERVER: shutting down", "SERVER: shutting down"},
      {"100% sure", "100% sure"},
      {"%ff00zz00 not a code", "%ff00zz00 not a code"},
      {"%ff00%00000000ff00ffred", "ffred"}, // removing one code must not leave another
      {"ends with %abc", "ends with %abc"},
      {std::string("nul\0inside", 10), "nul inside"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChatText::Clean(c.mText), c.mClean) << c.mText;
  // Codes nested a thousand deep: each one only forms once the one inside it is gone.
  const size_t depth = 1000;
  EXPECT_EQ(ChatText::Clean(std::string(depth, '%') + [&] {
              std::string digits;
              for (size_t i = 0; i < depth; ++i)
                digits += "0000ffff";
              return digits;
            }() + "tail"),
            "tail");
  // The server's own code survives because only the message is cleaned, not the finished line.
  EXPECT_EQ(ChatText::ChatLine("Ann", "hi\n%ffffffffthere"), "Ann: %ff00ffffhi there");
}

TEST(ChatText, LongTextIsCutWithoutSplittingACharacter)
{
  std::string text(ChatText::kMaxChatBytes - 1, 'a');
  text += "\xC3\xA9\xC3\xA9"; // two two-byte characters across the limit
  std::string clean = ChatText::Clean(text);
  // The first two-byte character would end one byte past the limit, so it is dropped whole and the
  // result stays one byte short.
  EXPECT_EQ(clean.size(), ChatText::kMaxChatBytes - 1);
  EXPECT_EQ(ChatText::Clean(std::string(100000, 'b')).size(), ChatText::kMaxChatBytes);
}
} // namespace
