// RunCommand.h - runs a shell command for the outside checks and returns its
// standard output.
#pragma once

#include <cstdio>
#include <string>

namespace qdr_test {

// *status gets the exit status as pclose gives it (-1 when the command could not start).
inline std::string runAndCapture(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  *status = ::pclose(pipe);
  return output;
}

}  // namespace qdr_test
