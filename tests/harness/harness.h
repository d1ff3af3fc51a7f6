#pragma once
// The black-box harness: a temporary install folder with the real launcher, the
// stand-in toolchain and kit, and a run of the launcher as a player starts it.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The folder of the test programs (the launcher and the harness programs lie there).
std::string harness_bin_dir();
// A fresh, empty folder named NAME below the harness's work area, for tests that
// need files of their own but no install folder.
std::string make_work_folder(const std::string& name);
// A name for make_work_folder or make_install_folder, below NAME, whose folder's
// path has exactly length characters (path_characters), a blank and "ü" in it;
// the folders below NAME are named with letter, or with plain ASCII letters without one.
std::string name_of_length(const std::string& name, std::size_t length, const std::string& letter = "");
// What action writes to standard output, as the bytes a text-mode stream stores
// (each line feed as CR LF, like the launcher's console stream).
std::string stdout_of(const std::function<void()>& action);
// The text with every CR LF turned back into LF.
std::string without_crlf(std::string text);
// A text as the text-mode build log stores it: each line feed as CR LF.
std::string with_crlf(const std::string& text);
// The failure box as the player reads it: the message, an empty line, "Details: " and the log path.
std::string failure_box(const std::string& base, const std::string& message);
// A fixture file of the source tree (tests\fixtures\NAME).
std::string fixture_path(const std::string& name);
// Bytes of the supported game's ARM executable.
std::string supported_game_binary();

// A fresh install folder named NAME below the harness's work area: the launcher,
// toolchain\python\python.exe and toolchain\gcc\bin\{g++,gcc,windres}.exe (the
// stand-in tool), the recompiler kit with three runtime sources, and a tool
// script with which every step succeeds (see default_script). No game data.
std::string make_install_folder(const std::string& name);

// Script lines with which the build succeeds: emit writes lifted_a.cpp (3000
// bytes) and lifted_b.cpp (1000), bindings writes bindings.cpp and
// import_stubs.cpp, the link copies the stand-in game to vorn.exe, and every
// other tool with -o writes its object.
std::vector<std::string> default_script();
// Replaces the tool script; the lines come first, then default_script().
void set_script(const std::string& base, const std::vector<std::string>& lines);


// vorn.app\vorn with the supported bytes (or the given ones).
void place_game_binary(const std::string& base);
void place_game_binary(const std::string& base, const std::string& bytes);
// vorn.exe (the stand-in game), vorn.app\vorn and a current stamp: a built install.
void place_built_game(const std::string& base);

struct LauncherRun {
  int exit_code = -1;
  bool timed_out = false;
  bool console_seen = false;
  std::string console_title;
  std::string screen;  // the console's rows as the player saw them last, one line each
  bool box_seen = false;
  std::string box_title;
  std::string box_text;
  std::string box_buttons;  // the texts of the box's buttons, each followed by '|': "OK|"
  std::string box_icon;     // the system icon the box shows: "error", "warning", "information",
                            // "question"; empty for none
  unsigned long long console_window = 0;  // the console's window (HWND) as the watcher found it
  std::string watch_diagnosis;            // how the watcher's tries to attach to the console went
  std::string box_icon_figures;           // how far the box's icon was from each system icon
  // Why the watcher's report cannot be trusted (it was not ready, did not end,
  // failed or wrote none); empty when it can. Such a run also fails its case:
  // what it did not see was not necessarily not there.
  std::string watch_failure;
};

// Whether the screen shows text; rows wrap at the console's width, so line
// breaks count for nothing on either side, and a row end may stand for the
// blanks a wrapped line had in its last columns.
bool on_screen(const LauncherRun& run, const std::string& text);

