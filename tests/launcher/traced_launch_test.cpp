// A first launch traced from outside with strace: Wine turns FlushFileBuffers
// into fsync, in the process that calls it, and the Wine server creates and
// deletes the files. What vouches for the game's files comes after they are
// on the disk: the extracted files before the marker goes, vorn.exe before the
// stamp is created, the stamp before the game starts; and the marker is on the
// disk before the first file is written.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
#include "tests/harness/ipa_writer.h"

namespace {

// The Unix path of a path on Wine's drive Z:.
std::string unix_path(const std::string& path) {
  EXPECT_EQ(path.compare(0, 3, "Z:\\"), 0) << path;
  std::string unix = path.substr(2);
  for (char& c : unix) {
    if (c == '\\') c = '/';
  }
  return unix;
}

// A text as strace quotes it, without its escapes.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next >= '0' && next <= '7') {
      int value = 0;
      for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits, ++i) {
        value = value * 8 + (text[i] - '0');
      }
      --i;
      out += static_cast<char>(value);
    } else if (next == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
  }
  return out;
}

// One system call of a trace: when it began and ended, and the path it was on.
struct Call {
  std::string name;  // fsync, openat, unlink, execve
  double began = 0, ended = 0;
  std::string path;  // the file of fsync's descriptor or openat's result, unlink's name, execve's arguments
  bool creates = false;  // openat with O_CREAT
};

// The text between the first "<" after from and the next ">" that closes it.
std::string annotated_path(const std::string& line, std::string::size_type from) {
  const std::string::size_type open = line.find('<', from);
  if (open == std::string::npos) return "";
  const std::string::size_type close = line.find(">)", open);
  const std::string::size_type end = close != std::string::npos ? close : line.find('>', open);
  return unescaped(line.substr(open + 1, end - open - 1));
}

// The calls of a trace written with -f -y -ttt -T; a call that another
// thread's interrupted is joined up with its end.
std::vector<Call> read_trace(const std::string& path) {
  std::vector<Call> calls;
  std::map<std::string, std::pair<std::string, double>> unfinished;  // pid: the line's call text, its start
  for (const std::string& raw : harness_split(read_bytes(path), '\n')) {
    // "PID  TIME CALL", or "TIME CALL" in the trace of one process.
    std::istringstream fields(raw);
    std::string pid, time;
    fields >> pid;
    if (pid.find('.') != std::string::npos) {
      time = pid;
      pid = "";
    } else {
      fields >> time;
    }
    if (time.empty() || time.find('.') == std::string::npos) continue;
    const double at = std::stod(time);
    fields >> std::ws;
    std::string text;
    std::getline(fields, text);
    double began = at;
    if (text.rfind("<... ", 0) == 0) {
      const auto pending = unfinished.find(pid);
      if (pending == unfinished.end()) continue;
      text = pending->second.first + text.substr(text.find(" resumed>") + 9);
      began = pending->second.second;
      unfinished.erase(pending);
    } else if (text.find(" <unfinished ...>") != std::string::npos) {
      unfinished[pid] = {text.substr(0, text.find(" <unfinished ...>")), at};
      continue;
    }
    Call call;
    call.name = text.substr(0, text.find('('));
    call.began = began;
    // A call that strace shows in two lines lasts its duration from its entry,
    // the first line's time, not from the line that resumes it.
    const std::string::size_type duration = text.rfind(" <");
    call.ended = began + (duration == std::string::npos ? 0 : std::atof(text.c_str() + duration + 2));
    if (call.name == "fsync" || call.name == "fdatasync") {
      call.path = annotated_path(text, 0);
    } else if (call.name == "openat") {
      call.creates = text.find("O_CREAT") != std::string::npos;
      const std::string::size_type result = text.rfind(") = ");
      if (result == std::string::npos) continue;
      call.path = annotated_path(text, result);
    } else if (call.name == "unlink") {
      const std::string::size_type quote = text.find('"');
      call.path = unescaped(text.substr(quote + 1, text.find("\")", quote) - quote - 1));
    } else if (call.name == "execve") {
      call.path = unescaped(text);
    } else {
      continue;
    }
    calls.push_back(call);
  }
  return calls;
}

