// The shell's windows start as the program starts them: the program's wiring (app/) makes the
// core read the resource sets through the platform's lookup before the application starts up,
// and the shell's tests, which run the application without the program, install it the same way.
#include "platform/StringTable.h"
#include "platform/ui/Resources.h"

#include <gtest/gtest.h>

namespace {

class ProgramLookup : public ::testing::Environment {
public:
    void SetUp() override { SetStringLookup(&ResourceStringLookup); }
    void TearDown() override { SetStringLookup(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const gProgramLookup =
    ::testing::AddGlobalTestEnvironment(new ProgramLookup);

} // namespace
