#pragma once

// The program has no console of its own (GUI subsystem). It uses the console of the
// process that started it; failing that, when a debugger watches, it opens one so that
// the diagnostic lines can be read. Started from the desktop it has none. stdout and
// stderr go to the console unless they were started on a file or a pipe.
void AttachConsoleOrOpenForDebugger();
