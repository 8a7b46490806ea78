// The interface's hot paths (run under a display, such as xvfb-run, on Mesa's software renderer):
// - TextLayout::AddText of a 4,000-glyph text against a plain loop writing as many 24-byte quads
//   into a vector, timed in the same run (target: at most 3 times);
// - one frame's update and drawing of a tree of 300 widgets, the CPU time of the calls (target:
//   under 0.5 ms), with the draw calls and quads it issues, beside the CPU time of one draw of as
//   many quads (the driver's floor);
// - an inventory page's tree list rebuilt as it is every frame: 1,000 rows in 40 categories built,
//   committed and refreshed (target: under 1 ms);
// - the glass frame open with three panels and its tab row: its update and drawing, into its own
//   texture and onto the back buffer, the CPU time of the calls (target: under 0.3 ms).
// The two frames' CPU times are the calling thread's. On the software renderer they include its
// transform and binning of every quad and its wait at the glass's change of target; run with
// GALLIUM_NOOP=1 for the program's own share (the label says which was measured).

#include "BenchClock.h"
#include "BenchGuiWorld.h"
#include "BenchRenderer.h"
#include "Client/Engine/Window.h"
#include "Client/Gui/Border.h"
#include "Client/Gui/Button.h"
#include "Client/Gui/CheckBox.h"
#include "Client/Gui/GUIGlass.h"
#include "Client/Gui/GUIManager.h"
#include "Client/Gui/ScrollBar.h"
#include "Client/Gui/Slider.h"
#include "Client/Gui/TextBox.h"
#include "Client/Gui/TreeList.h"
#include "Client/Input/InputManager.h"
#include "Client/Render/GUIShader.h"
#include "Client/Render/RenderDevice.h"
#include "Client/Render/SpriteBatch.h"
#include "Client/Render/TextureManager.h"
#include "Client/Text/Font.h"
#include "Client/Text/FontManager.h"
#include "Client/Text/TextLayout.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Shared/World/Categories.h"
#include "tests/Support/StartupContent.h"

#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
constexpr size_t kGlyphs = 4000;
constexpr int kWidgetGroups = 60; // five widgets each, five groups a row

std::string LongText()
{
  std::string text;
  const std::string line = "The %ff00ffffquick%ffffffff brown fox jumps over the lazy dog. ";
  while (text.size() < kGlyphs)
    text += line;
  text.resize(kGlyphs);
  return text;
}

// The layout against the plain loop, in alternating rounds of the same run.
void BM_TextLayoutAgainstPlainQuads(benchmark::State& state)
{
  Font& font = TheGuiWorld().GuiFont();
  SpriteBatch batch(*gVertexBufferPool);
  std::string text = LongText();
  std::vector<SpriteVertex> plain;
  double layoutSeconds = 0.0;
  double plainSeconds = 0.0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    batch.Clear();
    TextLayout::AddText(batch, font, text, 10.0f, 10.0f, 10.0f, TextColour{});
    benchmark::DoNotOptimize(batch.Batch().mVertices.data());
    auto middle = std::chrono::steady_clock::now();
    plain.clear();
    for (size_t i = 0; i < batch.QuadCount(); ++i)
    {
      float x = float(i % 100) * 10.0f;
      float y = float(i / 100) * 20.0f;
      uint32_t colour = 0xFFFFFFFFu;
      plain.push_back({x, y, 0.1f, colour, 0.0f, 0.0f});
      plain.push_back({x + 8, y, 0.1f, colour, 1.0f, 0.0f});
      plain.push_back({x, y + 12, 0.1f, colour, 0.0f, 1.0f});
      plain.push_back({x + 8, y + 12, 0.1f, colour, 1.0f, 1.0f});
    }
    benchmark::DoNotOptimize(plain.data());
    auto end = std::chrono::steady_clock::now();
    layoutSeconds += std::chrono::duration<double>(middle - start).count();
    plainSeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["quads"] = double(batch.QuadCount());
  state.counters["layout_to_plain"] = plainSeconds > 0.0 ? layoutSeconds / plainSeconds : 0.0;
}
BENCHMARK(BM_TextLayoutAgainstPlainQuads)->Unit(benchmark::kMicrosecond);

