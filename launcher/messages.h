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
