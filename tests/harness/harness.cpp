#include "tests/harness/harness.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "launcher/setup_lock.h"
#include "platform/files.h"
#include "platform/process_start.h"
#include "tests/harness/harness_text.h"
#include "tests/harness/host_shell.h"
#include "tests/harness/power_loss.h"

#ifndef VORN_SOURCE_DIR
#error "VORN_SOURCE_DIR names the source tree as a Windows path"
#endif

std::string harness_bin_dir() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir = path;
  return dir.substr(0, dir.rfind('\\'));
}

static std::string work_area() {
  const std::string bin = harness_bin_dir();
  return bin.substr(0, bin.rfind('\\')) + "\\harness-work";
}

// Clears every attribute below dir: a read-only file that an earlier run left
// (of a test that makes one, stopped half-way) would keep the tree from going.
static void make_deletable(const std::string& dir) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      make_deletable(dir + "\\" + name);
    } else {
      SetFileAttributesA((dir + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

// Removes what an earlier run left at dir, however it left it.
static void remove_leftovers(const std::string& dir) {
  make_deletable(dir);
  remove_tree(dir);
}

std::string make_work_folder(const std::string& name) {
  const std::string dir = work_area() + "\\" + name;
  remove_leftovers(dir);
  make_dirs(dir);
  return dir;
}

std::string name_of_length(const std::string& name, std::size_t length, const std::string& letter) {
  const auto run = [&](char plain, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += letter.empty() ? std::string(1, plain) : letter;
    return text;
  };
  const std::string top = work_area() + "\\" + name;
  std::string path = top + "\\deep \xC3\xBC";
  while (path_characters(path) + 60 < length) path += "\\" + run('d', 50);
  if (path_characters(path) + 1 < length) path += "\\" + run('e', length - path_characters(path) - 1);
  return path.substr(top.size() - name.size());
}

std::string stdout_of(const std::function<void()>& action) {
  // One file a process: test cases may run side by side.
  make_dirs(work_area());
  const std::string path = work_area() + "\\stdout-" + std::to_string(GetCurrentProcessId()) + ".txt";
  fflush(stdout);
  const int saved = _dup(1);
  const int capture = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
  _dup2(capture, 1);
  _close(capture);
  action();
  fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  const std::string bytes = read_file_text(path);
  DeleteFileA(path.c_str());
  return bytes;
}

std::string without_crlf(std::string text) {
  std::string::size_type at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
  return text;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string failure_box(const std::string& base, const std::string& message) {
  return message + "\n\nDetails: " + base + "\\build\\build_log.txt";
}

std::string fixture_path(const std::string& name) {
  return std::string(VORN_SOURCE_DIR) + "\\tests\\fixtures\\" + name;
}

std::string supported_game_binary() { return read_file_text(fixture_path("vorn")); }

const AttributeCase kReadOnlyAndHidden[2] = {{"read-only", FILE_ATTRIBUTE_READONLY},
                                             {"hidden", FILE_ATTRIBUTE_HIDDEN}};

std::string read_bytes(const std::string& path) { return read_file_text(path); }

void write_bytes(const std::string& path, const std::string& bytes) {
  make_dirs(path.substr(0, path.rfind('\\')));
  harness_write_file(path, bytes);
}

std::vector<std::string> default_script() {
  return {
      "python.exe\temit.py\twrite=build\\gen\\lifted_a.cpp:3000\twrite=build\\gen\\lifted_b.cpp:1000",
      "python.exe\tgen_bindings.py\twrite=build\\gen\\bindings.cpp:600\twrite=build\\gen\\import_stubs.cpp:400",
      "g++.exe\tvorn.exe\tcopy-o=harness-game.exe",
      "*\t-o\twrite-o",
  };
}

void set_script(const std::string& base, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  for (const std::string& line : default_script()) text += line + "\n";
  write_bytes(base + "\\harness-script.txt", text);
}

std::string make_install_folder(const std::string& name) {
  const std::string base = work_area() + "\\" + name;
  remove_leftovers(base);
  make_dirs(base);
  const std::string bin = harness_bin_dir();
  CopyFileA((bin + "\\VornRuckwall.exe").c_str(), (base + "\\VornRuckwall.exe").c_str(), FALSE);
  CopyFileA((bin + "\\stand_in_game.exe").c_str(), (base + "\\harness-game.exe").c_str(), FALSE);
  make_dirs(base + "\\toolchain\\python");
  make_dirs(base + "\\toolchain\\gcc\\bin");
  const std::string tool = bin + "\\stand_in_tool.exe";
  for (const char* program : {"python\\python.exe", "gcc\\bin\\g++.exe", "gcc\\bin\\gcc.exe", "gcc\\bin\\windres.exe"}) {
    CopyFileA(tool.c_str(), (base + "\\toolchain\\" + program).c_str(), FALSE);
  }
  const std::string kit = base + "\\recomp";
  write_bytes(kit + "\\tools\\emit.py", "# stand-in recompiler script\n");
  write_bytes(kit + "\\tools\\gen_bindings.py", "# stand-in recompiler script\n");
  write_bytes(kit + "\\runtime\\audio.cpp", std::string(500, 'a'));
  write_bytes(kit + "\\runtime\\core.cpp", std::string(2000, 'c'));
  write_bytes(kit + "\\runtime\\gfx.cpp", std::string(1500, 'g'));
  write_bytes(kit + "\\runtime\\utf8.rc", "1 24 \"utf8.manifest\"\n");
  make_dirs(kit + "\\runtime\\include");
  write_bytes(kit + "\\sdl2\\include\\SDL2\\SDL.h", "/* stand-in */\n");
  write_bytes(kit + "\\sdl2\\lib\\libSDL2.dll.a", "");
  write_bytes(kit + "\\sdl2\\lib\\libSDL2main.a", "");
  write_bytes(kit + "\\third_party\\miniz\\miniz.c", std::string(800, 'm'));
  write_bytes(kit + "\\third_party\\pvrtc\\PVRTDecompress.cpp", std::string(1200, 'p'));
  write_bytes(kit + "\\third_party\\stb\\stb_vorbis_impl.c", std::string(900, 's'));
  set_script(base, {});
  return base;
}

void place_game_binary(const std::string& base) { place_game_binary(base, supported_game_binary()); }

void place_game_binary(const std::string& base, const std::string& bytes) {
  write_bytes(base + "\\vorn.app\\vorn", bytes);
}

void place_built_game(const std::string& base) {
  CopyFileA((harness_bin_dir() + "\\stand_in_game.exe").c_str(), (base + "\\vorn.exe").c_str(), FALSE);
  place_game_binary(base);
  write_bytes(base + "\\build\\stamp.txt", std::string(kLauncherVersion) + " " + kExpectedDigest + "\r\n");
}

static std::string environment_without_path() {
  std::string block;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry; entry += std::strlen(entry) + 1) {
    if (_strnicmp(entry, "PATH=", 5) != 0) block.append(entry, std::strlen(entry) + 1);
  }
  FreeEnvironmentStringsA(strings);
  block.push_back('\0');
  return block;
}

static bool start_process(const std::string& command, DWORD flags, const char* environment,
                          STARTUPINFOA& startup, BOOL inherit, PROCESS_INFORMATION& info) {
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  // As the launcher starts its children: Wine's failed starts are tried again.
  return create_process(buffer.data(), inherit, flags, environment, harness_bin_dir().c_str(), startup, info) != 0;
}

// Standard handles on NUL: Wine's desktop process, which the first program that
// needs the desktop starts and which outlives the test, takes that program's
// standard error, and the test's own would keep CTest waiting. Close nul after the start.
static STARTUPINFOA startup_on_nul(HANDLE& nul) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                    OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  return startup;
}

// A harness program, detached, with its standard handles on NUL.
static bool start_helper(const std::string& command, PROCESS_INFORMATION& info) {
  HANDLE nul = nullptr;
  STARTUPINFOA startup = startup_on_nul(nul);
  const bool started = start_process(command, DETACHED_PROCESS, nullptr, startup, TRUE, info);
  CloseHandle(nul);
  return started;
}

// One field of the watcher's report: "KEY LENGTH\n" then the bytes and a line end.
static std::string take_field(std::istringstream& in, const std::string& key) {
  std::string name;
  std::size_t length = 0;
  in >> name >> length;
  in.get();
  std::string value(length, '\0');
  in.read(value.data(), static_cast<std::streamsize>(length));
  in.get();
  return name == key ? value : "";
}

static void read_watch(const std::string& path, LauncherRun& run) {
  std::istringstream in(read_file_text(path));
  std::string key;
  int flag = 0;
  in >> key >> flag;
  run.console_seen = flag != 0;
  run.console_title = take_field(in, "title");
  run.screen = take_field(in, "screen");
  in >> key >> flag;
  run.box_seen = flag != 0;
  run.box_title = take_field(in, "box_title");
  run.box_text = take_field(in, "box_text");
  run.box_buttons = take_field(in, "box_buttons");
  run.box_icon = take_field(in, "box_icon");
  run.box_icon_figures = take_field(in, "box_icon_figures");
  in >> key >> run.console_window;
  in >> key >> std::ws;
  std::getline(in, run.watch_diagnosis);
  if (!in) run.watch_failure = "the watcher's report is not whole";
}

PlayerVariables::PlayerVariables(const std::vector<std::pair<std::string, std::string>>& variables) {
  for (const auto& [name, value] : variables) {
    const std::wstring wide_name = harness_wide(name);
    std::wstring old_value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), old_value.data(), 32768);
    before.emplace_back(wide_name, length ? std::optional(old_value.substr(0, length)) : std::nullopt);
    SetEnvironmentVariableW(wide_name.c_str(), harness_wide(value).c_str());
  }
}

