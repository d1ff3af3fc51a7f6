#include "pipeline/version_check.h"

#include "build_settings.h"
#include "platform/sha1.h"
#include "reporting/messages.h"
#include "reporting/report.h"

void check_game_version(const Workspace& ws) {
  report(kStep2Header);
  const std::string digest = sha1_file_hex(ws.game_binary);
  if (digest.size() != 40 || digest != kExpectedDigest) {
    fail_with_details(kVersionMismatch, digest.c_str(), kExpectedDigest);
  }
  report(kVersionOk);
}