struct RunOptions {
  std::string tail;         // the command-line tail
  bool without_path = false;  // start the launcher with no PATH variable
  unsigned timeout_ms = 240000;
  bool in_job = false;  // start the launcher inside a job of the harness's, as a game client or a shell may
  unsigned long job_limits = 0;  // with in_job, that job's limit flags: JOB_OBJECT_LIMIT_BREAKAWAY_OK lets
                                 // children break away, as the job Windows 7 watches a program in does
  unsigned box_open_ms = 0;  // how long the watcher leaves a box open before it presses OK
};

// Variables (name, value) set in the test's own environment, which every
// launcher it starts copies, as a player's machine has them set; each is put
// back as it was when the record goes.
struct PlayerVariables {
  explicit PlayerVariables(const std::vector<std::pair<std::string, std::string>>& variables);
  ~PlayerVariables();
  PlayerVariables(const PlayerVariables&) = delete;
  PlayerVariables& operator=(const PlayerVariables&) = delete;
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> before;  // null: was not set
};

// Starts base\VornRuckwall.exe as Explorer would (no console of its own), with a
// watcher that reads its console and box and presses OK, and waits for its end.
LauncherRun run_launcher(const std::string& base, const RunOptions& options = {});

// A launcher started by start_launcher and not yet finished. A plain value:
// finish_launcher is the one place that closes its handles.
struct LauncherStart {
  void* process = nullptr;  // the launcher's process; null when it did not start
  unsigned long pid = 0;
  void* watcher = nullptr;  // the watcher's process; null without one
  void* ready = nullptr;    // the event the watcher signals once it holds the launcher
  std::string base;         // the install folder
  std::string watch_path;   // where the watcher writes what it saw
  std::string watch_failure;  // as LauncherRun's, for a watcher that was not ready
  unsigned timeout_ms = 0;
  void* job = nullptr;      // the harness's job around the launcher, with options.in_job
};

// run_launcher in two halves: start_launcher returns once the launcher runs
// (under its watcher), finish_launcher waits for its end as run_launcher does
// (ending it at the time-out) and reads what the watcher saw.
LauncherStart start_launcher(const std::string& base, const RunOptions& options = {});
LauncherRun finish_launcher(LauncherStart& start);
// Starts base's launcher from the host's shell as `NAME=value... wine
// /host/path/VornRuckwall.exe TAIL` does: host_environment holds the NAME=value
// words, for the variables that Wine reads from the host's environment alone
// when it starts a process (WINEDLLOVERRIDES). Returns once the launcher runs
// under its watcher; finish_launcher waits for it as for any other start.
LauncherStart start_launcher_from_host(const std::string& base, const std::string& host_environment,
                                       const std::string& tail);
// Whether the launcher has ended, waiting up to ms for it.
bool launcher_ended_within(const LauncherStart& start, unsigned ms);
// Ends the launcher alone from outside, as Task Manager's "End task" does: the
// processes it started are not touched.
void end_launcher(const LauncherStart& start);
// Ends the launcher, then every tool of base's journal, as a power loss ends
// them all (what Wine left of a tool being created: end_wine_leftovers_in).
void end_launcher_and_tools(const LauncherStart& start, const std::string& base);

// What the harness does to the launcher's console, as a player would.
enum class ConsoleAction {
  close,       // WM_CLOSE posted to the console window, as its close button sends
  ctrl_c,      // GenerateConsoleCtrlEvent(CTRL_C_EVENT) from a process attached to it
  ctrl_break,  // GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) from a process attached to it;
               // Wine 8 refuses it (ERROR_INVALID_HANDLE), so there it gives false
  key_ctrl_c,  // Ctrl+C typed: a key press written into the console's input
};
// Does it from a helper process attached to the launcher's console; false when
// the helper could not attach or found no console window.
bool act_on_console(const LauncherStart& start, ConsoleAction action);
// The launcher's console as it is at this moment, read by a helper process
// attached to it (as the watcher reads it at the end); empty when it could not be read.
std::string console_screen_now(const LauncherStart& start);

