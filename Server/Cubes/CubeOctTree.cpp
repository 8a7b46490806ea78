#include "Server/Cubes/CubeOctTree.h"

CubeOctTree* gCubeTree = nullptr;
