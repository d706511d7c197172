#pragma once

#include <string>

// The whole content of a file; false, with the reason in `error`, when it
// cannot be read.
bool readTextFile(const std::string& path, std::string& content, std::string& error);
