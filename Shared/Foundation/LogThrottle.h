#pragma once
// Keeps one sender of outside input from filling the log. While a sender's input is handled, the
// handling thread holds a Scope of that sender's throttle, and every line the log is asked to
// write then goes through it: the same line (the same text from the same place in the code) is
// written at most once a second, and the repeats held back are counted. When the throttle ends
// (the sender is gone) one summary line gives that count.
//
// A throttle is used by one thread at a time, the one that handles its sender's input.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LogThrottle
{
public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);

  // sender: how the summary line names the sender ("127.0.0.1|4000").
  explicit LogThrottle(std::string sender);
  // Writes the summary line when lines were held back.
  ~LogThrottle();
  LogThrottle(const LogThrottle&) = delete;
  LogThrottle& operator=(const LogThrottle&) = delete;

  // True when this line (from this source file and line number) may be written at `now`;
  // otherwise it is counted as held back.
  bool Admit(const char* sourceFile, unsigned line, std::string_view text, Clock::time_point now);
  uint64_t HeldBack() const { return mHeldBack; }

  // The throttle of the sender whose input this thread handles now; null outside any Scope.
  static LogThrottle* Current();

  // Makes a throttle the current one of this thread while the scope lives. A throttle that ends
  // inside its scope stops being current at once.
  class Scope
  {
  public:
    explicit Scope(LogThrottle& throttle);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    LogThrottle* mPrevious;
  };

private:
  struct Written
  {
    const char* mFile;
    unsigned mLine;
    size_t mTextHash;
    Clock::time_point mAt;
  };
  void ForgetOldLines(Clock::time_point now);

  std::string mSender;
  // The lines written within the last interval (older ones may linger until the next clean-up).
  std::vector<Written> mWritten;
  uint64_t mHeldBack = 0;
};
