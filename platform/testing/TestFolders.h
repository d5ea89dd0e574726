// Temporary folders for tests. They are made inside std::filesystem::temp_directory_path(),
// which the test executables point into the build's test home (cmake/TestHome.cpp), so a test
// run leaves nothing in /tmp.
#pragma once

#include <string>

// A new, empty folder named prefix + a unique suffix; its path without a trailing '/'. Empty
// when no folder could be made.
std::string MakeTestFolder(const std::string& prefix);
