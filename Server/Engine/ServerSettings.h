#pragma once
// The server's settings, loaded from "Server.cfg" in the program folder at start-up and kept
// for the life of the process. Read by the engine thread's managers; nothing writes them.

class SettingsFile;

extern SettingsFile* gServerSettings;
