/*
 * Runs a program as a child whose three standard streams share one end of a socket pair, and
 * collects what it prints in `output`. `expect` and `finish` both pull text through `read_more`,
 * which throws when the program stays silent too long. `finish` reaps the child; otherwise the
 * destructor kills it.
 */
#include "tests/support/process.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace {

/// Long enough for firmware under emulation on a busy machine.
constexpr int silence_limit_ms = 180'000;

}  // namespace

scratch_folder::scratch_folder() {
  std::string name = ARM_BUILD "/host/scratch.XXXXXX";
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
  path = name;
}

scratch_folder::~scratch_folder() { remove_all(path); }

process::process(const command_line& command, const std::filesystem::path& folder) {
  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || (id_ = fork()) < 0) {
    throw std::runtime_error("cannot start " + command[0]);
  }
  if (id_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(ends[1], stream);
    if (chdir(folder.c_str()) == 0) execvp(arguments[0], arguments.data());
    perror(arguments[0]);
    // `_exit` leaves alone the exit handlers and stream buffers that the child copied from the
    // test.
    _exit(EXIT_FAILURE);
  }
  // The parent must drop the child's end, or `read` would never report the end of the stream.
  close(ends[1]);
  console_ = ends[0];
}

process::~process() {
  if (id_ != 0) {
    kill(id_, SIGKILL);
    waitpid(id_, nullptr, 0);
  }
  close(console_);
}

void process::send(const std::string& text) const {
  ::send(console_, text.data(), text.size(), MSG_NOSIGNAL);
}

bool process::read_more() {
  pollfd readable = {.fd = console_, .events = POLLIN, .revents = 0};
  if (poll(&readable, 1, silence_limit_ms) != 1) {
    throw std::runtime_error("the program hangs after:\n" + output);
  }
  char buffer[4096];
  const ssize_t count = read(console_, buffer, sizeof buffer);
  if (count > 0) std::remove_copy(buffer, buffer + count, std::back_inserter(output), '\r');
  return count > 0;
}

void process::expect(const std::string& text) {
  while (output.find(text, seen_) == std::string::npos) {
    if (!read_more()) throw std::runtime_error("no \"" + text + "\" in:\n" + output);
  }
  // Moves past the match, so that the same text has to appear again to satisfy the next call.
  seen_ = output.find(text, seen_) + text.size();
}

int process::finish() {
  while (read_more()) continue;
  int status;
  // The output is drained by now. A child blocked on a full socket would never exit.
  waitpid(id_, &status, 0);
  // Zero tells the destructor that the child is reaped, as its number may soon belong to another
  // process.
  id_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run(const command_line& command, const std::filesystem::path& folder) {
  process program(command, folder);
  if (program.finish() != 0) throw std::runtime_error(command[0] + " failed:\n" + program.output);
  return program.output;
}
