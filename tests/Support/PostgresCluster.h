#pragma once
// A private PostgreSQL cluster for one test: initdb into a folder of its own below /tmp (short
// enough for its Unix socket), served only on that socket with a role "announce" that needs no
// password there. When the test runs as root, initdb and postgres run as "nobody". Stop and Start
// end and start the server by its process id, keeping its data. Missing() names what is missing
// when the binaries are not installed, so the test can skip with a clear line.

#include "PumpUntil.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class PostgresCluster
{
public:
  PostgresCluster()
  {
    mBinaries = FindBinaries();
    if (mBinaries.empty())
      return;
    char folder[] = "/tmp/vostrel-pg-XXXXXX";
    if (!::mkdtemp(folder))
      return;
    mFolder = folder;
    if (::getuid() == 0 && ::chown(folder, kNobody, kNoGroup) != 0)
      return;
    mMade = Run({mBinaries + "/initdb", "-D", Data(), "-U", "announce", "--auth=trust", "-E", "UTF8",
                 "--locale=C", "--no-sync"}) == 0;
  }
  ~PostgresCluster()
  {
    Stop();
    std::error_code ignored;
    if (!mFolder.empty())
      std::filesystem::remove_all(mFolder, ignored);
  }
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Empty when the PostgreSQL binaries were found; else what to install.
  std::string Missing() const
  {
    return mBinaries.empty() ? "PostgreSQL (initdb, postgres) not installed: run scripts/install-deps" : "";
  }
  bool Made() const { return mMade; }

  // Starts the server and waits until it accepts connections; false when it did not.
  bool Start()
  {
    if (!mMade || mPid > 0)
      return false;
    size_t logged = Log().size();
    mPid = Spawn({mBinaries + "/postgres", "-D", Data(), "-k", mFolder, "-c", "listen_addresses=", "-p", "5432",
                  "-c", "fsync=off", "-c", "log_min_messages=log"},
                 mFolder + "/server.log");
    return mPid > 0 && PumpUntil([] {}, [&] {
             return Log().find("ready to accept connections", logged) != std::string::npos || !Alive();
           }) && Alive();
  }
  // Ends the server at once (its clients are disconnected) and waits for it to go.
  void Stop()
  {
    if (mPid <= 0)
      return;
    ::kill(mPid, SIGINT);
    ::waitpid(mPid, nullptr, 0);
    mPid = -1;
  }

  // What the service's "Account Database" setting names.
  std::string ConnectionString() const { return "host=" + mFolder + " port=5432 dbname=postgres user=announce"; }
  // An AnnounceService.cfg for an instance on a free port of loopback that keeps everything here.
  std::string ServiceSettings() const
  {
    return "Port=0\nBinding Address=127.0.0.1\nAccount Database=" + ConnectionString() + "\n";
  }
  std::string Log() const
  {
    std::ifstream in(mFolder + "/server.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  static constexpr uid_t kNobody = 65534;
  static constexpr gid_t kNoGroup = 65534;

  static std::string FindBinaries()
  {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH"))
    {
      std::string list = path;
      for (size_t start = 0, end; start <= list.size(); start = end + 1)
      {
        end = list.find(':', start);
        end = end == std::string::npos ? list.size() : end;
        folders.push_back(list.substr(start, end - start));
      }
    }
    std::error_code error;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
      folders.push_back((version.path() / "bin").string());
    for (const std::string& folder : folders)
      if (::access((folder + "/initdb").c_str(), X_OK) == 0 && ::access((folder + "/postgres").c_str(), X_OK) == 0)
        return folder;
    return "";
  }

  std::string Data() const { return mFolder + "/data"; }

  bool Alive() const { return mPid > 0 && ::kill(mPid, 0) == 0 && ::waitpid(mPid, nullptr, WNOHANG) == 0; }

  // The program as "nobody" when run as root, its output into the log file; its process id.
  static pid_t Spawn(const std::vector<std::string>& arguments, const std::string& log)
  {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool root = ::getuid() == 0;
    pid_t pid = ::fork();
    if (pid == 0)
    {
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
        ::_exit(127);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out);
    return pid;
  }
  int Run(const std::vector<std::string>& arguments) const
  {
    pid_t pid = Spawn(arguments, mFolder + "/initdb.log");
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
      return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string mBinaries;
  std::string mFolder;
  bool mMade = false;
  pid_t mPid = -1;
};
