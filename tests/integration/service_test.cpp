// qhservice as a service: the switch table, the systemctl calls behind the
// switches (against a stand-in systemctl that records its arguments), the
// readiness messages a real run sends to systemd's notify socket, pause and
// continue, and the pid file of the foreground server.
#include <gtest/gtest.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "common/records/record_file.h"
#include "common/support/service_control.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::string bytes;
  ReadWholeFile(path.string(), bytes);
  return bytes;
}

// A run of qhservice from the harness's program folder with extra environment.
struct ServiceRun {
  // Set to -1 once Wait has reaped the child, so the destructor neither kills nor waits on a
  // process that is already gone.
  pid_t pid = -1;
  fs::path err_file;

  // Forks at once and returns to the caller with the child running; the child sets its
  // environment, sends stderr to err_file and stdout to /dev/null, then execs qhservice, exiting
  // with 127 if execv fails.
  ServiceRun(const ServerHarness& h, const std::vector<std::string>& args,
      const std::map<std::string, std::string>& env) {
    // Unique per test process and per run through the shared counter, so several runs in one test
    // keep separate files; in process 4242 the second run writes stderr.4242.2.
    err_file = h.dir() / ("stderr." + std::to_string(::getpid()) + "." + std::to_string(++count));
    // Strings are built before the fork so the child only takes their c_str() and builds nothing
    // itself.
    const std::string exe = (h.dir() / "qhservice").string();
    const std::string registry = (h.dir() / "registry").string();
    const std::string err = err_file.string();
    pid = ::fork();
    if (pid == 0) {
      ::setenv("QH_REGISTRY_ROOT", registry.c_str(), 1);
      ::unsetenv("NOTIFY_SOCKET");
      ::unsetenv("INVOCATION_ID");
      // Applied after the fixed settings, so a caller may set NOTIFY_SOCKET again even though it
      // was just unset, as the readiness test does.
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      // Only stderr is compared by the tests, so stdout is thrown away.
      int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      // execv needs argv[0] to be the program, then the arguments, then a nullptr terminator.
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // Kills and reaps a child that Wait never reaped, so a failed assertion leaves no server running
  // after the test.
  ~ServiceRun() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // The exit status, or -1 when it does not end within the time.
  int Wait(int seconds = 20) {
    // Polls every 10 ms, so the default 20 seconds allows 2000 polls.
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        // Death by a signal is reported as 128 plus the signal number, so a SIGKILL shows as 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is left running here and is killed by the destructor.
    return -1;
  }
  std::string Stderr() const { return Slurp(err_file); }
  // Shared by every ServiceRun in the process, so the stderr file names never repeat.
  static inline int count = 0;
};

// Puts a shell-script systemctl in a folder that comes first on PATH and points
// QH_SYSTEMD_UNIT_DIR at a scratch folder, so the switches never touch the real service manager.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = h_.dir() / "stand-in-bin";
    units_ = h_.dir() / "units";
    fs::create_directories(bin_);
    fs::create_directories(units_);
    // Records each call; "is-enabled" answers from the file "state", and a
    // file "fail" makes every call fail with its text.
    h_.WriteFile("stand-in-bin/systemctl",
                 "#!/bin/sh\n"
                 "d=$(dirname \"$0\")\n"
                 "echo \"$*\" >> \"$d/calls\"\n"
                 "if [ -f \"$d/fail\" ]; then cat \"$d/fail\" >&2; exit 1; fi\n"
                 "if [ \"$1\" = is-enabled ]; then\n"
                 "  s=$(cat \"$d/state\" 2>/dev/null)\n"
                 "  [ -z \"$s\" ] && { echo \"Failed to get unit file state for $2: No such file or directory\" >&2; exit 1; }\n"
                 "  echo \"$s\"; [ \"$s\" = enabled ] && exit 0; exit 1\n"
                 "fi\n"
                 "exit 0\n");
    // Sets the mode to owner read, write and execute only, so the shell can run the script.
    fs::permissions(bin_ / "systemctl", fs::perms::owner_all);
  }

