/*
 * Defines the shared settings pointer, which is null until start-up.
 */
#include "Server/Engine/ServerSettings.h"

SettingsFile* gServerSettings = nullptr;
