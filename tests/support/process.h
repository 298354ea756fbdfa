// Other programs, run by a test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

using command_line = std::vector<std::string>;

/// A new folder under the build folder, removed with all that is in it.
class scratch_folder {
 public:
  scratch_folder();
  scratch_folder(const scratch_folder&) = delete;
  ~scratch_folder();

  std::filesystem::path operator/(const std::string& name) const { return path / name; }

  std::filesystem::path path;
};

/// A running program with its console on a socket. It does not outlive this object, or the test.
/// Every wait throws, with the output so far, rather than go on for ever.
class process {
 public:
  process(const command_line& command, const std::filesystem::path& folder);
  process(const process&) = delete;
  ~process();

  void send(const std::string& text) const;

  /// Waits for `text` to appear behind whatever was waited for last.
  void expect(const std::string& text);

  /// Waits for the program's end and returns its exit status.
  int finish();

  std::string output;  // without carriage returns

 private:
  bool read_more();

  pid_t id_;
  int console_;
  size_t seen_ = 0;
};

/// Runs a program that must succeed, and returns what it printed.
std::string run(const command_line& command, const std::filesystem::path& folder);
