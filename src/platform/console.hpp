#pragma once
// The console lines are UTF-8 on both systems. A Windows console shows them
// as such only once told so; on Linux there is nothing to do.

void use_utf8_console();
