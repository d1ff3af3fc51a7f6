#pragma once
// Every text the launcher shows a player, named once.

// A path the build would form is past what Windows allows.
// %s: the install folder; %zu: its length; %zu: the most that fits.
constexpr char kPathTooLong[] =
    "The path of the game's folder is too long for Windows:\n%s\n\n"
    "It has %zu characters; the build needs paths that fit with at most %zu.\n"
    "Move the game's folder to a shorter path, for example C:\\Games\\Vorn Ruckwall, and start it again.";
