// The login and the game start of Connection: from the accepted connection to the player in the
// world.
#include "Client/Connection/Connection.h"

#include "Client/Connection/LoginToken.h"
#include "Client/Console/Console.h"
#include "Client/Effects/ImpactManager.h"
#include "Client/Objects/ProjectileManager.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Objects/WiringEditMode.h"
#include "Client/Objects/WiringManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/Graphics.h"
#include "Client/Render/TextureManager.h"
#include "Client/Render/VoxelShader.h"
#include "Client/Sound/MusicManager.h"
#include "Client/Sound/SoundManager.h"
#include "Client/State/ClientState.h"
#include "Client/Terrain/VoxelRender.h"
#include "Client/World/ChunkReceiver.h"
#include "Client/Windows/AvatarMenu.h"
#include "Client/Windows/Radar.h"
#include "Client/World/WorldMap.h"
#include "Client/Sky/Grass.h"
#include "Client/Sky/SkyScene.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/FileSystem/FileSystem.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Foundation/Timer.h"
#include "Shared/Network/GameLoginConstant.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Script/ModManager.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kInvalidMods = "Server sent invalid mods. Contact server owner for assistance";

// The timer is taken by reference and passed on to each progress line in InitializeGame, so all of
// those lines read the same Timer object.
std::string Seconds(Timer& timer)
{
  return FloatToString(timer.GetElapsed(true), 3) + " seconds";
}

// Protocol versions are plain integers shown behind a fixed "0.", so version 12 reads as "0.12".
std::string Version(uint32_t version)
{
  return "0." + std::to_string(version);
}
} // namespace

// First step of the login: it takes over the new server connection, hooks this object into it and
// sends the InitPacket. The server's answer then arrives through Receive and leads to
// ReceiveLoginAccepted or ReceiveLoginRejected.
void Connection::GameServerConnected(NetConnection* connection)
{
  mServer = connection;
  // A new server streams its terrain from the start.
  if (gChunkReceiver != nullptr)
    gChunkReceiver->Reset();
  // The three callbacks are bound to this Connection, so it has to outlive the NetConnection or at
  // least its last callback. They are in place before the login is sent, so the reply already
  // finds its receiver.
  connection->mDisconnect = Callback<void(int)>::Bind<&Connection::ServerDisconnected>(this);
  connection->mReceive = Callback<int(PacketData&)>::Bind<&Connection::Receive>(this);
  connection->mSendHook =
      Callback<void(const PacketData&, int, int)>::Bind<&Connection::CountOutgoing>(this);

  InitPacket login;
  // Copies exactly kLoginConstantSize bytes, so both kGameLoginConstant and the packet's field
  // must hold at least that many.
  std::memcpy(login.mLoginConstant, kGameLoginConstant.data(), kLoginConstantSize);
  login.mVersion = kProtocolVersion;
  login.mName = gLogin->mUserName;
  login.mAccountId = gLogin->mAccountId;
  // The token is made from the same account id that goes out in mAccountId, together with the
  // account and server numbers held by gLogin. Changing one of the ids without the other would
  // send a token that does not belong to the packet.
  login.mToken = LoginToken::Make(gLogin->mAccountId, gLogin->mAccountNumber, gLogin->mServerNumber);
  login.mDownloadBandwidth = static_cast<uint32_t>(gClientSettings->GetInt("Download Bandwidth"));
  login.mUploadBandwidth = static_cast<uint32_t>(gClientSettings->GetInt("Upload Bandwidth"));
  SendToServer(Encode(login));
}

// The server's answer to the InitPacket carries its list of file links. The client compares the
// list with what it has, requests the missing files by hash and reports its view ranges.
int Connection::ReceiveLoginAccepted(PacketData& message)
{
  // A list that can't be read ends the step here: the download state is not entered and nothing is
  // requested, yet the handler still returns 0.
  if (FileSystem::ReadLinks(message) < 0)
    return 0;
  gLogin->StartDownload();
  FileRequestPacket request;
  FileSystem::FindMissingLinks(request.mFiles);
  // Only files asked for here are accepted when they arrive.
  for (const std::string& hash : request.mFiles)
    gFileTransferManager->ExpectFile(hash);
  // Sent only after the hashes are registered, so no file can arrive before it is expected. The
  // request goes out even when nothing is missing, then with an empty list.
  SendToServer(Encode(request));
  // Without a graphics object there are no ranges to report, and the packet is left out.
  if (gGraphics)
    SendToServer(Encode(ViewRangePacket{gGraphics->mViewingRange, gGraphics->mFloraRange}));
  return 0;
}

