#pragma once
// The private game server of a single-player game: the client writes "Single Player Settings.cfg"
// into its program folder (which save the server uses), starts the server program beside its
// own executable with "-SinglePlayer", its program folder as VOSTREL_HOME and the write end of
// the single-player link, and reads the server's messages from the link (loading, ready,
// generating, progress, failed). A server that cannot be started, or whose link closes before
// it reported ready, counts as the failure message, so the front end never waits for nothing.
//
// The client must be the server's parent: the server takes a single-player login only from the
// program whose port the login comes from, and checks that it is its parent.
// Main thread only.

#include "Platform/Process/Process.h"
#include "Platform/ProcessLink/ProcessLink.h"

#include <memory>
#include <string>

class SinglePlayerServer
{
public:
  static constexpr const char* kSettingsName = "Single Player Settings.cfg";
  static constexpr int32_t kReadyCode = 1;
  static constexpr int32_t kFailedCode = 4;

  SinglePlayerServer();

  // Writes the settings of a new world (saveName without ".dat") or of a saved one (saveFile
  // with ".dat") and starts the server. A settings file that cannot be written is logged and the
  // server starts anyway. 0, or -1 when the server could not be started (its failure message
  // then waits in Receive).
  int StartNew(const std::string& saveName, bool autosave, bool saveOnExit);
  int Continue(const std::string& saveFile);

  // The next message of the server, if one waits: (code, value). Called by the window's pump.
  bool Receive(int32_t& code, int32_t& value);

  // The server process last started; -1 before the first start or when it did not start.
  pid_t ServerPid() const { return mProcess ? mProcess->Pid() : -1; }

  // The server program; by default "Server" beside this program's executable. Programs that
  // run the client inside themselves (tests) point it at the real one.
  std::string mServerProgram;

private:
  int Start();

  std::unique_ptr<ProcessLinkListener> mLink;
  std::unique_ptr<Process> mProcess;
  bool mSettled = false;     // the server reported ready or failed
  bool mFailPending = false; // the failure message is still to be delivered
};
