// The model tool's import script for the game's default models, the avatar and the static ones: the build runs it from
// its own folder on the glTF sources the content maker wrote into model-sources/ and writes the
// models into content/, where the staging of program folders finds them. A model names its
// texture relative to its own folder; the content maker paints them there. The avatar's clips are
// the files beside its source named "Settler@<clip>.gltf".

void Convert(const string &in source, const string &in model, const string &in texture, float metalness,
             float roughness)
{
  ModelData@ job = ModelData();
  job.mInputFilename = "model-sources\\" + source + ".gltf";
  job.mOutputFilename = "content/" + model;
  MeshSettings@ settings = MeshSettings();
  settings.mTexture = texture;
  settings.mMetalness = metalness;
  settings.mRoughness = roughness;
  job.AddMeshSettings(settings);
  ProcessModel(job);
}

// The creature: Debian's assimp-testmodels' Testwuson.X (see data/CREDITS). Its one animation, a
// run, gives the creature's "Run" and "Walk" (the client plays them at its ground speed) and, its
// first key held, "Idle".
void ConvertCreature()
{
  ModelData@ job = ModelData();
  job.mInputFilename = "/usr/share/assimp/models/X/Testwuson.X";
  job.mOutputFilename = "content/Models/Wuson.tkel";
  job.mScale = Fpt3(kCreatureScale, kCreatureScale, kCreatureScale);
  job.AddAnimationSplit("Idle", 0, 0, 30);
  job.AddAnimationSplit("Run", 0, 100000, 30);
  job.AddAnimationSplit("Walk", 0, 100000, 30);
  MeshSettings@ settings = MeshSettings();
  settings.mTexture = "Fur.dds";
  settings.mMetalness = 0.0;
  settings.mRoughness = 0.9;
  job.AddMeshSettings(settings);
  ProcessModel(job);
}

// The file's creature is 1.5 units tall; half as large again it comes up to a settler's chest.
const float kCreatureScale = 1.5;

int TkelScript()
{
  Convert("Battery", "Models/Battery.tkel", "Metal.dds", 0.6, 0.5);
  Convert("Bullet", "Bullet/Bullet.tkel", "Brass.dds", 1.0, 0.3);
  Convert("Crate", "Models/Crate.tkel", "Wood.dds", 0.0, 0.8);
  Convert("Furnace", "Models/Furnace.tkel", "Metal.dds", 0.3, 0.8);
  Convert("Generator", "Models/Generator.tkel", "Metal.dds", 0.6, 0.5);
  Convert("Knife", "Models/Knife.tkel", "Metal.dds", 1.0, 0.3);
  Convert("Lamp", "Models/Lamp.tkel", "Metal.dds", 0.6, 0.5);
  Convert("Pickaxe", "Models/Pickaxe.tkel", "Metal.dds", 0.8, 0.5);
  Convert("Pistol", "Models/Pistol.tkel", "Metal.dds", 0.9, 0.4);
  Convert("Settler", "Models/Settler.tkel", "Settler.dds", 0.0, 0.9);
  Convert("Stall", "Models/Stall.tkel", "Wood.dds", 0.0, 0.8);
  ConvertCreature();
  return 0;
}
