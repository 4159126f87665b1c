/*
 * Starts other programs from an argument vector in two ways. RunProgram spawns a child with stdin
 * from /dev/null and stdout and stderr on two pipes, reads both to their end, then reaps the child
 * and records its exit status. StartDetached double-forks so the program lands in its own session
 * with all output discarded. It learns of a failed exec through a close-on-exec pipe.
 */
#include "platform/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// The current environment, passed on unchanged to posix_spawnp.
extern char** environ;

namespace qh::platform {

namespace {

std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
  std::vector<char*> ptrs;
  for (const std::string& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
  // exec needs a null-terminated array. The pointers borrow argv's buffers, so argv must outlive
  // the array.
  ptrs.push_back(nullptr);
  return ptrs;
}

// Reads both pipes to their end without letting a full one block the other.
void DrainPipes(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    // A timeout of -1 waits without limit; an interrupted poll is simply retried.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv) {
  ProcessResult result;
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps stray pipe ends out of the child; dup2 onto fds 1 and 2 clears that flag for
  // the copies the child needs.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    return result;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  std::vector<char*> args = ArgPointers(argv);
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // End of file arrives only because the parent closed its write ends above.
  if (rc == 0) DrainPipes(out_pipe[0], err_pipe[0], result.out, result.err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  if (rc != 0) {
    // posix_spawnp returns its error number rather than setting errno.
    result.start_error = rc;
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal leaves exit_status at -1.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

int StartDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args = ArgPointers(argv);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  // Two forks: the program ends up a child of init, so no zombie waits on us.
  pid_t child = ::fork();
  if (child < 0) {
    int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return e;
  }
  if (child == 0) {
    ::setsid();
    // The first child exits at once, so the parent's waitpid returns promptly; the grandchild
    // carries on outside the parent's family.
    if (::fork() != 0) ::_exit(0);
    int null_fd = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null_fd, fd);
    ::execvp(args[0], args.data());
    int e = errno;
    ssize_t ignored = ::write(report[1], &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  // The pipe closes on a successful exec; a failed one writes its errno first.
  if (::read(report[0], &exec_error, sizeof exec_error) != sizeof exec_error) exec_error = 0;
  ::close(report[0]);
  return exec_error;
}

}  // namespace qh::platform
