// The launcher's response file writer as a program, for the host's GCC to read
// what it writes: write_response_file ARGUMENTS FILE writes into FILE the response
// file of the arguments in ARGUMENTS, each ended by a zero byte.
#include <cstdio>
#include <string>
#include <vector>

#include "pipeline/response_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: write_response_file ARGUMENTS FILE\n", stderr);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 1;
  std::vector<std::string> args;
  std::string arg;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(c);
    }
  }
  std::fclose(in);
  const std::string text = response_file_text(args);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
