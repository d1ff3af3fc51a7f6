#pragma once
// Every text the launcher shows a player, named once.
// Each has its entry in docs/messages.md, which scripts/check-messages holds to this file.

// The console and the box.
constexpr char kConsoleTitle[] = "Vorn Ruckwall - first-time setup";
constexpr char kBoxTitle[] = "Vorn Ruckwall";
constexpr char kBanner[] = "Vorn Ruckwall recomp %s - building the game from your copy\n\n";
// The failure box: the message, an empty line and the build log's path.
constexpr char kFailureBox[] = "%s\n\nDetails: %s";
constexpr char kErrorLine[] = "\nERROR: %s\n";

// Step 1.
constexpr char kStep1Header[] = "Step 1/5: game data\n";
constexpr char kExtractingAgain[] = "  the last extraction did not finish; extracting again\n";
constexpr char kUsingExistingApp[] = "  using existing vorn.app folder\n";
constexpr char kNoIpa[] =
    "Put your Vorn Ruckwall v1.0 .ipa file next to VornRuckwall.exe and start it again.\n"
    "(Game data is not included.)";
constexpr char kExtracting[] = "  extracting %s\n";
constexpr char kNotAZip[] = "  %s is not a valid .ipa (zip)\n";
constexpr char kNoAppInIpa[] = "  %s does not contain Payload/vorn.app\n";
constexpr char kEntryNotExtracted[] = "  failed to extract %s\n";
constexpr char kExtracted[] = "  extracted %u files\n";
constexpr char kCannotWriteMarker[] = "  cannot write %s\n";
constexpr char kCannotRemoveStamp[] = "  cannot remove %s\n";
constexpr char kExtractFailed[] = "Could not extract the game from the .ipa file.";

// Step 2.
constexpr char kStep2Header[] = "Step 2/5: checking game version\n";
constexpr char kVersionOk[] = "  Vorn Ruckwall v1.0 - OK\n";
// The digest of the player's copy, then the expected one, in the same column.
constexpr char kVersionMismatch[] =
    "This copy of Vorn Ruckwall is not the supported version (iOS v1.0).\n\n"
    "vorn SHA-1: %s\n"
    "expected:   %s\n\n"
    "If an older vorn.app folder is next to VornRuckwall.exe, delete it and try again.";

// Steps 3 to 5, and the names of the steps that run a tool.
constexpr char kStep3Header[] = "Step 3/5: recompiling the game code (ARM -> C++)\n";
constexpr char kStep4Header[] = "Step 4/5: compiling (this takes a few minutes, only on first launch)\n";
constexpr char kCompileJobs[] = "  %zu files, %d at a time\n";
constexpr char kObjectsKept[] = "  %zu files compiled by an earlier start are kept\n";
// Log only: each object kept.
constexpr char kKeptObjectInLog[] = "  kept build\\obj\\%s\n";
// Console only: rewrites its own line after each compile.
constexpr char kCompileCounter[] = "\r  [%3zu/%zu] compiled";
// Console only: after the counter, once the time left can be trusted.
constexpr char kTimeLeftMinutes[] = ", about %d min left";
constexpr char kTimeLeftUnderAMinute[] = ", less than a minute left";
// Log only: the counter's last state.
constexpr char kCompiledInLog[] = "  %zu/%zu compiled\n";
constexpr char kCompileFailed[] = "Compiling the game failed.";
constexpr char kStep5Header[] = "Step 5/5: linking vorn.exe\n";
// A link through a response file: the line when the file cannot be written,
// and the log-only line above the file's text.
constexpr char kCannotWriteResponseFile[] = "cannot write response file: %s\n";
constexpr char kResponseFileInLog[] = "  response file %s:\n";
constexpr char kStepEmit[] = "recompiler (emit)";
constexpr char kStepBindings[] = "recompiler (bindings)";
constexpr char kStepCompiling[] = "compiling %s";
constexpr char kStepManifest[] = "embedding manifest";
constexpr char kStepLinking[] = "linking";
// The box of a step, named as above.
constexpr char kStepFailed[] = "%s failed.";
constexpr char kDone[] = "Done in %lu s. Starting the game...\n";

