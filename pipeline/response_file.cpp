#include "pipeline/response_file.h"

#include <cstring>

std::string response_file_text(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    // Escapes alone would leave an empty argument an empty line, which is none.
    if (arg.empty()) text += "\"\"";
    for (const char c : arg) {
      // GCC's white space (C's isspace in the "C" locale), its two quotes and the escape itself.
      if (c != '\0' && std::strchr(" \t\n\v\f\r'\"\\", c)) text += '\\';
      text += c;
    }
    text += '\n';
  }
  return text;
}
