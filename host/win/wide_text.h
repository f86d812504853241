#pragma once

#include <string>
#include <vector>

// UTF-16 as Windows hands it out, in UTF-8.

// At most the first 32,767 code units of s, up to its first zero. Empty for null, and
// for text that is not valid UTF-16 (an unpaired surrogate).
std::string WideToUtf8(const wchar_t* s);

// The process's command-line arguments without the program path, in order. An
// argument that does not convert is kept as an empty string; a command line that
// cannot be split gives none.
std::vector<std::string> CommandLineArgumentsUtf8();
