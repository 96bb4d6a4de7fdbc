// OutsideTool.h - the outside tools the tests compare against: the Python
// interpreter, whether a tool is there (a test without it skips, and fails in
// CI, whose set-up installs every tool), and a command's exit status and
// standard output, whole or as lines.
#pragma once

#include "RunCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace qdr_test {

// The interpreter of every Python reference (Debian's python3, which
// scripts/setup.sh installs), named by path so that no other on the PATH answers.
inline constexpr const char kPython[] = "/usr/bin/python3";

// True when the run is CI's: there a missing tool or locale is a fault of the
// set-up, not a reason to skip.
inline bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

// True when `tool` can be run: a path as it stands, a bare name through the PATH.
inline bool haveTool(const std::string& tool) {
  if (tool.empty()) return false;
  if (tool.find('/') != std::string::npos) return ::access(tool.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + tool;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The lines of a text without their '\n' (a '\r' stays); a last line without
// one counts, an empty text has none.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a shell command gave: its exit status and its standard output.
struct CommandResult {
  int status = -1;  // as pclose gives it; -1 when the command could not start
  std::string output;

  bool ok() const { return status == 0; }
  std::vector<std::string> lines() const { return splitLines(output); }
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  result.output = runAndCapture(command, &result.status);
  return result;
}

}  // namespace qdr_test

// Skips the test outside CI; fails it in CI, where everything it needs is
// installed by the set-up.
#define QDR_SKIP_UNLESS_CI(message)                     \
  do {                                                  \
    if (::qdr_test::runningInCi()) FAIL() << (message); \
    GTEST_SKIP() << (message);                          \
  } while (0)

// Requires an outside tool (a path or a name on the PATH): without it the test
// skips, or fails in CI.
#define QDR_REQUIRE_TOOL(tool)                                                              \
  do {                                                                                      \
    if (!::qdr_test::haveTool(tool))                                                        \
      QDR_SKIP_UNLESS_CI(std::string(tool) + " is missing (scripts/setup.sh installs it)"); \
  } while (0)
