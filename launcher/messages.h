#pragma once
// Every text the launcher shows a player, named once.

// vorn.exe, just linked, could not be made sure of on the disk (held past the
// wait): it gets no stamp. The path of vorn.exe.
constexpr char kGameNotFlushed[] = "  cannot flush %s to the disk; the next start builds the game again\n";
