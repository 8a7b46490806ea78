/*
 * Defines the client-wide globals, which begin as null, empty or not in game.
 */
#include "Client/State/ClientState.h"

SettingsFile* gClientSettings = nullptr;
int gGameState = eNotInGame;
std::string gAdditionalInformation;
ModManager* gModManager = nullptr;
FileTransferManager* gFileTransferManager = nullptr;