// Builds the console text for a rejection and has no side effects; showing and logging are left to
// ReceiveLoginRejected.
std::string Connection::RejectionText(const UserMessages::LoginRejectedPacket& message)
{
  switch (message.mReason)
  {
  case UserMessages::eVersionMismatch:
  {
    // Client version 12 against server version 13 gives "Client Version: 0.12 Server Version:
    // 0.13", followed by the update address. The server part appears only when the packet carried
    // a version.
    std::string text = "%ff0000ffClient rejected due to version mismatch. Client Version: " + Version(kProtocolVersion);
    if (message.mHasServerVersion)
      text += " Server Version: " + Version(message.mServerVersion);
    return text + " Get update at " + kUpdateAddress;
  }
  case UserMessages::eAuthorizationFailure:
    return "%ff0000ffClient rejected due to authorization failure";
  case UserMessages::eAlreadyLoggedIn:
    return "%ff0000ffClient already logged in";
  case UserMessages::eSinglePlayerClient:
    return "%ff0000ffCan't connect to multiplayer server in single player mode";
  case UserMessages::eMultiplayerClient:
    return "%ff0000ffCan't connect to single player server in multi player mode";
  case UserMessages::eNotLocalSinglePlayer:
    return "%ff0000ffNon local IP attempting to connect to single player server";
  case UserMessages::eServerFull:
    return "%ff0000ffServer is full";
  default:
    return "";
  }
}

void Connection::ReceiveLoginRejected(const UserMessages::LoginRejectedPacket& message)
{
  std::string text = RejectionText(message);
  // The reason is logged as a number in every case, so one that has no text for the console still
  // leaves a trace.
  LOG_INFO("Login rejected by the server, reason " + std::to_string(message.mReason));
  if (!text.empty())
    gConsole->AddLongItem(text, kRejectionDisplayTime, false);
}

// Loads the whole game inside the message handler. Unlike its neighbours, which return 0, it
// passes a negative result of InitializeGame on to its caller.
int Connection::ReceiveGameStart(PacketData&)
{
  gLogin->mState = Login::eInGame;
  return InitializeGame();
}

// Tells the server that this client has finished loading. Messages handled in order put this after
// ReceiveGameStart, whose loading runs to its end before it returns.
int Connection::ReceiveGameStartDone(PacketData&)
{
  SendToServer(EncodePlayerLoaded());
  return 0;
}

void Connection::ReceiveWorldMap(UserMessages::WorldMapPacket& message)
{
  // The map is handed over by move, so the caller must not count on the packet's contents
  // afterwards.
  gWorldMap->Store(std::move(message));
}

int Connection::ReceiveGameRules(PacketData& message)
{
  GameRules::Instance().Read(message);
  return 0;
}

int Connection::ReceiveChooseAvatar(PacketData&)
{
  // A result of 0 from IsSet is what leads to the call, here as with the other hooks. The login
  // panel is removed whether or not the choice was offered.
  if (mAvatarChoice.IsSet() == 0)
    mAvatarChoice();
  gLogin->RemovePanel();
  return 0;
}

// Switches the client from login to play: global state first, then the login screens, the local
// player and finally the game's windows, which are created when the avatar type has already been
// set.
void Connection::ReceiveInGame(const UserMessages::InGamePacket& message)
{
  gGameState = eInGame;
  if (gAvatarMenu != nullptr)
    gAvatarMenu->Close();
  gLogin->EnterGame();
  if (gLocalPlayer != nullptr)
    gLocalPlayer->mControls.mFreezeCounting = true;
  LOG_DETAIL("In game with avatar " + std::to_string(message.mAvatar));
  // A negative avatar is raised to 0 before the cast; otherwise -1 would turn into 4294967295.
  if (gLocalPlayer != nullptr)
    gLocalPlayer->mAvatar.SetAvatarType(uint32_t(std::max(message.mAvatar, 0)));
  CreateGameMenus();
}

void Connection::ReceiveHotkeys(const UserMessages::HotkeysPacket& message)
{
  // The packet keeps its listed count apart from the slots it stores, so a longer list is only
  // reported here and the stored slots are still applied.
  if (message.mListed > message.mSlots.size())
    LOG_WARNING("HotkeysPacket lists " + std::to_string(message.mListed) + " hotkeys; the first " +
                std::to_string(message.mSlots.size()) + " are kept");
  if (gLocalPlayer != nullptr && gLocalPlayer->mHotkeys)
    gLocalPlayer->mHotkeys->Replace(message.mSlots);
}