  std::map<std::string, std::string> StandInEnv() const {
    return {{"PATH", bin_.string() + ":" + std::getenv("PATH")},
            {"QH_SYSTEMD_UNIT_DIR", units_.string()}};
  }
  // One line per call, with the arguments joined by single spaces through the script's "$*".
  std::string Calls() const { return Slurp(bin_ / "calls"); }

  ServerHarness h_;
  fs::path bin_, units_;
};

TEST_F(ServiceTest, SwitchesThatAreNotSwitchesEndWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Unknown switches and bad parameters give different messages; "-il" shows that joined switches
  // are refused, and "-l x" shows that a stray word after a valid switch is refused.
  const Case cases[] = {
      {{"-x"}, "Unknown switch -x\n"},
      {{"/Q"}, "Unknown switch /Q\n"},
      {{"install"}, "Invalid parameter install\n"},
      {{"-il"}, "Invalid parameter -il\n"},
      {{"-"}, "Invalid parameter -\n"},
      {{"-l", "x"}, "Invalid parameter x\n"},
  };
  for (const Case& c : cases) {
    ServiceRun run(h_, c.args, StandInEnv());
    EXPECT_EQ(run.Wait(), 1) << c.args[0];
    EXPECT_EQ(run.Stderr(), c.message);
  }
  // No calls file was ever written, so the run never reached systemctl.
  EXPECT_EQ(Calls(), "") << "a bad switch reaches no service manager";

  ServiceRun bare(h_, {}, {});
  EXPECT_EQ(bare.Wait(), 1) << "without arguments only systemd may start it";
  EXPECT_NE(bare.Stderr().find("qhservice -a"), std::string::npos);
}

TEST_F(ServiceTest, SwitchesCallSystemctlWithTheirArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string state;  // what is-enabled reports
    std::string calls;
    bool unit_stays = true;
  };
  // Each case lists the exact call order. -D runs unmask before disable when is-enabled reports
  // masked, /G shows that the slash form works, and "-s -g" shows that the switches run in the
  // order given.
  const Case cases[] = {
      {{"-i"}, "", "stop quillhaven.service\ndaemon-reload\nenable quillhaven.service\n"
                   "start quillhaven.service\n"},
      {{"/G"}, "", "start quillhaven.service\n"},
      {{"-s"}, "", "stop quillhaven.service\n"},
      {{"-d"}, "enabled", "stop quillhaven.service\nis-enabled quillhaven.service\n"
                          "disable quillhaven.service\ndaemon-reload\n", false},
      {{"-D"}, "masked", "stop quillhaven.service\nis-enabled quillhaven.service\n"
                         "unmask quillhaven.service\ndisable quillhaven.service\ndaemon-reload\n", false},
      {{"-s", "-g"}, "", "stop quillhaven.service\nstart quillhaven.service\n"},
  };
  for (const Case& c : cases) {
    // Cleared for each case so Calls() holds only this run's calls.
    fs::remove(bin_ / "calls");
    h_.WriteFile("stand-in-bin/state", c.state);
    // A unit is put back before each case so that both keeping it and removing it can be seen.
    h_.WriteFile("units/quillhaven.service", "old");
    ServiceRun run(h_, c.args, StandInEnv());
    EXPECT_EQ(run.Wait(), 0) << c.args[0] << run.Stderr();
    EXPECT_EQ(Calls(), c.calls) << c.args[0];
    EXPECT_EQ(fs::exists(units_ / "quillhaven.service"), c.unit_stays) << c.args[0];
  }
}

