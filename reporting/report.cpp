#include "reporting/report.h"

#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "reporting/error_box.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"

FILE* BuildLog = nullptr;

static std::string vformatted(const char* format, va_list args) {
  va_list measured;
  va_copy(measured, args);
  const int size = vsnprintf(nullptr, 0, format, measured);
  va_end(measured);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  vsnprintf(&text[0], text.size() + 1, format, args);
  return text;
}

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = vformatted(format, args);
  va_end(args);
  return text;
}

void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformatted(format, args);
  va_end(args);
  if (text.size() > kReportLimit) text.resize(kReportLimit);
  fputs(text.c_str(), stdout);
  fflush(stdout);
  if (BuildLog) {
    fputs(text.c_str(), BuildLog);
    fflush(BuildLog);
  }
}

// Every file handed to delete_at_fatal_exit in this run.
static std::vector<std::string>& files_left_behind() {
  static std::vector<std::string> files;
  return files;
}

void delete_at_fatal_exit(const std::string& path) { files_left_behind().push_back(path); }

std::string build_log_path() { return base_dir + "\\build\\build_log.txt"; }

std::string failure_box_text(const std::string& message) {
  return formatted(kFailureBox, message.c_str(), build_log_path().c_str());
}

void fail_with_details(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = vformatted(format, args);
  va_end(args);
  report(kErrorLine, message.c_str());
  // The console stays open behind the box, with the error on screen.
  // A box never names a log that could not be opened: there is none to read.
  show_error_box(BuildLog ? failure_box_text(message) : message);
  // A log held past the waits is the launcher's own all the same.
  delete_when_free(files_left_behind());
  // The normal exit flushes and closes every stream, BuildLog among them.
  std::exit(1);
}
