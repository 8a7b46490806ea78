/*
 * Drives two connected users through interaction requests and collects what their clients hear.
 * The helpers encode a request and hand it straight to the user's Receive, so the server's state
 * can be checked at once, while replies cross the network and are read by polling the client. A
 * user and its client share an index in two parallel vectors, which is how a helper finds the
 * client of a user. SetUp publishes its objects through globals, and TearDown clears each one
 * before its object goes.
 */
#pragma once
// The interaction tests' world: two players at the origin of the object tests' flat world, their
// clients on loopback, materials with prices ("Wood" burns), a smelting recipe and the item
// value table built from them.

#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/FurnaceObject.h"
#include "Server/Objects/GeneratorObject.h"
#include "Server/Objects/ObjectTestWorld.h"
#include "Server/Players/Player.h"
#include "Server/Trade/ItemValueTable.h"
#include "Server/Trade/Trade.h"
#include "Server/Trade/VendorInstance.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/RecipeData.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/Protocol/InteractMessages.h"
#include "UserTestFixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UserInteractFixture : public UserServerTest, protected TestObjectWorld
{
protected:
  void SetUp() override
  {
    StartWorld();
    for (const char* name : {"Air", "Wood", "Ore", "Ingot", "Money", "Log", "Berry"})
    {
      auto* material = new MaterialData();
      material->mName = material->mEditorName = name;
      material->mBasePrice = 10.0f;
      mMaterials.AddMaterial(material);
    }
    // The manager hands out const data; the fuel values are set through a cast before anything
    // uses them.
    auto* wood = const_cast<MaterialData*>(mMaterials.GetMaterial(Item("Wood").mID));
    wood->mFuelValue = 10.0f;
    wood->mFuelQuality = 2.0f;
    auto* recipe = new RecipeData();
    recipe->mName = "Ingot";
    // Inputs and outputs are given by name, so Ore and Ingot are added before the recipes are
    // processed.
    recipe->AddInput("Ore", 1.0f);
    recipe->AddOutput("Ingot", 1.0f);
    recipe->mHeat = 2.0f;
    recipe->mHeatQuality = 1.0f;
    recipe->mSize = 4.0f;
    recipe->mTime = 0.5f;
    mMaterials.AddRecipe(recipe);
    mMaterials.ProcessRecipes();
    gMaterials = &mMaterials;
    // There are no weapons or armour here, so the table is built from the materials alone, at 10
    // each.
    mValues.Build(&mMaterials, nullptr, nullptr);
    gItemValues = &mValues;
    Start("User Map Bandwidth=200000\n");
    gUsers = mUsers.get();
    // Account 7 stands at x = 0 and account 8 at x = 1, close enough to interact.
    for (int32_t id : {7, 8})
    {
      HeadlessClient& client = Connected();
      User* user = InGame(id);
      Player& player = mUsers->AddPlayer(std::make_unique<Player>(id, 0));
      player.SetPosition(Fpt3(float(id - 7), 0, 1));
      user->AttachPlayer(player);
      mClients.push_back(&client);
      mUsersById.push_back(user);
    }
  }
  void TearDown() override
  {
    // These pointers refer to users that the reset below destroys.
    mUsersById.clear();
    gUsers = nullptr;
    mUsers.reset();
    gItemValues = nullptr;
    StopWorld();
    gMaterials = nullptr;
  }

  User& A() { return *mUsersById[0]; }
  User& B() { return *mUsersById[1]; }
  Player& PlayerOf(User& user) { return *user.GetPlayer(); }
  // Any user other than A is taken for B.
  HeadlessClient& ClientOf(const User& user) { return *mClients[&user == mUsersById[0] ? 0 : 1]; }
  ObjectID Item(const std::string& name) const { return mMaterials.GetObjectByName(name); }
  float Held(User& user, const std::string& name) { return PlayerOf(user).GetInventoryQuantity(Item(name)); }
  void Give(User& user, const std::string& name, float amount) { PlayerOf(user).ChangeInventory(Item(name), amount); }
  // Returns 0 when the player does not carry the item.
  uint32_t InvID(User& user, const std::string& name)
  {
    const InventoryObject* item = PlayerOf(user).FindInventoryObject(Item(name));
    return item != nullptr ? item->mInvID : 0;
  }

  void Send(User& user, const PacketData& message)
  {
    PacketData copy = message;
    user.Receive(copy);
  }
  void Target(User& user, uint8_t kind, int32_t id, int32_t action = 0)
  {
    Send(user, Encode(InteractTargetPacket{kind, id, action}));
  }
  void Ask(User& user, uint8_t request, int32_t id = 0, uint8_t kind = 0, const std::string& name = {})
  {
    Send(user, Encode(InteractRequestPacket{request, id, kind, name}));
  }
  // B invites... : `from` chooses `to` as its target and invites it to a party (2) or a trade (12).
  void Invite(User& from, User& to, uint8_t request)
  {
    // The request itself carries no player, so the target has to be set first; kind 1 goes with an
    // account id.
    Target(from, 1, to.mAccountId);
    Ask(from, request);
  }

  // The console texts a client has received once at least `count` have come.
  std::vector<std::string> Texts(const User& user, size_t count = 0)
  {
    HeadlessClient& client = ClientOf(user);
    // With a count of 0 there is nothing to wait for, and the texts received so far are returned.
    PollUntil([&] { return client.Count(UserMessages::eConsole) >= count; });
    return client.ConsoleTexts();
  }
  // Matches a whole text, not a part of it. The search is repeated after the wait, so a text that
  // never comes gives false.
  bool Heard(const User& user, const std::string& text)
  {
    PollUntil([&] {
      std::vector<std::string> texts = Texts(user);
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    });
    std::vector<std::string> texts = Texts(user);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Messages of that id and sub-type (and third byte) a client has, after letting the network run.
  size_t Received(const User& user, uint8_t id, int sub, int third = -1)
  {
    // A fixed number of polls lets a test also check that nothing came, which no condition could
    // wait for.
    for (int i = 0; i < 5; ++i)
      Poll();
    // A negative third byte means that it is not compared.
    return third < 0 ? ClientOf(user).Count(id, sub) : ClientOf(user).Count(id, sub, third);
  }
  bool WaitReceived(const User& user, uint8_t id, int sub, int third = -1)
  {
    return PollUntil([&] { return Received(user, id, sub, third) > 0; });
  }

  MaterialManager mMaterials;
  ItemValueTable mValues;
  // Neither vector owns what it points to.
  std::vector<HeadlessClient*> mClients;
  std::vector<User*> mUsersById;
};
