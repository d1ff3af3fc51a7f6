#pragma once
// Every text the launcher shows a player, named once.

// Step 5, a link through a response file: the line when the file cannot be
// written, and the log-only line above the file's text.
constexpr char kCannotWriteResponseFile[] = "cannot write response file: %s\n";
constexpr char kResponseFileInLog[] = "  response file %s:\n";
