/*
 * Runs the built tool on Windows and gives back its exit code and output. The arguments are joined
 * into one quoted command line, and both output streams go to files in a temporary folder, read
 * once the process has ended. With files there is no pipe to fill up, so the parent can simply
 * wait.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>

#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

std::string toolPath() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0) throw std::runtime_error("cannot find the test program");
  return (std::filesystem::path(std::string(self, length)).parent_path() / "depcheck.exe").string();
}

// Quotes one argument the way the C runtime splits a command line.
std::string quoteArgument(const std::string& argument) {
  // Without blanks or quotes, backslashes are literal and the argument passes as it is. An empty
  // one must be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there n of them become 2n + 1, the last one
    // escaping the quote, so one backslash and a quote become three and a quote.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes are doubled, since the closing quote follows them.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

HANDLE inheritableFile(const std::filesystem::path& path) {
  // TRUE makes the handle inheritable, without which the child could not write to it.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ToolRun runDepcheckIn(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments) {
  const std::string program = toolPath();
  std::string commandLine = quoteArgument(program);
  for (const std::string& argument : arguments) commandLine += " " + quoteArgument(argument);

  TempDir capture;
  const HANDLE out = inheritableFile(capture.file("out"));
  const HANDLE err = inheritableFile(capture.file("err"));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // The program is also named apart from the command line, so blanks in its path cannot split it.
  const BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                      nullptr, directory.string().c_str(), &startup, &process);
  // The child has its own handles by now; these are closed before the check so that a failed start
  // does not leak them.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + program);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ToolRun run;
  // Codes above the range of int turn negative: 0xC0000005 becomes -1073741819.
  run.status = static_cast<int>(status);
  run.out = capture.read("out");
  run.err = capture.read("err");
  return run;
}

}  // namespace depcheck
