// How a SIGINT is told apart: one a process sent (kill, sigqueue) is a
// break, one the terminal sent is the Ctrl-C key. The signals are real,
// sent to this process and taken by the program's own handler.
#include "platform/signals.h"
#include "platform/posix_internal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstring>

namespace filsift {
namespace {

TEST(SentByProcess, ReadsOnlyWhatPosixNames) {
  const pid_t someone = 4242;
  struct Case {
    const char* what;
    int code;
    pid_t pid;
    bool byProcess;
  } cases[] = {
      {"kill", SI_USER, someone, true},
      {"sigqueue", SI_QUEUE, someone, true},
      {"kill from another PID namespace", SI_USER, 0, true},
      {"sigqueue from another PID namespace", SI_QUEUE, 0, true},
      // The BSDs' and macOS's SI_USER and SI_QUEUE, above 0 (Linux's are 0
      // and -1): the sender is named.
      {"kill on a BSD", 0x10001, someone, true},
      {"sigqueue on a BSD", 0x10002, someone, true},
      {"tkill (Linux)", -6, someone, true},
      // The terminal driver: a code of the system's own, and no sender.
      {"terminal (Linux SI_KERNEL)", 0x80, 0, false},
      {"terminal (FreeBSD SI_KERNEL)", 0x10006, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SentByProcess(c.code, c.pid), c.byProcess) << c.what;
}

class Interrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallBreakSignals();
    ClearBreak();
    (void)TakeTypedInterrupt();
  }
  void TearDown() override {
    ClearBreak();
    (void)TakeTypedInterrupt();
  }
};

TEST_F(Interrupt, KillIsABreak) {
  ASSERT_EQ(kill(getpid(), SIGINT), 0) << strerror(errno);
  EXPECT_EQ(PendingSignal(), SIGINT);
  EXPECT_FALSE(TakeTypedInterrupt());
}

TEST_F(Interrupt, SigqueueIsABreak) {
  union sigval value {};
  value.sival_int = 7;
  ASSERT_EQ(sigqueue(getpid(), SIGINT, value), 0) << strerror(errno);
  EXPECT_EQ(PendingSignal(), SIGINT);
  EXPECT_FALSE(TakeTypedInterrupt());
}

#if defined(__linux__) && defined(SYS_rt_sigqueueinfo)
// A signal with the siginfo another sender gives, sent to this process
// itself (Linux lets a process do so with any code only to itself).
void SendShaped(int code, pid_t pid) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  info.si_signo = SIGINT;
  info.si_code = code;
  info.si_pid = pid;
  info.si_uid = getuid();
  ASSERT_EQ(syscall(SYS_rt_sigqueueinfo, getpid(), SIGINT, &info), 0) << strerror(errno);
}

// The terminal driver's SIGINT: a code above 0, no sender. It is the key.
TEST_F(Interrupt, FromTheTerminalIsTheCtrlCKey) {
  ASSERT_NO_FATAL_FAILURE(SendShaped(0x80, 0));
  EXPECT_EQ(PendingSignal(), 0);
  EXPECT_TRUE(TakeTypedInterrupt());
  EXPECT_FALSE(TakeTypedInterrupt());
}

// kill() as the BSDs and macOS report it: SI_USER is 0x10001 there, above
// 0, with the sender named. Still a break, never the key.
TEST_F(Interrupt, KillAsTheBsdsReportItIsABreak) {
  ASSERT_NO_FATAL_FAILURE(SendShaped(0x10001, getpid()));
  EXPECT_EQ(PendingSignal(), SIGINT);
  EXPECT_FALSE(TakeTypedInterrupt());
}
#endif

}  // namespace
}  // namespace filsift
