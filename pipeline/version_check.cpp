#include "pipeline/version_check.h"

#include "build_settings.h"
#include "launcher/report.h"
#include "platform/sha1.h"

std::string version_mismatch_message(const std::string& digest) {
  return std::string("This copy of Vorn Ruckwall is not the supported version (iOS v1.0).\n\nvorn SHA-1: ") +
         digest + "\nexpected:   " + kExpectedDigest +
         "\n\nIf an older vorn.app folder is next to VornRuckwall.exe, delete it and try again.";
}

void check_game_version(const Workspace& ws) {
  report("Step 2/5: checking game version\n");
  const std::string digest = sha1_file_hex(ws.game_binary);
  if (digest.size() != 40 || digest != kExpectedDigest) fail_with_details(version_mismatch_message(digest));
  report("  Vorn Ruckwall v1.0 - OK\n");
}
