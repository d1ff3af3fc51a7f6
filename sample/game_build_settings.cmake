# Writes the build settings of a launcher for the game executable GAME: the
# launcher's build_settings.h template TEMPLATE filled in at OUT with GAME's
# SHA-1 and VORN_LAUNCHER_VERSION.
# Usage: cmake -DGAME=... -DTEMPLATE=... -DOUT=... -DVORN_LAUNCHER_VERSION=... -P game_build_settings.cmake
file(SHA1 "${GAME}" VORN_EXPECTED_DIGEST)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
