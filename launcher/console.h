#pragma once

// The setup console: created on the build path only, released before the game starts.
void open_console();
void close_console();