PlayerVariables::~PlayerVariables() {
  for (auto entry = before.rbegin(); entry != before.rend(); ++entry) {
    SetEnvironmentVariableW(entry->first.c_str(), entry->second ? entry->second->c_str() : nullptr);
  }
}

// What each launcher run of the running case showed of its console, told with
// the case's failure: a case that missed a console says whether the launcher
// had one, and how the watcher's tries to attach to it went.
class ConsoleAccounts : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { accounts_.clear(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (info.result() && info.result()->Failed() && !accounts_.empty()) {
      printf("The launcher runs of this case:\n%s", accounts_.c_str());
      fflush(stdout);
    }
    accounts_.clear();
  }
  void add(const std::string& account) { accounts_ += account + "\n"; }

 private:
  std::string accounts_;
};

static ConsoleAccounts& console_accounts() {
  // Handed to gtest, which owns it from then on.
  static ConsoleAccounts* accounts = [] {
    auto* made = new ConsoleAccounts;
    testing::UnitTest::GetInstance()->listeners().Append(made);
    return made;
  }();
  return *accounts;
}

// Made before any case runs, so that the first case's runs are told too.
static ConsoleAccounts& listed_from_the_start = console_accounts();

// What the launcher told of its console in the setup lock's record, which stays
// after it has ended until the next start that builds takes the lock.
static std::string launchers_console_account(const LauncherStart& start) {
  const SetupWindows told = read_setup_windows(start.base);
  if (told.pid != start.pid) return "the launcher told nothing of a console";
  return "the launcher's console: window " + std::to_string(told.console) + " after " +
         std::to_string(told.console_attempts) + " AllocConsole attempts, error " + std::to_string(told.console_error);
}