std::vector<Call> calls_on(const std::vector<Call>& calls, const std::string& name, const std::string& path) {
  std::vector<Call> found;
  for (const Call& call : calls) {
    if (call.name == name && call.path == path) found.push_back(call);
  }
  return found;
}

}  // namespace

TEST(TracedFirstLaunch, EveryFlushComesBeforeWhatVouchesForItsFile) {
  const std::string base = make_install_folder("traced first launch \xC3\xBC");
  ASSERT_TRUE(write_ipa(base + "\\game.ipa", game_entries()));
  const std::string out = make_work_folder("traced first launch");
  write_bytes(out + "\\launcher-path.txt", unix_path(base + "\\VornRuckwall.exe"));
  const std::string script = unix_path(std::string(VORN_SOURCE_DIR) + "\\tests\\launcher\\traced_launch_test.sh");
  std::string command = "/bin/sh \"" + script + "\" \"" + unix_path(out) + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION tracing = {};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &tracing))
      << GetLastError();
  if (tracing.hThread) CloseHandle(tracing.hThread);
  if (tracing.hProcess) CloseHandle(tracing.hProcess);
  const std::string done = out + "\\exit-code.txt";
  for (int waited = 0; waited < 300000 && !path_exists(done); waited += 100) Sleep(100);
  Sleep(100);  // the script's one line, written whole
  ASSERT_EQ(read_bytes(done), "0\n") << build_log(base);
  ASSERT_TRUE(wait_for_game(base).started);

  const std::vector<Call> launcher = read_trace(out + "\\launcher.txt");
  const std::vector<Call> server = read_trace(out + "\\server.txt");
  const std::string unix_base = unix_path(base);
  const std::string marker = unix_base + "/build/extracting.txt", stamp = unix_base + "/build/stamp.txt",
                    game = unix_base + "/vorn.exe";

  // The marker on the disk before the first file of vorn.app is created.
  const std::vector<Call> marker_flushes = calls_on(launcher, "fsync", marker);
  ASSERT_EQ(marker_flushes.size(), 1u);
  std::vector<std::string> app_files;
  for (const Call& call : server) {
    if (call.name != "openat" || !call.creates || call.path.rfind(unix_base + "/vorn.app/", 0) != 0) continue;
    EXPECT_LT(marker_flushes[0].ended, call.began) << call.path << " was created before the marker was on the disk";
    app_files.push_back(call.path);
  }
  EXPECT_EQ(app_files.size(), 3u);

  // Every extracted file on the disk before the marker goes.
  const std::vector<Call> marker_removals = calls_on(server, "unlink", marker);
  ASSERT_EQ(marker_removals.size(), 1u);
  for (const std::string& file : app_files) {
    const std::vector<Call> flushes = calls_on(launcher, "fsync", file);
    ASSERT_FALSE(flushes.empty()) << file << " was never flushed";
    EXPECT_LT(flushes.back().ended, marker_removals[0].began) << file;
  }

  // vorn.exe on the disk, after the link made it, before the stamp is created.
  const std::vector<Call> stamp_creations = [&] {
    std::vector<Call> found;
    for (const Call& call : calls_on(server, "openat", stamp)) {
      if (call.creates) found.push_back(call);
    }
    return found;
  }();
  ASSERT_EQ(stamp_creations.size(), 1u);
  double linked = 0;
  for (const Call& call : calls_on(server, "openat", game)) {
    if (call.creates && call.began < stamp_creations[0].began) linked = call.began;
  }
  EXPECT_GT(linked, 0) << "no link created vorn.exe";
  bool game_flushed = false;
  for (const Call& call : calls_on(launcher, "fsync", game)) {
    game_flushed = game_flushed || (call.began > linked && call.ended < stamp_creations[0].began);
  }
  EXPECT_TRUE(game_flushed) << "vorn.exe was not flushed between the link and the stamp";

  // The stamp on the disk before the game starts.
  const std::vector<Call> stamp_flushes = calls_on(launcher, "fsync", stamp);
  ASSERT_EQ(stamp_flushes.size(), 1u);
  double game_started = 0;
  for (const Call& call : launcher) {
    if (call.name == "execve" && call.path.find("\\vorn.exe\", \"traced\"") != std::string::npos) game_started = call.began;
  }
  ASSERT_GT(game_started, 0) << "the game's start is not in the trace";
  EXPECT_LT(stamp_flushes[0].ended, game_started);
}
