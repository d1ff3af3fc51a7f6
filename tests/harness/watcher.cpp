// Watches a launcher process as a player would: attaches to the console it
// shows as soon as that appears and reads it (title and screen) once the
// launcher has ended, reads the text of its message box and presses OK. Writes
// what it saw to a file when the launcher has ended.
// Usage: watcher.exe PID OUTFILE [BOX_MS]; signals the event "vorn-watcher-PID"
// once it holds the process and watches for new windows, so the starter can let
// the launcher run. With BOX_MS it reads the box at once but presses OK only
// BOX_MS after it appeared.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window_calls.h"
#include "tests/harness/console_screen.h"
#include "tests/harness/harness_text.h"

struct Seen {
  bool console = false;
  std::string title;
  std::string screen;
  bool box = false;
  std::string box_title;
  std::string box_text;
  std::string box_buttons;  // the texts of the box's buttons, in window order, each followed by '|'
  std::string box_icon;     // the system icon the box shows ("error", "warning"...), "unknown" when it
                            // could not be told, empty for none
  std::string box_icon_figures;  // how far the last picture was from each icon
  unsigned long long console_window = 0;
};

// The console this watcher is attached to: its title and screen.
static DWORD console_open_error = 0;

static void read_console(Seen& seen) {
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    console_open_error = GetLastError();
    return;
  }
  seen.console = true;
  seen.console_window = reinterpret_cast<unsigned long long>(GetConsoleWindow());
  char title[1024] = {};
  if (GetConsoleTitleA(title, sizeof title)) seen.title = title;
  seen.screen = console_screen_text(out);
  CloseHandle(out);
}

// The launcher whose console is sought, and whether this watcher is attached to it.
struct ConsoleWatch {
  DWORD pid = 0;
  bool attached = false;
  // For a run that never saw the console: how the tries went.
  unsigned tries = 0;
  DWORD last_error = 0;
  DWORD attached_after_ms = 0;
  DWORD started_at = 0;
  bool let_go = false;  // read and let go before the console was closed
};
static ConsoleWatch console_watch;

// Attached, the watcher keeps the console alive past the launcher's FreeConsole
// and reads it whole once the launcher has ended: nothing depends on when a
// sample happens to be taken. A failed try costs nothing.
static void try_to_attach() {
  if (console_watch.attached || console_watch.let_go) return;
  ++console_watch.tries;
  console_watch.attached = AttachConsole(console_watch.pid) != 0;
  if (console_watch.attached) {
    console_watch.attached_after_ms = GetTickCount() - console_watch.started_at;
  } else {
    console_watch.last_error = GetLastError();
  }
}

// Called for every window created on the desktop. The launcher's console exists
// before its window does, so that window's creation is the first moment to attach.
static void CALLBACK on_window_created(HWINEVENTHOOK, DWORD, HWND, LONG object, LONG, DWORD, DWORD) {
  if (object == OBJID_WINDOW) try_to_attach();
}

// The icons a message box can show, by the names the watcher reports.
struct SystemIcon {
  const char* name;
  LPCSTR id;
};
static const SystemIcon kSystemIcons[] = {
    {"error", IDI_ERROR}, {"warning", IDI_WARNING}, {"information", IDI_INFORMATION}, {"question", IDI_QUESTION}};

// The 32-bit pixels of a width x height area of source at (x, y); with an icon,
// the area first filled with background and the icon drawn on it instead.
static std::vector<DWORD> pixels(HDC source, int x, int y, int width, int height, HICON icon, DWORD background) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<DWORD> result;
  if (!bitmap) {
    DeleteDC(memory);
    return result;
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (icon) {
    std::fill(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + width * height, background);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  } else {
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  }
  GdiFlush();
  result.assign(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + width * height);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return result;
}

static unsigned long long difference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
  unsigned long long sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) sum += std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff));
  }
  return sum;
}

// Whether the box is what the screen shows at each corner of the area and at
// its centre: a window of another test may cover a part of the icon only.
static bool box_on_top(HWND box, const RECT& area) {
  const POINT points[] = {{(area.left + area.right) / 2, (area.top + area.bottom) / 2},
                          {area.left, area.top},
                          {area.right - 1, area.top},
                          {area.left, area.bottom - 1},
                          {area.right - 1, area.bottom - 1}};
  for (const POINT& point : points) {
    if (GetAncestor(WindowFromPoint(point), GA_ROOT) != box) return false;
  }
  return true;
}