// How long the watcher may take, once the launcher has ended, to read the
// console and write its report: long enough for a machine under any load.
constexpr DWORD kWatcherEndMs = 120000;

// Starts the watcher of start's launcher and returns once it watches.
static void start_watcher(LauncherStart& start, unsigned box_open_ms) {
  const std::string pid = std::to_string(start.pid);
  start.ready = CreateEventA(nullptr, TRUE, FALSE, ("vorn-watcher-" + pid).c_str());
  // One file a start: two starts of one install folder may run at once.
  start.watch_path = start.base + ".watch-" + pid;
  DeleteFileA(start.watch_path.c_str());
  PROCESS_INFORMATION watcher = {};
  if (start_helper("\"" + harness_bin_dir() + "\\watcher.exe\" " + pid + " \"" + start.watch_path + "\" " +
                       std::to_string(box_open_ms),
                   watcher)) {
    CloseHandle(watcher.hThread);
    start.watcher = watcher.hProcess;
    // Ready, or ended without being so: a watcher that is slow to start is waited for, however loaded the machine.
    HANDLE waits[] = {start.ready, start.watcher};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      start.watch_failure = "the watcher ended before it watched";
    }
  } else {
    start.watch_failure = "the watcher could not be started";
  }
}

LauncherStart start_launcher(const std::string& base, const RunOptions& options) {
  LauncherStart start;
  start.base = base;
  start.timeout_ms = options.timeout_ms;
  // Started like Explorer starts it: no console to share, and standard handles
  // on NUL, which Wine's C runtime needs before it can reopen stdout on a new console.
  HANDLE nul = nullptr;
  STARTUPINFOA startup = startup_on_nul(nul);
  const std::string environment = options.without_path ? environment_without_path() : "";
  std::string command = "\"" + base + "\\VornRuckwall.exe\"";
  if (!options.tail.empty()) command += " " + options.tail;
  PROCESS_INFORMATION launcher = {};
  const bool started = start_process(command, DETACHED_PROCESS | CREATE_SUSPENDED,
                                     options.without_path ? environment.c_str() : nullptr, startup, TRUE, launcher);
  CloseHandle(nul);
  if (!started) return start;
  start.process = launcher.hProcess;
  start.pid = launcher.dwProcessId;
  if (options.in_job) {
    // It holds the launcher and everything it starts, with the limits asked for.
    start.job = CreateJobObjectA(nullptr, nullptr);
    if (options.job_limits) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
      limits.BasicLimitInformation.LimitFlags = options.job_limits;
      SetInformationJobObject(start.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    AssignProcessToJobObject(start.job, launcher.hProcess);
  }

  start_watcher(start, options.box_open_ms);
  ResumeThread(launcher.hThread);
  CloseHandle(launcher.hThread);
  return start;
}

LauncherRun finish_launcher(LauncherStart& start) {
  LauncherRun run;
  if (!start.process) return run;
  if (WaitForSingleObject(start.process, start.timeout_ms) == WAIT_TIMEOUT) {
    run.timed_out = true;
    TerminateProcess(start.process, 99);
    WaitForSingleObject(start.process, 10000);
  }
  DWORD code = 0;
  GetExitCodeProcess(start.process, &code);
  run.exit_code = static_cast<int>(code);
  CloseHandle(start.process);
  start.process = nullptr;
  run.watch_failure = start.watch_failure;
  if (start.watcher) {
    // It ends once it has read the console and written its report; under load
    // that may take a while, and a watcher stopped early would report nothing.
    if (WaitForSingleObject(start.watcher, kWatcherEndMs) != WAIT_OBJECT_0) {
      TerminateProcess(start.watcher, 99);
      WaitForSingleObject(start.watcher, 10000);
      run.watch_failure = "the watcher did not end within " + std::to_string(kWatcherEndMs / 1000) + " s";
    }
    DWORD watcher_code = 0;
    GetExitCodeProcess(start.watcher, &watcher_code);
    CloseHandle(start.watcher);
    start.watcher = nullptr;
    if (run.watch_failure.empty() && watcher_code != 0) {
      run.watch_failure = "the watcher ended with exit code " + std::to_string(watcher_code);
    }
    if (run.watch_failure.empty()) read_watch(start.watch_path, run);
    DeleteFileA(start.watch_path.c_str());
  }
  console_accounts().add("  pid " + std::to_string(start.pid) + ", exit code " + std::to_string(run.exit_code) +
                         (run.timed_out ? " (ended at the time-out)" : "") + "; " + launchers_console_account(start) +
                         "; the watcher: console " +
                         (run.console_seen ? "seen" : "not seen") + ", box " + (run.box_seen ? "seen" : "not seen") +
                         (run.box_icon_figures.empty() ? "" : " (icon " + run.box_icon + ": " + run.box_icon_figures + ")") +
                         "; " + run.watch_diagnosis);
  if (!run.watch_failure.empty()) {
    ADD_FAILURE() << "launcher pid " << start.pid << ": " << run.watch_failure
                  << "; what it saw of the console and the box is unknown";
  }
  CloseHandle(start.ready);
  start.ready = nullptr;
  if (start.job) CloseHandle(start.job);
  start.job = nullptr;
  return run;
}

LauncherRun run_launcher(const std::string& base, const RunOptions& options) {
  LauncherStart start = start_launcher(base, options);
  return finish_launcher(start);
}

bool launcher_ended_within(const LauncherStart& start, unsigned ms) {
  return start.process && WaitForSingleObject(start.process, ms) == WAIT_OBJECT_0;
}

void end_launcher(const LauncherStart& start) {
  if (!start.process) return;
  TerminateProcess(start.process, 1);
  WaitForSingleObject(start.process, 10000);
}

// The process of a journal's pid while it runs a program below base; null otherwise.
static HANDLE open_tool(const std::string& pid, const std::string& base, DWORD access) {
  HANDLE process = OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, std::strtoul(pid.c_str(), nullptr, 10));
  if (!process) return nullptr;
  char image[4 * MAX_PATH] = {};
  DWORD length = sizeof image;
  const bool ours = QueryFullProcessImageNameA(process, 0, image, &length) &&
                    _strnicmp(image, (base + "\\").c_str(), base.size() + 1) == 0;
  if (!ours) {
    CloseHandle(process);
    return nullptr;
  }
  return process;
}