TEST_F(ServiceTest, InstallWritesAUnitThatRunsTheProgramWithLeastPrivilege) {
  // A masked unit: the new unit must not take the permissions of /dev/null.
  fs::create_symlink("/dev/null", units_ / "quillhaven.service");
  ServiceRun run(h_, {"-i"}, StandInEnv());
  ASSERT_EQ(run.Wait(), 0) << run.Stderr();
  // symlink_status looks at the path itself: a link into /dev/null would not give these bits, so
  // install must leave a regular file with mode 0644.
  EXPECT_EQ(fs::symlink_status(units_ / "quillhaven.service").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  const std::string unit = Slurp(units_ / "quillhaven.service");
  // canonical because the unit names the program folder with every symbolic link resolved.
  const std::string folder = fs::canonical(h_.dir()).string();
  // Each line only needs to appear somewhere in the unit; their order is not checked.
  for (const std::string& line : std::vector<std::string>{"Description=Quillhaven Service\n", "Type=notify\n", "ExecStart=" + folder + "/qhservice\n",
        "AmbientCapabilities=CAP_NET_BIND_SERVICE\n", "NoNewPrivileges=yes\n",
        "ReadWritePaths=" + folder + "\n", "WantedBy=multi-user.target\n"})
    EXPECT_NE(unit.find(line), std::string::npos) << line << unit;
  // systemd checks the unit the way it would load it.
  if (::access("/usr/bin/systemd-analyze", X_OK) == 0) {
    // Runs only where systemd-analyze is installed; its output goes to a file so that a failure
    // can show it.
    const std::string cmd = "systemd-analyze verify '" + (units_ / "quillhaven.service").string() +
                            "' > '" + (h_.dir() / "verify.out").string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << Slurp(h_.dir() / "verify.out");
  }
}

TEST_F(ServiceTest, FailuresOfTheServiceManagerEndWithTheSystemsText) {
  h_.WriteFile("stand-in-bin/fail", "System has not been booted with systemd as init system (PID 1). Can't operate.\n");
  ServiceRun install(h_, {"-i"}, StandInEnv());
  EXPECT_EQ(install.Wait(), 1);
  // The reported error is "Error 1 : " followed by the service manager's own text, unchanged.
  EXPECT_EQ(install.Stderr(),
            "Error 1 : System has not been booted with systemd as init system (PID 1). Can't operate.\n");

  fs::remove(bin_ / "fail");
  // No state file exists in this test, so is-enabled fails with "No such file or directory", and
  // -d ends with error 2 and that text.
  ServiceRun not_installed(h_, {"-d"}, StandInEnv());
  EXPECT_EQ(not_installed.Wait(), 1);
  EXPECT_EQ(not_installed.Stderr(), "Error 2 : No such file or directory\n");

  auto env = StandInEnv();
  // A unit folder that does not exist makes -i fail before anything is written.
  env["QH_SYSTEMD_UNIT_DIR"] = (h_.dir() / "no-such-folder").string();
  ServiceRun no_folder(h_, {"-i"}, env);
  EXPECT_EQ(no_folder.Wait(), 1);
  EXPECT_EQ(no_folder.Stderr(), "Error 2 : No such file or directory\n");

  h_.WriteFile("stand-in-bin/fail", "Unit quillhaven.service not found.\n");
  ServiceRun start_stop(h_, {"-g", "-s"}, StandInEnv());
  EXPECT_EQ(start_stop.Wait(), 0) << "start and stop by name ignore failures";
}

// A GET over HTTP/1.0 to the local port; the whole answer.
std::string GetFrom(int port, const std::string& target) {
  // A failed connect gives an empty answer; the socket is closed on both paths.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // HTTP/1.0 makes the server close after its answer, so the recv loop ends at 0; the 10 second
    // timeout keeps a silent server from hanging the test.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

// systemd's end of the notify socket.
class NotifySocket {
 public:
  // Bound before the service starts so that its first datagram is not lost; snprintf cuts a path
  // that is too long for sun_path.
  explicit NotifySocket(const fs::path& path) : path_(path.string()) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // After 20 seconds without a datagram, Next gives "(nothing)" instead of blocking.
    timeval tv{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~NotifySocket() { ::close(fd_); }
  // Each call returns exactly one datagram, that is, one whole notify message.
  std::string Next() const {
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("(nothing)");
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

TEST_F(ServiceTest, TheServiceReportsToSystemdAndHoldsRequestsWhilePaused) {
  h_.WriteFile("www/ping.html", "pong");
  NotifySocket notify(h_.dir() / "notify");
  ServiceRun service(h_, {}, {{"NOTIFY_SOCKET", notify.path()}});
  const std::string ready = notify.Next();
  // rfind with position 0 is a prefix test; ASSERT stops here so the port is never read from a
  // registry that a failed start did not write.
  ASSERT_EQ(ready.rfind("READY=1\nSTATUS=Serving HTTP on port ", 0), 0u) << ready << service.Stderr();
  const int port = std::stoi(h_.RegistryPort());
  EXPECT_EQ(ready, "READY=1\nSTATUS=Serving HTTP on port " + std::to_string(port));
  EXPECT_EQ(ServerHarness::Body(GetFrom(port, "/ping.html")), "pong");

  ::kill(service.pid, SIGUSR1);
  EXPECT_EQ(notify.Next(), "STATUS=Paused");
  // Sent while paused; it must stay pending until SIGUSR2 arrives.
  std::future<std::string> held = std::async(std::launch::async, [port] { return GetFrom(port, "/ping.html"); });
  // Still unanswered after 800 ms means the request is held, not refused.
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(800)), std::future_status::timeout)
      << "a paused service answers nothing";
  ::kill(service.pid, SIGUSR2);
  EXPECT_EQ(notify.Next(), "STATUS=Running");
  // After continue the held request completes instead of being dropped.
  ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(ServerHarness::Body(held.get()), "pong") << "the held request is answered";

  ::kill(service.pid, SIGTERM);
  // SIGTERM is reported as stopping, and the process then exits with 0.
  EXPECT_EQ(notify.Next(), "STOPPING=1\nSTATUS=Stopping");
  EXPECT_EQ(service.Wait(), 0);
}

TEST_F(ServiceTest, TheTraceFollowsEveryControlRequest) {
  // Run without NOTIFY_SOCKET; the test waits up to 5 seconds for the port to appear in the
  // registry as its sign of readiness.
  ServiceRun run(h_, {"-l", "-n"}, {});
  for (int i = 0; i < 500 && h_.RegistryPort().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(h_.RegistryPort().empty()) << run.Stderr();
  const fs::path trace = h_.dir() / "logs/svc.log";
  // Gives up silently after about 5 seconds; the exact comparison at the end reports any missing
  // line.
  auto wait_for_lines = [&](size_t lines) {
    for (int i = 0; i < 500; ++i) {
      const std::string text = Slurp(trace);
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  ::kill(run.pid, SIGUSR1);
  // Waiting for each signal's line before sending the next keeps the order of the lines in the
  // trace fixed.
  wait_for_lines(3);
  ::kill(run.pid, SIGUSR2);
  wait_for_lines(4);
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  // One line from the service's main code, then one line per control request in the order they
  // arrived, the last written by SIGTERM.
  EXPECT_EQ(Slurp(trace),
            "Service Main Here\n"
            "Control request received 00000002\n"
            "Control request received 00000006\n"
            "Control request received 00000005\n"
            "Control request received 00000003\n");
}

TEST_F(ServiceTest, AForegroundServerIsStoppedThroughItsPidFile) {
  const std::string folder = h_.dir().string() + "/";
  // Points the pid file at the test process, which is alive but is not the server; both calls must
  // refuse it.
  h_.WriteFile("var/qhservice.pid", std::to_string(::getpid()) + "\n");
  EXPECT_FALSE(IsForegroundServerRunning(folder)) << "a pid that is not the server is not obeyed";
  EXPECT_FALSE(StopForegroundServer(folder));

  // -a runs the server in the foreground, and it writes its own pid file.
  ServiceRun server(h_, {"-a"}, {});
  for (int i = 0; i < 500 && h_.RegistryPort().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(h_.RegistryPort().empty()) << server.Stderr();
  // The pid file holds the decimal pid followed by a newline.
  EXPECT_EQ(h_.ReadFile("var/qhservice.pid"), std::to_string(server.pid) + "\n");
  EXPECT_TRUE(IsForegroundServerRunning(folder));
  // Stopping through the pid file gives a clean exit with 0 and removes the file.
  EXPECT_TRUE(StopForegroundServer(folder));
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_FALSE(fs::exists(h_.dir() / "var/qhservice.pid")) << "the pid file goes with the server";
  EXPECT_FALSE(IsForegroundServerRunning(folder));
}

}  // namespace
}  // namespace qh::test
