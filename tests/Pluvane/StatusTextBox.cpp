/*
 * Lays a text out with the real font manager in a scratch program folder and returns the box
 * around the resulting vertices.
 */
#include "StatusTextBox.h"

#include "PluvaneHome.h"
#include "Client/Render/VertexBatch.h"
#include "Pluvane/Graphics/BatchGeometry.h"
#include "Pluvane/Graphics/TextureManager.h"
#include "Pluvane/Text/FontManager.h"

#include <filesystem>

Box LaidOutBox(std::u16string_view text, const std::filesystem::path& scratch)
{
  // The font without its page: only the layout is wanted, and a page needs a device.
  std::filesystem::path folder = scratch / "layout";
  std::filesystem::create_directories(folder / "Data" / "Fonts");
  // Overwriting lets several calls share one scratch folder; without it the second copy would
  // throw.
  std::filesystem::copy_file(PluvaneHome::FontFile(), folder / "Data" / "Fonts" / "mainfont.fnt",
                             std::filesystem::copy_options::overwrite_existing);
  Pluvane::TextureManager textures(folder.string() + "/");
  Pluvane::FontManager font(textures, folder.string() + "/");
  Box box;
  if (font.LoadFont("mainfont.fnt") != 0)
    return box;
  VertexBatch batch;
  font.BuildText(batch, text, 10.0f, 10.0f);
  // Takes all the vertices, not one per quad, because the right and bottom edges come from the
  // other corners.
  for (uint32_t vertex = 0; vertex < batch.mVertexCount; ++vertex)
  {
    Pluvane::BatchVertex corner = Pluvane::ReadVertex(batch, vertex);
    box.Add(corner.mX, corner.mY);
  }
  return box;
}
