#pragma once
// Where grass grows on a render chunk's terrain and the tufts it is made of: every triangle of the
// grass materials whose surface faces nearly straight up gets one tuft of three crossed blades at a
// point drawn from the triangle's first corner, so the same terrain always gets the same tufts.
// Blades lie flat on the ground (the grass vertex shader raises them). Plain computation on the
// meshes' CPU arrays; any thread.

#include "Client/Render/ChunkMeshSource.h"
#include "Client/Render/MergedChunkMesh.h"
#include "Client/Sky/GrassVertex.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GrassTufts
{
public:
  // A tuft grows where the triangle's interpolated normal has at least this height.
  static constexpr float kLeastNormalHeight = 0.9f;
  static constexpr int kBladesPerTuft = 3;
  static constexpr int kVerticesPerBlade = 4;
  static constexpr int kIndicesPerBlade = 6;
  static constexpr int kVerticesPerTuft = kBladesPerTuft * kVerticesPerBlade;
  static constexpr int kIndicesPerTuft = kBladesPerTuft * kIndicesPerBlade;
  // A blade reaches this far from the tuft's point along the ground.
  static constexpr float kBladeReach = 3.0f;
  // Neighbouring tufts a run holds: few enough that a run lies in a small box, enough that a
  // chunk's runs in view join into a handful of draws.
  static constexpr uint32_t kTuftsPerRun = 64;

  // The ids of the two grass materials; -1 for one the content does not define, which then
  // grows nothing.
  struct Materials
  {
    int32_t mGrass = -1;
    int32_t mSparseGrass = -1;
    bool Holds(int64_t id) const { return id >= 0 && (id == mGrass || id == mSparseGrass); }
  };

  // The random step all grass randomness takes (32-bit, wrapping), and a state as a fraction of
  // 2^32.
  static uint32_t Step(uint32_t state);
  static float Fraction(uint32_t state);
  // The seeds of a triangle by its first corner: the single-material layer's and the blended one's.
  static uint32_t SingleMaterialSeed(Fpt3 corner);
  static uint32_t BlendedSeed(Fpt3 corner);

  // The tuft of one triangle (corners a, b, c with their normals' heights) for the seed: the point
  // and true when it faces up enough to grow, and the random state its tuft starts from.
  static bool PlaceTuft(const Fpt3 corners[3], const float normalHeights[3], uint32_t seed, Fpt3& point,
                        uint32_t& tuftState);
  // Appends one tuft of three blades at the point to the arrays (indices from the vertices
  // already there).
  static void AddTuft(Fpt3 point, std::vector<GrassVertex>& vertices, std::vector<uint32_t>& indices, uint32_t state);
  // The tufts of every chunk's grass triangles, both layers, in the chunks' order. A triangle with
  // a corner index outside its chunk is skipped.
  static void Generate(const std::vector<const ChunkMeshSource*>& chunks, Materials materials,
                       std::vector<GrassVertex>& vertices, std::vector<uint32_t>& indices);

  // The tufts made by Generate (or AddTuft) cut into runs of kTuftsPerRun in their order, each
  // with the box its flat blades lie in.
  static void Runs(const std::vector<GrassVertex>& vertices, std::vector<IndexRun>& runs);

private:
  // The triangles of the two layers whose first corner has a grass material.
  static size_t CountGrassTriangles(const ChunkLayerData& single, const ChunkLayerData& blended, Materials materials);
  static void GenerateSingleMaterial(const ChunkLayerData& layer, Materials materials,
                                     std::vector<GrassVertex>& vertices, std::vector<uint32_t>& indices);
  static void GenerateBlended(const ChunkLayerData& layer, Materials materials, std::vector<GrassVertex>& vertices,
                              std::vector<uint32_t>& indices);
};
