/*
 * Tests that saved preferences survive a sudden kill. The parent reads the counter, forks a child
 * that saves one frame after another, kills it, and compares what the pipe reported with what a
 * newly opened store holds. Each Runtime lives in its own block, so its store is closed before the
 * next step.
 */
#include "engine/prefs/kill_trial.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"

namespace engine::prefs_kill {
namespace {

constexpr const char* kFrame = "frame";
constexpr const char* kText = "frame text";
constexpr const char* kTimesSeven = "frame x 7";

[[noreturn]] void childLoop(const std::filesystem::path& path, int reportFd) {
  log::setStderrEnabled(false);
  // Ends the child by itself after 20 seconds if the kill never comes.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  {
    Runtime rt;
    (void)Prefs::open(path);
    int64_t n = Prefs::getInt(kFrame);
    while (std::chrono::steady_clock::now() < giveUp) {
      ++n;
      Prefs::setInt(kFrame, int(n));
      Prefs::setString(kText, std::to_string(n));
      Prefs::setInt(kTimesSeven, int(n * 7));
      // The frame's end commits all three keys in one transaction.
      rt.frame(1.0 / 60);
      // Only now is the frame complete; the parent may rely on it from here on.
      if (::write(reportFd, &n, sizeof n) != sizeof n) break;
    }
  }
  ::_exit(3);  // never reached in a trial unless the parent failed to kill
}

}  // namespace

Result<Trial> runTrial(const std::filesystem::path& path, std::chrono::microseconds killAfter) {
  Trial r;
  {
    Runtime rt;
    (void)Prefs::open(path);
    r.startFrame = Prefs::getInt(kFrame);
  }
  // Stands if the child dies before reporting any frame.
  r.reportedFrame = r.startFrame;

  int fds[2];
  if (::pipe(fds) != 0) return Error{fmt::format("pipe: {}", std::strerror(errno))};
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Built before the closes, which could change errno.
    Error failed{fmt::format("fork: {}", std::strerror(errno))};
    ::close(fds[0]);
    ::close(fds[1]);
    return failed;
  }
  if (pid == 0) {
    ::close(fds[0]);
    childLoop(path, fds[1]);
  }
  ::close(fds[1]);
  std::this_thread::sleep_for(killAfter);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // The pipe keeps its data after the child's death; with both write ends closed, reading ends at
  // end of file.
  int64_t n = 0;
  ssize_t got;
  while ((got = ::read(fds[0], &n, sizeof n)) == sizeof n) r.reportedFrame = n;
  ::close(fds[0]);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
    return Error{fmt::format("the child was not killed (status {})", status)};

  // Catches errors the store logs while reopening, since the result of open is dropped.
  log::Capture capture;
  {
    Runtime rt;
    (void)Prefs::open(path);
    r.storedFrame = Prefs::getInt(kFrame);
    const std::string text = Prefs::getString(kText);
    const int timesSeven = Prefs::getInt(kTimesSeven);
    if (capture.count(log::Level::Error) > 0)
      return Error{"the store reported an error after the kill: " + capture.lines().front().text};
    // If the last report was 14, the store may hold 14 or 15, but not 13 or 16.
    if (r.storedFrame != r.reportedFrame && r.storedFrame != r.reportedFrame + 1)
      return Error{fmt::format("stored frame {} but the child had completed frame {}", r.storedFrame, r.reportedFrame)};
    // Frame 15 must come with "15" and 105. With an unmoved counter the check is skipped, as a
    // fresh store has neither key.
    if (r.storedFrame != r.startFrame &&
        (text != std::to_string(r.storedFrame) || timesSeven != int(r.storedFrame * 7)))
      return Error{fmt::format("frame {} was stored only in part: text '{}', x7 {}", r.storedFrame, text, timesSeven)};
  }
  return r;
}

}  // namespace engine::prefs_kill
