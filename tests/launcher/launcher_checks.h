#pragma once
// Texts and small checks shared by the black-box tests of the launcher.
#include <windows.h>

#include <string>

#include "build_settings.h"
#include "tests/harness/harness_text.h"

// The first line of every build run, and the empty line after it.
inline const std::string kBannerText = "Vorn Ruckwall recomp 1.0 - building the game from your copy\n\n";
inline const std::string kSetupTitle = "Vorn Ruckwall - first-time setup";
inline const std::string kPlayerBoxTitle = "Vorn Ruckwall";
inline const std::string kNoGameDataMessage =
    "Put your Vorn Ruckwall v1.0 .ipa file next to VornRuckwall.exe and start it again.\n"
    "(Game data is not included.)";

// The 44 characters a current stamp begins with.
inline std::string current_stamp_prefix() { return std::string(kLauncherVersion) + " " + kExpectedDigest; }

// The quoted game path as the first token of the game's command line.
inline std::string quoted_game(const std::string& base) { return "\"" + base + "\\vorn.exe\""; }

// PATH of the test program, which every launcher run inherits.
inline std::string own_path() {
  std::string value;
  harness_read_path(value);
  return value;
}

inline bool begins_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

inline bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
