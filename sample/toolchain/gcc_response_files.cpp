#include "sample/toolchain/gcc_response_files.h"

namespace {

// libiberty's ISSPACE: the "C" locale's white space.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// What fread gives a program that opened the file with fopen(name, "r") on Windows.
std::string windows_text_mode(const std::string& bytes) {
  std::string text;
  for (std::string::size_type i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// GCC's limit on the "@" arguments of one run, against files that name themselves.
constexpr int kResponseFileLimit = 2000;

}  // namespace

std::vector<std::string> gcc_file_arguments(const std::string& bytes) {
  const std::string text = windows_text_mode(bytes).c_str();
  std::vector<std::string> args;
  std::string::size_type at = 0;
  const auto skip_space = [&] {
    while (at < text.size() && is_space(text[at])) ++at;
  };
  skip_space();
  if (at == text.size()) return args;
  while (at < text.size()) {
    std::string arg;
    bool single = false, dual = false, escaped = false;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (is_space(c) && !single && !dual && !escaped) break;
      if (escaped) {
        escaped = false;
        arg += c;
      } else if (c == '\\') {
        escaped = true;
      } else if (single) {
        if (c == '\'') single = false; else arg += c;
      } else if (dual) {
        if (c == '"') dual = false; else arg += c;
      } else if (c == '\'') {
        single = true;
      } else if (c == '"') {
        dual = true;
      } else {
        arg += c;
      }
    }
    args.push_back(arg);
    skip_space();
  }
  return args;
}

ResponseFileExpansion expand_response_files(const std::vector<std::string>& args, const ReadResponseFile& read) {
  ResponseFileExpansion expansion{args, ""};
  std::vector<std::string>& out = expansion.args;
  int files = 0;
  for (std::size_t i = 0; i < out.size();) {
    if (out[i].empty() || out[i][0] != '@') {
      ++i;
      continue;
    }
    if (++files == kResponseFileLimit) {
      expansion.error = "too many @-files encountered";
      return expansion;
    }
    std::string bytes;
    // GCC looks the name up first; no file has an empty name.
    const ResponseFileRead result = out[i].size() == 1 ? ResponseFileRead::unreadable : read(out[i].substr(1), bytes);
    if (result == ResponseFileRead::folder) {
      expansion.error = "@-file refers to a directory";
      return expansion;
    }
    if (result == ResponseFileRead::unreadable) {
      ++i;
      continue;
    }
    const std::vector<std::string> inner = gcc_file_arguments(bytes);
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
    // The file's arguments are looked at again from the first: one may be an "@" itself.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), inner.begin(), inner.end());
  }
  return expansion;
}
