// WorldSources <folder> [edge]: writes the default world's four map sources into the folder
// (created when missing), square images of `edge` pixels (256 when not given). The same program
// always writes the same bytes. Prints the height range and the share of water and bare rock.

#include "Server/WorldSources/WorldSourceImages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3)
  {
    std::fprintf(stderr, "Usage: WorldSources <folder> [edge]\n");
    return 2;
  }
  int edge = argc == 3 ? std::atoi(argv[2]) : 256;
  if (edge < 2 || edge > 4096)
  {
    std::fprintf(stderr, "The image edge must lie between 2 and 4096 pixels\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/')
    folder += '/';
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
  {
    std::fprintf(stderr, "Could not create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }

  WorldSourceImages images;
  images.Make(edge);
  if (images.Write(folder) < 0)
    return 1;

  auto [low, high] = std::minmax_element(images.mHeightMap.begin(), images.mHeightMap.end());
  size_t wet = std::count_if(images.mWaterMap.begin(), images.mWaterMap.end(), [](float w) { return w > 0.3f; });
  size_t bare = std::count_if(images.mSedimentMap.begin(), images.mSedimentMap.end(), [](float s) { return s <= 2.0f; });
  double pixels = double(images.mHeightMap.size());
  std::printf("Heights %.1f to %.1f cells, water on %.1f%%, bare rock on %.1f%% of the map\n", *low, *high,
    100.0 * double(wet) / pixels, 100.0 * double(bare) / pixels);
  return 0;
}
