/* The sample kit's stand-in SDL2.dll: one Win32 window that shows a text. */
#define SAMPLE_SDL_BUILDING
#include "SDL.h"

#include <stdlib.h>
#include <windows.h>

/* The window owns text, a wide copy that window_proc reads at each paint, so it must stay
   allocated as long as hwnd can still get messages. */
struct SDL_Window {
  HWND hwnd;
  wchar_t* text;
};

static int main_entered;
static const wchar_t kClassName[] = L"SampleSdlWindow";

void SDL_MarkMainEntered(void) { main_entered = 1; }
int SDL_MainWasEntered(void) { return main_entered; }

/* The length -1 makes both calls count the terminator, so "ab" gives size 3. When conversion
   fails, size is 0 and the single zeroed element serves as an empty string. The caller frees the
   result. */
static wchar_t* wide(const char* utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
  wchar_t* text = calloc(size > 0 ? size : 1, sizeof *text);
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, size);
  return text;
}

static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  /* Null for messages that arrive while CreateWindowExW is still running, since SDL_CreateWindow
     stores the pointer only afterwards; those go to the default handling. */
  SDL_Window* window = (SDL_Window*)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
  if (message == WM_PAINT && window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT area;
    GetClientRect(hwnd, &area);
    FillRect(dc, &area, (HBRUSH)GetStockObject(WHITE_BRUSH));
    InflateRect(&area, -16, -16);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, window->text, -1, &area, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_DESTROY) {
    /* Puts WM_QUIT in the queue, which makes GetMessageW return 0 and so ends the loop in
       SDL_RunWindow. */
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

int SDL_Init(unsigned int flags) {
  WNDCLASSW window_class = {0};
  (void)flags;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(NULL);
  window_class.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  window_class.lpszClassName = kClassName;
  return RegisterClassW(&window_class) ? 0 : -1;
}

void SDL_Quit(void) { UnregisterClassW(kClassName, GetModuleHandleW(NULL)); }

SDL_Window* SDL_CreateWindow(const char* title, int width, int height, const char* text) {
  SDL_Window* window = calloc(1, sizeof *window);
  wchar_t* wide_title = wide(title);
  RECT frame = {0, 0, width, height};
  /* Grows the client rectangle outwards by the borders and title bar, so left and top turn
     negative and the outer size has to be taken as a difference. */
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  const int outer_width = frame.right - frame.left, outer_height = frame.bottom - frame.top;
  window->text = wide(text);
  window->hwnd = CreateWindowExW(0, kClassName, wide_title, WS_OVERLAPPEDWINDOW,
                                 (GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2,
                                 (GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2, outer_width, outer_height,
                                 NULL, NULL, GetModuleHandleW(NULL), NULL);
  free(wide_title);
  if (!window->hwnd) {
    free(window->text);
    free(window);
    return NULL;
  }
  /* Must come before UpdateWindow, which sends WM_PAINT straight to window_proc; without the
     pointer that first paint would draw no text. */
  SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, (LONG_PTR)window);
  ShowWindow(window->hwnd, SW_SHOW);
  UpdateWindow(window->hwnd);
  return window;
}

void SDL_RunWindow(SDL_Window* window) {
  MSG message;
  (void)window;
  /* Greater than zero, not just nonzero, because GetMessageW returns -1 on an error. */
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void SDL_DestroyWindow(SDL_Window* window) {
  if (!window) return;
  /* After the player closes the window, the default WM_CLOSE handling has already destroyed it.
     Otherwise it is destroyed here, before the text that window_proc uses is freed. */
  if (IsWindow(window->hwnd)) DestroyWindow(window->hwnd);
  free(window->text);
  free(window);
}