// How a picture of the icon is told, in the mean difference per colour channel
// (0 to 255) between it and each system icon drawn on its background: it is
// named only when it is this near one icon and every other icon is at least
// kIconMargin farther, and only from a picture that stayed the same for
// kIconSteadyMs after the box had answered a message. Otherwise it reads as
// "unknown" at kIconDeadlineMs: a half-painted icon, or one covered for a moment,
// is never taken for another.
constexpr double kIconMatch = 8.0;
constexpr double kIconMargin = 24.0;
constexpr DWORD kIconSteadyMs = 250;
constexpr DWORD kIconDeadlineMs = 20000;

static double mean_difference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
  return a.empty() ? 255.0 : static_cast<double>(difference(a, b)) / (3.0 * static_cast<double>(a.size()));
}

// Which system icon the icon control shows, read from the screen; figures gets
// the distances of the last picture compared, for a case that fails.
static std::string icon_on_screen(HWND box, HWND control, std::string& figures) {
  RECT client;
  GetClientRect(control, &client);
  const int width = client.right, height = client.bottom;
  POINT origin = {0, 0};
  ClientToScreen(control, &origin);
  const RECT area = {origin.x, origin.y, origin.x + width, origin.y + height};
  if (width <= 0 || height <= 0) return "unknown";
  HDC screen = GetDC(nullptr);
  std::string name = "unknown";
  std::vector<DWORD> steady;
  DWORD steady_since = 0;
  const DWORD started = GetTickCount();
  while (name == "unknown" && GetTickCount() - started < kIconDeadlineMs) {
    if (!box_on_top(box, area)) {
      SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      steady.clear();
      Sleep(20);
      continue;
    }
    // Answered, the box has handled what was sent to it before this look.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer)) {
      steady.clear();
      continue;
    }
    const std::vector<DWORD> shown = pixels(screen, origin.x, origin.y, width, height, nullptr, 0);
    if (shown.empty() || !box_on_top(box, area)) {
      steady.clear();
      continue;
    }
    if (shown != steady) {
      steady = shown;
      steady_since = GetTickCount();
      Sleep(20);
      continue;
    }
    if (GetTickCount() - steady_since < kIconSteadyMs) {
      Sleep(20);
      continue;
    }
    double best = 256.0, second = 256.0;
    const char* nearest = nullptr;
    figures.clear();
    for (const SystemIcon& icon : kSystemIcons) {
      const double d =
          mean_difference(shown, pixels(nullptr, 0, 0, width, height, LoadIconA(nullptr, icon.id), shown[0]));
      char figure[64];
      snprintf(figure, sizeof figure, "%s%s %.1f", figures.empty() ? "" : ", ", icon.name, d);
      figures += figure;
      if (d < best) {
        second = best;
        best = d;
        nearest = icon.name;
      } else if (d < second) {
        second = d;
      }
    }
    if (best <= kIconMatch && second - best >= kIconMargin) name = nearest;
    // Not yet: the next picture that stays the same is compared again.
    steady.clear();
    Sleep(20);
  }
  ReleaseDC(nullptr, screen);
  return name;
}

// Which system icon the icon control shows: the handle the box holds lives in the
// launcher's process, so the control's pixels on the screen are compared with
// each system icon drawn here on the same background. Boxes of other launchers
// may lie on top, so this box is raised until all of the icon shows. The
// watchers of cases that run side by side take turns: two that raise their
// boxes at once, at the same place on the screen, keep each other's box on top.
static std::string icon_shown(HWND box, HWND control, std::string& figures) {
  HANDLE turn = CreateMutexA(nullptr, FALSE, "vorn-harness-icon-reader");
  const DWORD waited = turn ? WaitForSingleObject(turn, 60000) : WAIT_FAILED;
  const bool our_turn = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  const std::string name = icon_on_screen(box, control, figures);
  if (our_turn) ReleaseMutex(turn);
  if (turn) CloseHandle(turn);
  return name;
}

struct BoxControls {
  HWND box;
  Seen* seen;
};