// The launcher running from base\VornRuckwall.exe, opened to be waited for; null while there is none.
static HANDLE find_launcher(const std::string& base, unsigned long& pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  HANDLE found = nullptr;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
    if (_stricmp(entry.szExeFile, "VornRuckwall.exe") != 0) continue;
    found = open_tool(std::to_string(entry.th32ProcessID), base, SYNCHRONIZE | PROCESS_TERMINATE);
    if (found) pid = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

LauncherStart start_launcher_from_host(const std::string& base, const std::string& host_environment,
                                       const std::string& tail) {
  LauncherStart start;
  start.base = base;
  start.timeout_ms = RunOptions{}.timeout_ms;
  // A host program runs detached under Wine: the launcher is found by its program's path.
  if (!start_on_host(host_environment + " wine '" + host_path(base + "\\VornRuckwall.exe") + "' " + tail +
                     " </dev/null >/dev/null 2>&1")) {
    return start;
  }
  // However long Wine takes to start it on a loaded machine; a launcher that never came is no process.
  for (DWORD waited = 0; !start.process && waited < start.timeout_ms; waited += 20) {
    start.process = find_launcher(base, start.pid);
    if (!start.process) Sleep(20);
  }
  if (start.process) start_watcher(start, 0);
  return start;
}

void end_launcher_and_tools(const LauncherStart& start, const std::string& base) {
  end_launcher(start);
  for (const ToolStart& tool : tool_starts(base)) {
    HANDLE process = open_tool(tool.pid, base, PROCESS_TERMINATE | SYNCHRONIZE);
    if (!process) continue;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

// Closing a console ends every process attached to it: the watcher reads the
// console as it stands and lets go of it before. False when it could not.
static bool watcher_lets_go_of_the_console(const LauncherStart& start) {
  if (!start.watcher) return true;
  const std::string pid = std::to_string(start.pid);
  HANDLE let_go = OpenEventA(EVENT_MODIFY_STATE, FALSE, ("vorn-watcher-let-go-" + pid).c_str());
  HANDLE let_gone = OpenEventA(SYNCHRONIZE, FALSE, ("vorn-watcher-let-gone-" + pid).c_str());
  bool gone = false;
  if (let_go && let_gone) {
    SetEvent(let_go);
    HANDLE waits[] = {let_gone, start.watcher};
    gone = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
  if (let_go) CloseHandle(let_go);
  if (let_gone) CloseHandle(let_gone);
  return gone;
}

bool act_on_console(const LauncherStart& start, ConsoleAction action) {
  static const char* const kActionNames[] = {"close", "ctrl-c", "ctrl-break", "key-ctrl-c"};
  if (action == ConsoleAction::close && !watcher_lets_go_of_the_console(start)) return false;
  const std::string command = "\"" + harness_bin_dir() + "\\console_action.exe\" " + std::to_string(start.pid) + " " +
                              kActionNames[static_cast<int>(action)];
  PROCESS_INFORMATION helper = {};
  if (!start_helper(command, helper)) return false;
  CloseHandle(helper.hThread);
  WaitForSingleObject(helper.hProcess, 10000);
  DWORD code = 1;
  GetExitCodeProcess(helper.hProcess, &code);
  CloseHandle(helper.hProcess);
  return code == 0;
}

std::string console_screen_now(const LauncherStart& start) {
  const std::string path = start.watch_path + ".screen";
  DeleteFileA(path.c_str());
  const std::string command = "\"" + harness_bin_dir() + "\\console_action.exe\" " + std::to_string(start.pid) +
                              " screen \"" + path + "\"";
  PROCESS_INFORMATION helper = {};
  if (!start_helper(command, helper)) return "";
  CloseHandle(helper.hThread);
  WaitForSingleObject(helper.hProcess, 10000);
  CloseHandle(helper.hProcess);
  return read_file_text(path);
}

static std::string without_line_breaks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

// Whether wanted matches the screen from position at. A row break stands for
// nothing, or for the blanks at which the console wrapped: the watcher trims a
// row's trailing blanks, so a wrap at blanks leaves no trace but the break.
static bool matches_at(const std::string& screen, std::size_t at, const std::string& wanted, std::size_t from) {
  while (from < wanted.size()) {
    if (at < screen.size() && screen[at] == '\n') {
      std::size_t blanks = from;
      while (blanks < wanted.size() && wanted[blanks] == ' ') ++blanks;
      for (std::size_t skip = from; skip <= blanks; ++skip) {
        if (matches_at(screen, at + 1, wanted, skip)) return true;
      }
      return false;
    }
    if (at >= screen.size() || screen[at] != wanted[from]) return false;
    ++at;
    ++from;
  }
  return true;
}

bool on_screen(const LauncherRun& run, const std::string& text) {
  const std::string wanted = without_line_breaks(text);
  for (std::size_t at = 0; at < run.screen.size(); ++at) {
    if (matches_at(run.screen, at, wanted, 0)) return true;
  }
  return wanted.empty();
}

std::string wait_for_whole_record(const std::string& path, const std::string& last, unsigned appear_ms) {
  for (unsigned waited = 0; !path_exists(path) && waited < appear_ms; waited += 20) Sleep(20);
  if (!path_exists(path)) return "";
  std::string record = read_file_text(path);
  for (unsigned waited = 0; record.find("\n" + last) == std::string::npos && waited < 30000; waited += 20) {
    Sleep(20);
    record = read_file_text(path);
  }
  return record;
}

GameStart wait_for_game(const std::string& base, unsigned timeout_ms) {
  GameStart game;
  const std::string record_path = base + "\\game-started.txt";
  const std::string record = wait_for_whole_record(record_path, "console=", timeout_ms);
  game.started = path_exists(record_path);
  for (const std::string& line : harness_split(record, '\n')) {
    const std::string::size_type eq = line.find('=');
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "cmdline") game.command_line = value;
    if (key == "cwd") game.cwd = value;
    if (key == "path_set") game.path_set = value == "1";
    if (key == "PATH") game.path = value;
    if (key == "in_job") game.in_job = value == "1";
    if (key == "environment") game.environment = harness_environment_entries(value);
  }
  return game;
}

bool game_ended_within(const std::string& base, unsigned timeout_ms) {
  const std::string path = base + "\\game-ended.txt";
  for (unsigned waited = 0; !path_exists(path) && waited < timeout_ms; waited += 20) Sleep(20);
  return path_exists(path);
}

std::vector<std::string> game_starts(const std::string& base) {
  return harness_split(read_file_text(base + "\\game-starts.txt"), '\n');
}

std::vector<ToolStart> tool_starts(const std::string& base) {
  std::vector<ToolStart> starts;
  const std::string environment_key = "environment\t";
  for (const std::string& line : harness_split(read_file_text(base + "\\harness-journal.txt"), '\n')) {
    std::vector<std::string> fields = harness_split(line + "\t", '\t');
    if (line.rfind(environment_key, 0) == 0 && fields.size() >= 2) {
      // A tool journals its environment after its start, whole in the line's rest.
      const std::string::size_type rest = environment_key.size() + fields[1].size() + 1;
      for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        if (start->pid != fields[1]) continue;
        start->environment = harness_environment_entries(line.substr(std::min(rest, line.size())));
        break;
      }
    }
    if (fields.size() < 5 || fields[0] != "start") continue;
    ToolStart start;
    start.pid = fields[1];
    start.tool = fields[2];
    start.cwd = fields[3];
    start.path = fields[4];
    start.args.assign(fields.begin() + 5, fields.end());
    starts.push_back(start);
  }
  return starts;
}

std::vector<int> tool_events(const std::string& base) {
  std::vector<int> events;
  for (const std::string& line : harness_split(read_file_text(base + "\\harness-journal.txt"), '\n')) {
    if (line.rfind("start\t", 0) == 0) events.push_back(1);
    if (line.rfind("end\t", 0) == 0) events.push_back(-1);
  }
  return events;
}

int most_tools_at_once(const std::string& base) {
  int running = 0, most = 0;
  for (int event : tool_events(base)) most = std::max(most, running += event);
  return most;
}

std::vector<ToolStart> tools_still_running(const std::string& base, unsigned wait_ms) {
  const DWORD until = GetTickCount() + wait_ms;
  std::vector<ToolStart> running;
  for (const ToolStart& tool : tool_starts(base)) {
    HANDLE process = open_tool(tool.pid, base, SYNCHRONIZE);
    if (!process) continue;
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<int>(until - now) > 0 ? until - now : 0;
    if (WaitForSingleObject(process, left) == WAIT_TIMEOUT) running.push_back(tool);
    CloseHandle(process);
  }
  return running;
}

std::size_t count_of(const std::string& haystack, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1)) ++count;
  return count;
}