// Every step that runs a tool.
// Log only: the command line.
constexpr char kCommandEcho[] = "> %s\n";
// The step's name and what the tool said.
constexpr char kToolFailed[] = "\n--- %s failed ---\n%s\n";
constexpr char kCannotStart[] = "cannot start: %s\n";
constexpr char kCannotCreateLog[] = "cannot create log file: %s\n";
// The log's path, then the other path that took its output.
constexpr char kLogInUse[] = "log file in use: %s, output captured in %s\n";
constexpr char kLogNameTaken[] = "cannot create log file: %s, output captured in %s\n";

// Starting the game.
constexpr char kCannotStartGame[] = "Could not start vorn.exe.";

// The launcher's own path could not be read whole, so its folder is not known.
constexpr char kModulePathCut[] =
    "Vorn Ruckwall could not read the whole path of its own folder.\n\n"
    "Move the game's folder to a shorter path, for example C:\\Games\\Vorn Ruckwall, and start it again.";

// Another program holds the setup lock's file without sharing past the wait.
// %s: the lock file.
constexpr char kLockFileHeld[] =
    "Another program is using the file\n%s\n\n"
    "While it does, Vorn Ruckwall cannot make sure that only one start builds the game. "
    "Close that program (a backup or sync program, for example) or wait until it is done, and start the game again.";

// No console could be had for the build: AllocConsole refused after its
// retries, or its output could not be opened. %lu: the Windows error.
constexpr char kSetupWindowUnavailable[] =
    "Vorn Ruckwall could not open its setup window (Windows error %lu), so it has not built the game.\n\n"
    "Nothing was changed. Close some programs or restart the computer, and start the game again.";

// The install folder refuses a new file (Program Files for a normal user, a
// read-only share or disc). %s: the install folder.
constexpr char kFolderNotWritable[] =
    "Vorn Ruckwall may not create files in its folder:\n%s\n\n"
    "Move the game's folder to a folder of your own, for example C:\\Games\\Vorn Ruckwall, and start it there. "
    "Do not run it as administrator.";

// A path the build would form is past what Windows allows.
// %s: the install folder; %zu: its length; %zu: the most that fits.
constexpr char kPathTooLong[] =
    "The path of the game's folder is too long for Windows:\n%s\n\n"
    "It has %zu characters; the build needs paths that fit with at most %zu.\n"
    "Move the game's folder to a shorter path, for example C:\\Games\\Vorn Ruckwall, and start it again.";

// Not enough room on a drive before a step begins.
// %s: what needs the room; %s: the drive; %llu: megabytes needed; %llu: megabytes free.
constexpr char kNoRoom[] =
    "There is not enough room on the drive %s for %s: %llu MB are needed and %llu MB are free.\n"
    "Make room on that drive and start the game again.";
constexpr char kRoomForGameData[] = "the game's data";
constexpr char kRoomForBuild[] = "the build";
constexpr char kRoomForTemporaryFiles[] = "the compilers' temporary files";
constexpr char kRoomForBuildAndTemporaryFiles[] = "the build and the compilers' temporary files";

// A write of the launcher's own was refused for lack of room. %s: the drive.
constexpr char kDiskFull[] =
    "The drive %s is full.\nMake room on that drive and start the game again.";

// Step 1's line when a file of the game could not be written for lack of room.
// %s: the entry's name in the archive.
constexpr char kDiskFullLine[] = "  no room left on the disk for %s\n";

// vorn.exe, just linked, could not be made sure of on the disk (held past the
// wait): it gets no stamp. The path of vorn.exe.
constexpr char kGameNotFlushed[] = "  cannot flush %s to the disk; the next start builds the game again\n";
