#pragma once
// The conversion passes that work on a job's bones and animations, in the order the converter
// runs them between the geometry passes: the bake of the first frame into a static model, the
// animation splits, the key part matrices per part, the merge of duplicate bones, the animation
// tweaks, the bones' skin offsets and the keys' skin matrices. Each changes the job's ModelData
// in place. The tool runs on one thread.

#include "Tekkel/Convert/ModelData.h"

namespace AnimationPasses
{
// With mBakeFirstAnimationFrame: the parts take their matrices from the first key of the first
// animation, and the model becomes static (no animations, no weights in the file).
void BakeFirstAnimationFrame(ModelData& data);
// Cuts the first animation into the named time spans of mAnimationSplits, which replace it.
void ApplyAnimationSplits(ModelData& data);
// Keys hold one part matrix per source mesh until here; afterwards one per part.
void RemapKeyPartMatrices(ModelData& data);
// Bones of the same name and (nearly) the same matrices, made by meshes that share a skeleton,
// become one bone.
void MergeDuplicateBones(ModelData& data);
// Each tweak's matrix is put before the sampled transforms of the named bone and everything
// below it, in every key of the named animation (names without regard to case).
void ApplyAnimationTweaks(ModelData& data);
// Every bone's skin offset: matrix 2 x matrix 4 x inverse(matrix 5).
void ComputeBoneOffsets(ModelData& data);
// Every key's skin matrix per bone: skin offset x (sampled transform x the animation's matrix).
void ComputeSkinMatrices(ModelData& data);
} // namespace AnimationPasses
