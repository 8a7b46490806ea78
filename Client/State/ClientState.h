#pragma once
// Process-wide values of the client that start-up creates and every part may read. Main thread
// only.

#include <string>

class FileTransferManager;
class ModManager;
class SettingsFile;

// "Vostrel.cfg" of the program folder; null before start-up loads it and after shutdown.
extern SettingsFile* gClientSettings;

enum GameState
{
  eNotInGame = 0, // front end, login, game start
  eInGame = 1,    // the server reported the player in the game; never set back
};
extern int gGameState;

// A reason for the player that the error boxes show above the log's error summary ("Server
// sent invalid mods. ..."); empty when there is none.
extern std::string gAdditionalInformation;

// The mods the game server sends, loaded at each game start; null before start-up creates them
// and after shutdown.
extern ModManager* gModManager;
// The file transfers with the game server; null before start-up creates them and after shutdown.
extern FileTransferManager* gFileTransferManager;
