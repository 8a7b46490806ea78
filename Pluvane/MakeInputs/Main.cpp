// PluvaneMakeInputs <folder> [edge]: writes the erosion tool's four default input maps, square
// images of `edge` texels (512 when not given), into the folder. The same program always writes
// the same bytes.

#include "Pluvane/Inputs/InputMaps.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3)
  {
    std::fprintf(stderr, "Usage: PluvaneMakeInputs <folder> [edge]\n");
    return 2;
  }
  int edge = argc == 3 ? std::atoi(argv[2]) : 512;
  if (edge < 3 || edge > 8192)
  {
    std::fprintf(stderr, "The map edge must lie between 3 and 8192 texels\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/')
    folder += '/';
  Pluvane::InputMaps maps;
  maps.MakeIsland(edge, edge);
  return maps.Write(folder) < 0 ? 1 : 0;
}
