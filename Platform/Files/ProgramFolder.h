#pragma once
// The folder a program keeps its settings, logs, data folders and saves in.
// Any thread may call it.

#include <string>

// The environment variable VOSTREL_HOME when it is set and not empty (made absolute against the
// working folder), otherwise the folder that holds the running executable. Ends in "/", so
// ProgramFolder() + "Server.cfg" names a file in it.
std::string ProgramFolder();

// The folder that holds the running executable, ending in "/"; VOSTREL_HOME does not change it.
// The working folder ("./") when the executable cannot be found, with a log line.
std::string ExecutableFolder();
