#include "launcher/report.h"

#include <cstdarg>
#include <cstdlib>

#include "launcher/error_box.h"
#include "launcher/install_folder.h"

FILE* BuildLog = nullptr;

void report(const char* format, ...) {
  char text[kReportLimit + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fputs(text, stdout);
  fflush(stdout);
  if (BuildLog) {
    fputs(text, BuildLog);
    fflush(BuildLog);
  }
}

std::string text_of(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  std::string text(static_cast<std::size_t>(vsnprintf(nullptr, 0, format, args)), '\0');
  va_end(args);
  vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string build_log_path() { return base_dir + "\\build\\build_log.txt"; }

std::string failure_box_text(const std::string& message) {
  return message + "\n\nDetails: " + build_log_path();
}

void fail_with_details(const std::string& message) {
  report("\nERROR: %s\n", message.c_str());
  // The console stays open behind the box, with the error on screen.
  // A box never names a log that could not be opened: there is none to read.
  show_error_box(BuildLog ? failure_box_text(message) : message);
  // The normal exit flushes and closes every stream, BuildLog among them.
  std::exit(1);
}