std::string build_log(const std::string& base) { return read_file_text(base + "\\build\\build_log.txt"); }

void* hold_folder(const std::string& path) {
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

unsigned long long write_time_of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

bool set_write_time(const std::string& path, unsigned long long ticks) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
  CloseHandle(file);
  return set;
}

OtherHolder hold_in_other_process(const std::string& path) {
  static int holds = 0;
  OtherHolder holder;
  const std::string name = "hold-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++holds);
  // Both events made before the helper starts, so that neither side can miss one.
  holder.release = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + name).c_str());
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + name + "-held").c_str());
  PROCESS_INFORMATION helper = {};
  if (start_helper("\"" + harness_bin_dir() + "\\file_holder.exe\" \"" + path + "\" " + name, helper)) {
    CloseHandle(helper.hThread);
    holder.process = helper.hProcess;
    HANDLE either[2] = {held, helper.hProcess};
    holder.holds = WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
  }
  CloseHandle(held);
  return holder;
}

void release_hold(OtherHolder& holder) {
  if (holder.release) SetEvent(holder.release);
  if (holder.process) WaitForSingleObject(holder.process, 30000);
  CloseHandle(holder.process);
  CloseHandle(holder.release);
  holder = {};
}

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0) {
      names.push_back(entry.cFileName);
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

static void add_tree_names(const std::string& dir, const std::string& prefix, std::vector<std::string>& names) {
  for (const std::string& name : folder_names(dir)) {
    const std::string path = dir + "\\" + name;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      names.push_back(prefix + name + "\\");
      add_tree_names(path, prefix + name + "\\", names);
    } else {
      names.push_back(prefix + name);
    }
  }
}

std::vector<std::string> tree_names(const std::string& dir) {
  std::vector<std::string> names;
  add_tree_names(dir, "", names);
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> finished_on_record(const std::string& base) {
  // Each name's last line decides: a job that failed after it finished is not finished.
  std::map<std::string, bool> last;
  const std::string text = read_bytes(base + "\\build\\obj\\finished_jobs.txt");
  std::string::size_type begin = 0;
  for (std::string::size_type end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = text.substr(begin, end - begin);
    std::string::size_type at = line.find(' ');
    if (at == std::string::npos) continue;
    if (line.compare(at + 1, 7, "failed ") == 0) {
      last[line.substr(at + 8)] = false;
      continue;
    }
    if (line.compare(at + 1, 3, "ok ") != 0) continue;
    // The check, "ok", the key, the size and the digest; the name is the rest.
    for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
    if (at != std::string::npos) last[line.substr(at + 1)] = true;
  }
  std::set<std::string> names;
  for (const auto& [name, finished] : last) {
    if (finished) names.insert(name);
  }
  return names;
}
