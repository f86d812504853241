#pragma once

// The program has no console of its own (GUI subsystem). It uses the console of the
// process that started it; failing that, when a debugger watches, it opens one so that
// the diagnostic lines can be read. Started from the desktop it has none.
void AttachConsoleOrOpenForDebugger();

// Gives the process a new console window and points stdout and stderr at it.
void OpenDebugConsole();