// A window's worth of widgets side by side (none overlaps another): buttons, check boxes,
// sliders, scroll bars and borders, with text boxes of a few lines.
struct WidgetTree
{
  WidgetTree()
  {
    for (int i = 0; i < kWidgetGroups; ++i)
    {
      float x = float(i % 5) * 384.0f;
      float y = float(i / 5) * 90.0f;
      auto& button = mButtons.emplace_back(std::make_unique<Button>());
      button->mPosition = {x + 5, y + 5};
      button->mSize = {120, 36};
      button->SetText("Button " + std::to_string(i));
      auto& box = mChecks.emplace_back(std::make_unique<CheckBox>());
      box->mPosition = {x + 5, y + 45};
      box->SetChecked(i % 2 == 0);
      auto& slider = mSliders.emplace_back(std::make_unique<Slider>());
      slider->SetRect({x + 100, y + 50}, 150);
      slider->SetRange(0, 100, float(i));
      auto& text = mTexts.emplace_back(std::make_unique<TextBox>());
      text->mPosition = {x + 260, y + 42};
      text->mSize = {96, 40};
      text->mScrollBar.mPosition = {x + 358, y + 42};
      text->mScrollBar.mSize = {18, 40};
      text->AddLines({"Line one", "Line two", "Line three"});
      auto& border = mBorders.emplace_back(std::make_unique<Border>());
      border->SetRect({x, y}, {380, 86});
      for (GuiBase* element :
           std::initializer_list<GuiBase*>{border.get(), button.get(), box.get(), slider.get(), text.get()})
        gGUIManager->AddChild(element);
    }
  }

  std::vector<std::unique_ptr<Button>> mButtons;
  std::vector<std::unique_ptr<CheckBox>> mChecks;
  std::vector<std::unique_ptr<Slider>> mSliders;
  std::vector<std::unique_ptr<TextBox>> mTexts;
  std::vector<std::unique_ptr<Border>> mBorders;
};