// MessageBox's icon is the static control 0x0440; it holds no icon when the style names none.
static BOOL CALLBACK read_box_control(HWND control, LPARAM param) {
  BoxControls* controls = reinterpret_cast<BoxControls*>(param);
  Seen* seen = controls->seen;
  char cls[64] = {};
  GetClassNameA(control, cls, sizeof cls);
  if (std::string(cls) == "Button") {
    char text[256] = {};
    GetWindowTextA(control, text, sizeof text);
    seen->box_buttons += std::string(text) + "|";
  }
  DWORD_PTR icon = 0;
  // Answered by the launcher's thread, inside its box; a hung one is not waited for.
  if (GetDlgCtrlID(control) == 0x0440 &&
      SendMessageTimeoutA(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon) && icon != 0) {
    seen->box_icon = icon_shown(controls->box, control, seen->box_icon_figures);
  }
  return TRUE;
}

static void put(FILE* file, const char* key, const std::string& value) {
  fprintf(file, "%s %zu\n", key, value.size());
  fwrite(value.data(), 1, value.size(), file);
  fputc('\n', file);
}

// Attached to the launcher's console, the watcher gets its Ctrl+C too, which a
// test sends the launcher; Wine's default handler would end the watcher before
// its report. A console that is closed ends every process attached to it,
// whatever they handle: the harness has the watcher let go of it first.
static BOOL WINAPI stay_for_console_events(DWORD) { return TRUE; }

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const DWORD box_ms = argc == 4 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 0;
  FreeConsole();
  SetConsoleCtrlHandler(stay_for_console_events, TRUE);
  const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  console_watch.pid = pid;
  console_watch.started_at = GetTickCount();
  // Out of context: the events come as messages to this thread, in order, none lost.
  SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, on_window_created, 0, 0, WINEVENT_OUTOFCONTEXT);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, ("vorn-watcher-" + std::string(argv[1])).c_str());
  if (ready) SetEvent(ready);
  if (!process) return 3;

  // Set by the harness before it closes the console; answered once the watcher has read and let go of it.
  HANDLE let_go = CreateEventA(nullptr, TRUE, FALSE, ("vorn-watcher-let-go-" + std::string(argv[1])).c_str());
  HANDLE let_gone = CreateEventA(nullptr, TRUE, FALSE, ("vorn-watcher-let-gone-" + std::string(argv[1])).c_str());
  Seen seen;
  DWORD box_seen_at = 0;
  // The box waits for OK, so looking for it now and then cannot miss it.
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, 25, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    // A wait that fails would never see the launcher end: no report, which the harness tells apart.
    if (woke == WAIT_FAILED) return 5;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    // The event alone once missed the console under load (the box was seen, the
    // screen was not): each turn tries again, always before OK lets a failing
    // launcher close its console.
    if (!console_watch.let_go && let_go && WaitForSingleObject(let_go, 0) == WAIT_OBJECT_0) {
      if (console_watch.attached) {
        read_console(seen);
        FreeConsole();
        console_watch.attached = false;
      }
      console_watch.let_go = true;
      SetEvent(let_gone);
    }
    try_to_attach();
    const HWND box = visible_box_of(pid);
    if (!box) continue;
    if (!seen.box) {
      char text[8192] = {};
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
      char title[256] = {};
      GetWindowTextA(box, title, sizeof title);
      seen.box = true;
      seen.box_text = text;
      seen.box_title = title;
      BoxControls controls = {box, &seen};
      EnumChildWindows(box, read_box_control, reinterpret_cast<LPARAM>(&controls));
      box_seen_at = GetTickCount();
    }
    if (GetTickCount() - box_seen_at >= box_ms) PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  if (console_watch.attached) {
    read_console(seen);
    FreeConsole();
  }

  FILE* file = fopen(argv[2], "wb");
  if (!file) return 4;
  fprintf(file, "console %d\n", seen.console ? 1 : 0);
  put(file, "title", seen.title);
  put(file, "screen", seen.screen);
  fprintf(file, "box %d\n", seen.box ? 1 : 0);
  put(file, "box_title", seen.box_title);
  put(file, "box_text", seen.box_text);
  put(file, "box_buttons", seen.box_buttons);
  put(file, "box_icon", seen.box_icon);
  put(file, "box_icon_figures", seen.box_icon_figures);
  fprintf(file, "console_window %llu\n", seen.console_window);
  fprintf(file, "diagnosis attach tries %u, attached %d after %lu ms, last attach error %lu, CONOUT$ error %lu, "
                "watched for %lu ms\n",
          console_watch.tries, console_watch.attached ? 1 : 0, console_watch.attached_after_ms, console_watch.last_error,
          console_open_error, GetTickCount() - console_watch.started_at);
  fclose(file);
  return 0;
}
