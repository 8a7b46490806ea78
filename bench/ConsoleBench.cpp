// The console's per-frame work, on the CPU with the console font the build made (DejaVu Sans Mono
// at 18 pixels, at the GUI scale of a 1920 x 1080 window):
// - Console::Update of an open console with 20 lines on display and a typed input line (target:
//   under 0.2 ms a frame);
// - Console::AddLongItem of a 2,000-character message, wrapped into its lines (target: under
//   0.1 ms).

#include "Client/Console/Console.h"
#include "Client/Render/VertexBufferPool.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontFileReader.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
constexpr int kDisplayedLines = 20;
constexpr size_t kMessageLength = 2000;

std::unique_ptr<Font> ConsoleFont()
{
  std::string path = std::string(VOSTREL_BINARY_DIR) + "/content/Fonts/DejaVuSansMono/DejaVuSansMono18pt.fnt";
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::unique_ptr<Font> font = FontFileReader::Read(bytes, "DejaVuSansMono18pt.fnt");
  if (font == nullptr)
    std::abort();
  return font;
}

std::string Message()
{
  std::string text;
  while (text.size() < kMessageLength)
    text += "%ff00ff00chat words " + std::to_string(text.size()) + " ";
  text.resize(kMessageLength);
  return text;
}

// A console that lays out its lines as the glass draws them. The real pitch shows three lines of
// history at this size; the pitch is squeezed so that all twenty are laid out each frame.
class ConsoleWorld
{
public:
  static constexpr uint16_t kSqueezedLineHeight = 6;

  ConsoleWorld()
  {
    gVertexBufferPool = &mPool;
    mFont = ConsoleFont();
    mFont->mLineHeight = kSqueezedLineHeight;
    mConsole = std::make_unique<Console>();
    mConsole->SetFonts(mFont.get(), mFont.get());
  }
  ~ConsoleWorld()
  {
    mConsole.reset();
    gVertexBufferPool = nullptr;
  }

  VertexBufferPool mPool;
  std::unique_ptr<Font> mFont;
  std::unique_ptr<Console> mConsole;
};

void BM_ConsoleUpdateOpenWithTwentyLines(benchmark::State& state)
{
  ConsoleWorld world;
  Console& console = *world.mConsole;
  console.Open();
  for (int i = 0; i < kDisplayedLines; ++i)
    console.AddItem("Player" + std::to_string(i) + ": %ff00ffffa line of chat that takes most of the width " +
                    std::to_string(i));
  for (char c : std::string("a typed line that is not sent yet"))
    console.OnChar(c);
  for (auto _ : state)
  {
    console.Update(0.0);
    benchmark::DoNotOptimize(console.LineText());
  }
}
BENCHMARK(BM_ConsoleUpdateOpenWithTwentyLines)->Unit(benchmark::kMicrosecond);

void BM_ConsoleAddLongItem2000Characters(benchmark::State& state)
{
  ConsoleWorld world;
  Console& console = *world.mConsole;
  const std::string message = Message();
  for (auto _ : state)
    console.AddLongItem(message, console.DefaultDisplayTime(), false);
}
BENCHMARK(BM_ConsoleAddLongItem2000Characters)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