// The anchor of the widget frame: as many glyph-sized quads as the frame drew, uploaded and drawn
// by one draw with the interface shader, the CPU time of that draw call alone. A software
// renderer transforms and bins every triangle inside the draw call, on the calling thread, so
// this is what any interface code pays the driver for that many quads.
double OneDrawOfQuadsMs(Graphics& graphics, uint32_t quads)
{
  SpriteBatch batch(*gVertexBufferPool);
  for (uint32_t i = 0; i < quads; ++i)
    batch.AppendQuad(float(i % 150) * 12.8f, float(i / 150 % 54) * 20.0f, 10.0f, 18.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  constexpr int kRounds = 50;
  double cpu = 0.0;
  for (int round = 0; round < kRounds; ++round)
  {
    gVertexBufferPool->Upload();
    graphics.GetGuiShader()->Bind(graphics.mGuiProjection);
    double start = ThreadMs();
    batch.Draw();
    cpu += ThreadMs() - start;
    graphics.Present();
  }
  return cpu / kRounds;
}

void BM_WidgetTreeFrame(benchmark::State& state)
{
  GuiWorld& world = TheGuiWorld();
  Graphics& graphics = TheBenchRenderer().GetGraphics();
  WidgetTree tree;
  world.Manager().Open();
  // The first frame compiles the driver's shader variants.
  for (int warm = 0; warm < 3; ++warm)
  {
    world.Manager().Update(0.016);
    gVertexBufferPool->Upload();
    graphics.GetGuiShader()->Bind(graphics.mGuiProjection);
    world.Manager().Render();
    graphics.Present();
  }
  uint64_t drawsBefore = gDevice->DrawCount();
  uint32_t frames = 0;
  double cpu = 0.0;
  double update = 0.0;
  double upload = 0.0;
  for (auto _ : state)
  {
    double start = ThreadMs();
    world.Manager().Update(0.016);
    double updated = ThreadMs();
    gVertexBufferPool->Upload();
    double uploaded = ThreadMs();
    graphics.GetGuiShader()->Bind(graphics.mGuiProjection);
    world.Manager().Render();
    cpu += ThreadMs() - start;
    update += updated - start;
    upload += uploaded - updated;
    ++frames;
    state.PauseTiming();
    graphics.Present();
    state.ResumeTiming();
  }
  world.Manager().Close();
  state.counters["widgets"] = double(gGUIManager->Children().size());
  state.counters["cpu_ms_per_frame"] = frames ? cpu / frames : 0.0;
  state.counters["update_ms_per_frame"] = frames ? update / frames : 0.0;
  state.counters["upload_ms_per_frame"] = frames ? upload / frames : 0.0;
  state.counters["draws_per_frame"] = frames ? double(gDevice->DrawCount() - drawsBefore) / frames : 0.0;
  uint32_t quads = world.Manager().LastQuadCount();
  state.counters["quads_per_frame"] = double(quads);
  state.counters["anchor_one_draw_of_as_many_quads_ms"] = OneDrawOfQuadsMs(graphics, quads);
  state.SetLabel(DrawingTimeLabel());
}
BENCHMARK(BM_WidgetTreeFrame)->Unit(benchmark::kMicrosecond);
constexpr int kTreeRows = 1000;
constexpr int kTreeCategories = 40;

// The rows an inventory page lists: items under "Kind>Sub" paths, names with numbers and colour
// states, a price column.
void BM_TreeListRebuild(benchmark::State& state)
{
  TheGuiWorld();
  Categories categories;
  gCategories = &categories;
  TreeList tree;
  tree.mPosition = {310, 140};
  tree.mSize = {648, 641};
  tree.mScrollBar.mPosition = {940, 140};
  tree.mScrollBar.mSize = {18, 641};
  tree.mColumnWidths = {520, 100};
  std::vector<std::string> paths;
  for (int c = 0; c < kTreeCategories; ++c)
    paths.push_back("Kind " + std::to_string(c % 8) + ">Sort " + std::to_string(c));
  std::vector<std::string> names;
  for (int row = 0; row < kTreeRows; ++row)
    names.push_back(std::to_string(row % 50) + " mm item " + std::to_string(row));
  double cpu = 0.0;
  uint32_t rounds = 0;
  for (auto _ : state)
  {
    double start = ThreadMs();
    for (int row = 0; row < kTreeRows; ++row)
    {
      TreeNode& item = tree.GetCategoryPath(paths[size_t(row % kTreeCategories)]).mChildren.emplace_back();
      item.mText = names[size_t(row)];
      item.mId = row;
      item.mState = row % 3;
      item.mColumns = {"$12.50"};
    }
    tree.Commit();
    cpu += ThreadMs() - start;
    ++rounds;
    if (rounds == 1)
      tree.ShownRoot().ExpandCategories();
  }
  gCategories = nullptr;
  state.counters["rows"] = kTreeRows;
  state.counters["cpu_ms_per_rebuild"] = rounds ? cpu / rounds : 0.0;
}
BENCHMARK(BM_TreeListRebuild)->Unit(benchmark::kMicrosecond);

void BM_GlassFrame(benchmark::State& state)
{
  GuiWorld& world = TheGuiWorld();
  Graphics& graphics = TheBenchRenderer().GetGraphics();
  GUIGlass glass;
  gGlass = &glass;
  if (glass.Init() < 0)
    std::abort();
  glass.mOpenColour = {0.05f, 0.07f, 0.1f, 0.85f};
  glass.mLockCount = 0;
  for (auto [name, id] : {std::pair{"Inventory", 2}, {"Party", 3}, {"Stats", 11}})
    glass.AddPanel(name, id);
  glass.ShowPanel(glass.FindPanel(3));
  double update = 0.0;
  double render = 0.0;
  auto frame = [&] {
    double start = ThreadMs();
    glass.Update(0.016);
    double updated = ThreadMs();
    gVertexBufferPool->Upload();
    graphics.GetGuiShader()->Bind(graphics.mGuiProjection);
    double rendering = ThreadMs();
    world.Manager().Render();
    update += updated - start;
    render += ThreadMs() - rendering;
  };
  for (int warm = 0; warm < 3; ++warm)
  {
    frame();
    graphics.Present();
  }
  update = 0.0;
  render = 0.0;
  uint32_t frames = 0;
  for (auto _ : state)
  {
    frame();
    ++frames;
    state.PauseTiming();
    graphics.Present();
    state.ResumeTiming();
  }
  glass.Close();
  gGlass = nullptr;
  state.counters["cpu_ms_per_frame"] = frames ? (update + render) / frames : 0.0;
  state.counters["update_ms_per_frame"] = frames ? update / frames : 0.0;
  state.counters["render_ms_per_frame"] = frames ? render / frames : 0.0;
  state.SetLabel(DrawingTimeLabel());
}
BENCHMARK(BM_GlassFrame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
