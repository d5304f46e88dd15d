#pragma once
// The program's version and the text --version prints.

#include <string>
#include <string_view>

// The version the program was built as ("1.0.0").
std::string_view ProgramVersion();

// "virda2-livelink 1.0.0" and a second line with the version of the module library at
// ModulePath (or why it has none), both safe to print.
std::string VersionText(const std::string& ModulePath);
