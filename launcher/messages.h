#pragma once
// Every text the launcher shows a player, named once.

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