int Connection::ReceiveFileTransfer(PacketData& message)
{
  gFileTransferManager->Receive(message);
  return 0;
}

// Loads the content scripts and then everything built from them, so the order of the steps
// matters. A negative result stops the loading at once and is returned; steps already done are not
// undone. The optional systems are skipped when null, while gModManager, gWeapons, gMaterials,
// gArmors and gConsole are used unchecked and must exist by now.
int Connection::InitializeGame()
{
  Timer timer;
  // The server's content scripts declare the game's sounds afresh.
  if (gSound)
    gSound->ClearSounds();
  int result = gModManager->LoadMods();
  if (result < 0)
  {
    // The text is appended, so whatever gAdditionalInformation already holds is kept.
    gAdditionalInformation += kInvalidMods;
    LOG_ERROR("Loading mods failed");
    return result;
  }
  LOG_DETAIL("Mod Data loaded in " + Seconds(timer));
  if (gRadar)
    gRadar->Init();
  if (gWiringEditMode)
    gWiringEditMode->Initialize();
  if (gWiring)
    gWiring->Initialize();
  LOG_DETAIL("GUI loaded");
  // The impact sets find the sounds the content scripts just declared.
  if (gImpacts)
  {
    gImpacts->Initialize();
    gImpacts->ResolveMaterialSets(*gMaterials);
  }
  // Ammo names and recipes are worked out only after LoadMods has succeeded, since they refer to
  // content the scripts declare.
  gWeapons->ResolveAmmoNames();
  gMaterials->ProcessRecipes();
  if (gGraphics && gTextureManager)
    gGraphics->LoadEnvironmentMaps();
  LOG_DETAIL("Recipes processed");
  if (gLocalPlayer != nullptr)
    gLocalPlayer->LoadResources();
  if (gProjectiles)
    gProjectiles->Initialize();
  if (gSkyScene)
    if (int result = gSkyScene->StartGame(); result < 0)
      return result;
  LOG_DETAIL("Skybox loaded");
  gConsole->LoadSounds();
  if (gMusic)
    gMusic->OnGameStart();
  if (gGrass)
    if (int result = gGrass->Initialize(); result < 0)
      return result;
  LOG_DETAIL("Main game init in " + Seconds(timer));
  if (gGraphics)
  {
    // The shadow maps take their casters from the graphics object as the shaders are built.
    if (int result = gGraphics->InitShaders(); result < 0)
      return result;
    LOG_DETAIL("Loaded Shaders in " + Seconds(timer));
    // The voxel shader is fetched from the graphics object only after InitShaders has succeeded.
    if (int result = gGraphics->GetVoxelShader()->BuildMaterialTable(); result < 0)
      return result;
    // Without a voxel renderer the step counts as a success with 0, so loading goes on.
    if (int result = gVoxelRender ? gVoxelRender->LoadTerrainTextures() : 0; result < 0)
      return result;
    LOG_DETAIL("Loaded Terrain textures in " + Seconds(timer));
  }
  // This stands outside the graphics block, so the count is logged as 0 when there is no voxel
  // renderer.
  const size_t terrainTextures = gVoxelRender ? gVoxelRender->TerrainTextures().size() : 0;
  LOG_DETAIL("Loaded " + std::to_string(terrainTextures) + " terrain textures");
  LOG_DETAIL("Loaded " + std::to_string(gWeapons->GetWeaponCount()) + " weapons.");
  LOG_DETAIL("Loaded " + std::to_string(gWeapons->GetAmmotypeCount()) + " ammo types.");
  LOG_DETAIL("Loaded " + std::to_string(gWeapons->GetAmmoSubTypeListCount()) + " ammo subtypes.");
  LOG_DETAIL("Loaded " + std::to_string(gArmors->GetArmorCount()) + " armors.");
  LOG_DETAIL("Loaded " + std::to_string(gMaterials->GetRecipeCount()) + " recipes.");
  LOG_DETAIL("Loaded " + std::to_string(gMaterials->GetUsableItemCount()) + " items.");
  LOG_DETAIL("Loaded " + std::to_string(gMaterials->GetMaterialCount()) + " materials.");
  LOG_DETAIL("Loaded " + std::to_string(gMaterials->GetProductCount()) + " products.");
  return 0;
}

// Returns 0 whether or not a hook was there to call, and ReceiveInGame does not look at the
// result.
int Connection::CreateGameMenus()
{
  // The main loop makes the game's windows: the inventory, party, quest and barter windows.
  if (mHooks.mCreateGameMenus.IsSet() == 0)
    mHooks.mCreateGameMenus();
  return 0;
}
