/*
 * Launches the server as a child process and turns what it sends over the link into messages that
 * the caller polls one at a time. StartNew and Continue differ only in the settings they write
 * before both end in Start. Start and Receive share two flags: mFailPending holds a failure not
 * yet delivered, and mSettled records that the server has already reported an outcome.
 */
#include "Client/FrontEnd/SinglePlayerServer.h"

#include "Platform/Files/ProgramFolder.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"

namespace
{
// A fresh settings file with the lines in the order they are set; a failed save is logged by
// the settings file and the start goes on.
void WriteSettings(SettingsFile& settings)
{
  settings.SaveSettings(ProgramFolder() + SinglePlayerServer::kSettingsName);
}
} // namespace

SinglePlayerServer::SinglePlayerServer()
    : mServerProgram(ExecutableFolder() + "Server")
{
}

int SinglePlayerServer::StartNew(const std::string& saveName, bool autosave, bool saveOnExit)
{
  SettingsFile settings;
  settings.SetBool("New Game", true);
  settings.SetBool("Save on exit", saveOnExit);
  settings.SetBool("Autosave", autosave);
  settings.SetString("Save Name", saveName + ".dat");
  WriteSettings(settings);
  return Start();
}

int SinglePlayerServer::Continue(const std::string& saveFile)
{
  SettingsFile settings;
  // The settings object is new, so the file holds just these two lines; the autosave and
  // save-on-exit choices are written for new worlds only.
  settings.SetBool("New Game", false);
  settings.SetString("Save Name", saveFile);
  WriteSettings(settings);
  return Start();
}

int SinglePlayerServer::Start()
{
  mSettled = false;
  // Assumes failure up front, so that each early return below leaves the failure message waiting
  // for Receive. Only a successful launch clears it.
  mFailPending = true;
  mLink = std::make_unique<ProcessLinkListener>();
  mProcess = std::make_unique<Process>();
  if (mLink->Create() < 0)
    return -1;
  std::string folder = ProgramFolder();
  int result = mProcess->Start({mServerProgram, {"-SinglePlayer"}, {"VOSTREL_HOME=" + folder, mLink->EnvironmentEntry()},
                                folder});
  // From here the link reads as closed once the server is gone.
  mLink->CloseServerEnd();
  if (result < 0)
    return -1;
  mFailPending = false;
  return 0;
}

bool SinglePlayerServer::Receive(int32_t& code, int32_t& value)
{
  ProcessLinkMessage message;
  // Waiting messages are read before the link is tested for closure, so a last report from a
  // server that has just ended still gets through.
  if (mLink && mLink->Receive(message))
  {
    code = static_cast<int32_t>(message.mCode);
    value = message.mValue;
    // A failure the server reports itself also settles the start, so the link closing afterwards
    // does not produce a second failure message.
    mSettled = mSettled || code == kReadyCode || code == kFailedCode;
    return true;
  }
  // Once the server has reported ready, a closed link is no start failure and yields no message.
  if (mLink && mLink->IsClosed() && !mSettled)
  {
    LOG_ERROR("Single player server ended before it was ready");
    mFailPending = true;
    mLink.reset();
  }
  if (!mFailPending)
    return false;
  // Clearing the flag and dropping the link make the failure a single delivery; later calls return
  // false until the next Start.
  mFailPending = false;
  mLink.reset();
  code = kFailedCode;
  value = 0;
  return true;
}
