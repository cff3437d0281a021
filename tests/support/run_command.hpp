// Runs a shell command for a test and gives its exit status, standard
// output and standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sftest {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline CommandResult RunCommand(const std::string& command) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time from sharing this file; calls
  // within one process reuse the name.
  const fs::path errFile = fs::temp_directory_path() / ("sftest-err-" + std::to_string(::getpid()));
  const std::string full = command + " 2>" + errFile.string();
  CommandResult r;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  // pclose waits for the shell to end, so the error file is read after that.
  const int status = ::pclose(pipe);
  // A shell that did not exit normally gives -1, the same status as a failed popen.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  r.err.assign(std::istreambuf_iterator<char>(err), {});
  fs::remove(errFile);
  return r;
}

}  // namespace sftest