// The text of a record that a game writes under another name and renames into
// place once whole, as it stands once its line that begins with last is there;
// empty when the record did not appear within appear_ms. Just after the rename
// the game may still hold the file open (with the delete access of the rename),
// and then it cannot be read yet: it is read again, for up to 30 s.
std::string wait_for_whole_record(const std::string& path, const std::string& last, unsigned appear_ms);

// What the stand-in game recorded of its start; started is false when the game
// did not start within the time-out.
struct GameStart {
  bool started = false;
  std::string command_line;
  std::string cwd;
  bool path_set = false;
  std::string path;
  bool in_job = false;  // whether the game ran inside any job
  std::vector<std::string> environment;  // its "NAME=value" entries, in the order of its block
};
GameStart wait_for_game(const std::string& base, unsigned timeout_ms = 15000);
// Whether a stand-in game started with "live-ms=N" has played to its end
// (game-ended.txt) within the time-out.
bool game_ended_within(const std::string& base, unsigned timeout_ms);
// The command lines of every start of the stand-in game so far, in order.
std::vector<std::string> game_starts(const std::string& base);

// One start of a stand-in tool, from harness-journal.txt.
struct ToolStart {
  std::string pid;
  std::string tool;  // python.exe, g++.exe, gcc.exe, windres.exe
  std::string cwd;
  std::string path;
  std::vector<std::string> args;  // as the C runtime parsed them
  std::vector<std::string> environment;  // its "NAME=value" entries, in the order of its block
};
std::vector<ToolStart> tool_starts(const std::string& base);
// The journal's events in order: +1 for a start, -1 for an end.
std::vector<int> tool_events(const std::string& base);
// The most tools that ran at once according to the journal.
int most_tools_at_once(const std::string& base);
// The tools of base's journal whose processes still run after waiting up to
// wait_ms for all of them to end (a process counts only while its program lies
// below base, so neither a reused pid nor Wine's own processes count).
std::vector<ToolStart> tools_still_running(const std::string& base, unsigned wait_ms);

// A file's attributes under which Windows will not write the file anew, by name:
// the cases of tests that leave such a file where the launcher writes its own.
struct AttributeCase {
  const char* name;
  unsigned long attributes;
};
extern const AttributeCase kReadOnlyAndHidden[2];

std::string read_bytes(const std::string& path);
// The number of times text occurs in haystack.
std::size_t count_of(const std::string& haystack, const std::string& text);
void write_bytes(const std::string& path, const std::string& bytes);
// The build log's bytes.
std::string build_log(const std::string& base);
// The objects that build\obj\finished_jobs.txt holds as finished (their last
// line "ok", not "failed"), read field by field as another program would,
// without the launcher's own reader.
std::set<std::string> finished_on_record(const std::string& base);
// The names in a folder, sorted, without "." and ".."; empty when it is missing.
std::vector<std::string> folder_names(const std::string& dir);

// A handle to the folder at path, opened as an Explorer window or a scanner
// holds one: no access asked, everything shared. INVALID_HANDLE_VALUE when it
// cannot be opened; the caller closes it.
void* hold_folder(const std::string& path);
// A file's last write time in FILETIME ticks (0 when it cannot be read), and
// the same set, a folder's too; false when it could not be set.
unsigned long long write_time_of(const std::string& path);
bool set_write_time(const std::string& path, unsigned long long ticks);
// A helper process that holds the file or folder at path open without sharing,
// as a sync client or a scanner may: no other process reads the file or lists
// the folder until release_hold. holds is false when it could not open path.
struct OtherHolder {
  void* process = nullptr;
  void* release = nullptr;
  bool holds = false;
};
OtherHolder hold_in_other_process(const std::string& path);
void release_hold(OtherHolder& holder);
// Everything below dir as paths relative to it, sorted: "a.txt", "Sub\\", "Sub\\x.png"
// (a folder ends in a backslash); empty when dir is missing.
std::vector<std::string> tree_names(const std::string& dir);
