// OracleSupport.h - the outside references of the date-time tests: system
// tools run with an input file, and the Python oracle script.
#pragma once

#include "OutsideTool.h"
#include "TempDir.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace qdr_test {

inline constexpr const char* kDate = "/usr/bin/date";
inline const char* const kZones[] = {"Europe/Berlin", "America/New_York", "Europe/Lisbon", "Australia/Adelaide"};

inline bool haveZoneData() { return ::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) == 0; }

// Runs `command` with `input` on its standard input; the output lines, or
// nothing when the command failed.
inline std::optional<std::vector<std::string>> run(const std::string& command, const std::string& input) {
  TempDir dir;
  const std::string inputPath = dir.file("input.txt");
  writeText(inputPath, input);
  const CommandResult result = runCommand(command + " < '" + inputPath + "'");
  if (!result.ok()) return std::nullopt;
  return result.lines();
}

inline std::vector<std::string> askPython(const std::string& commands) {
  return run(std::string(kPython) + " " + QDR_TEST_SOURCE_DIR + "/tests/time/tools/datetime_oracle.py", commands)
      .value_or(std::vector<std::string>());
}

// True when python3 and its zoneinfo module are there.
inline bool pythonWithZoneinfo() {
  return haveTool(kPython) &&
         run(std::string(kPython) + " -c 'import zoneinfo; zoneinfo.ZoneInfo(\"Europe/Berlin\")'", "").has_value();
}

}  // namespace qdr_test
