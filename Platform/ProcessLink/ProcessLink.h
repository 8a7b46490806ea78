#pragma once
// The single-player link: a server started by the client for a single-player game tells the
// client what it is doing (starting, ready, generating a new world, progress, failure).
//
// How the link is passed: the client creates the link (ProcessLinkListener), starts "Server" with
// the one argument "-SinglePlayer" and the environment entry VOSTREL_LINK_FD=<n>, where n is the
// number of the pipe's write end that the server inherits, then closes its own copy of that end.
// Each message on the pipe is 8 bytes: the uint32 code and the int32 value, little-endian.
//
// The server side never waits for the client and never dies of a client that went away: a
// closed pipe counts as the client window gone, and posting to it does nothing.
// Both classes belong to the thread that created them (the server posts from its UI thread and
// its engine thread under the engine lock, one at a time).

#include <cstdint>
#include <string>

struct ProcessLinkMessage
{
  uint32_t mCode = 0;
  int32_t mValue = 0;
};

// The server's end.
class ProcessLink
{
public:
  static constexpr const char* kEnvironmentName = "VOSTREL_LINK_FD";
  static constexpr size_t kMessageSize = 8;

  ProcessLink() = default;
  ~ProcessLink();
  ProcessLink(const ProcessLink&) = delete;
  ProcessLink& operator=(const ProcessLink&) = delete;

  // Takes over the descriptor named in VOSTREL_LINK_FD and removes the entry from the
  // environment, so the server's own children never inherit it. False (with a warning when the
  // entry exists but names no writable pipe) when there is no client to talk to.
  bool OpenFromEnvironment();

  // Sends one message. False when no client listens (no link, or the client closed its end).
  bool Post(uint32_t code, int32_t value);

  // True while the client's end is open.
  bool IsConnected() const;

private:
  void Drop();

  int mFd = -1;
};

// The client's end: creates the pipe and reads the server's messages without waiting.
class ProcessLinkListener
{
public:
  ProcessLinkListener() = default;
  ~ProcessLinkListener();
  ProcessLinkListener(const ProcessLinkListener&) = delete;
  ProcessLinkListener& operator=(const ProcessLinkListener&) = delete;

  // Creates the pipe. 0, or -1 with a log line.
  int Create();
  // "VOSTREL_LINK_FD=<n>": the environment entry to start the server with.
  std::string EnvironmentEntry() const;
  // The inheritable write end the server receives; valid until CloseServerEnd.
  int ServerEnd() const { return mServerEnd; }
  // Closes the client's copy of the server's end once the server has been started, so that the
  // end of the server process shows as the end of the link.
  void CloseServerEnd();

  // One complete message when one has arrived; false otherwise.
  bool Receive(ProcessLinkMessage& message);
  // True once the server's end is closed (the server exited) and every message has been read.
  bool IsClosed() const { return mClosed && mPending.size() < ProcessLink::kMessageSize; }

private:
  int mReadEnd = -1;
  int mServerEnd = -1;
  bool mClosed = false;
  std::string mPending;
};
