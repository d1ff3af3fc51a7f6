#include "launcher/report.h"

#include <cstdarg>
#include <cstdlib>

#include "launcher/error_box.h"
#include "launcher/install_folder.h"
#include "platform/process.h"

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

std::string build_log_path() { return base_dir + "\\build\\build_log.txt"; }

std::string failure_box_text(const std::string& message) {
  return message + "\n\nDetails: " + build_log_path();
}

void fail_with_details(const std::string& message) {
  report("\nERROR: %s\n", message.c_str());
  // The console stays open behind the box, with the error on screen.
  show_error_box(failure_box_text(message));
  // A log held past the waits is the launcher's own all the same, and is
  // tried once more when the player has closed the box.
  delete_logs_left_behind();
  // The normal exit flushes and closes every stream, BuildLog among them.
  std::exit(1);
}
