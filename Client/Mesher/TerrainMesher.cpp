/*
 * Runs one block's meshing steps in the order their data demands and returns false at the first
 * that runs out of buffer.
 */
#include "Client/Mesher/TerrainMesher.h"

#include "Client/Mesher/CubeEdgeTable.h"
#include "Client/Mesher/SurfaceMesher.h"
#include "Client/Mesher/WaterMesher.h"

bool MeshTerrainBlock(const uint8_t* block, Fpt3 origin, TerrainMesh& mesh)
{
  BuildCubeEdgeTable();
  if (!GenerateSurfacePoints(block, mesh.mPoints, mesh.mIndexMap, origin))
    return false;
  const float own = float(TerrainBlock::kOwnFirst);
  if (!BuildWaterMesh(block, mesh.mWaterVertices, mesh.mWaterIndices, mesh.mWaterCache, origin + Fpt3(own, own, own)))
    return false;
  ChooseSurfaceMaterials(block, mesh.mPoints);
  for (int pass = 0; pass < kClampedRelaxPasses; ++pass)
  {
    RelaxSurfacePoints(mesh.mPoints);
    ClampSurfacePoints(mesh.mPoints, origin);
  }
  // This last pass is not clamped, so a finished point can lie more than half a cell from its
  // start.
  RelaxSurfacePoints(mesh.mPoints);
  ComputeSurfaceNormals(mesh.mPoints);
  return BuildTerrainTriangles(mesh.mPoints, mesh.mLayers);
}
