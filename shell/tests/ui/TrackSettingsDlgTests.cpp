// The record file name the track dialog leaves: name and extension only, the name cut to what
// the field keeps, the extension of the recording kind.
#include "shell/ui/TrackSettingsDlg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FileNameCase {
    const char* typed;
    bool ram;
    const char* kept;
};

class TrackRecordFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(TrackRecordFileNameTest, KeepsNameAndKindExtension)
{
    EXPECT_EQ(TrackRecordFileName(GetParam().typed, GetParam().ram), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TrackRecordFileNameTest,
    ::testing::Values(FileNameCase{"Take1", false, "Take1.HDP"}, FileNameCase{"Take1.HDP", true, "Take1.RAP"},
                      FileNameCase{"/rec/Take1.wav", false, "Take1.HDP"},
                      FileNameCase{"C:\\rec\\Gesang.hdp", true, "Gesang.RAP"},
                      // The field keeps 19 characters of what was typed.
                      FileNameCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", false, "ABCDEFGHIJKLMNOPQRS.HDP"}));

} // namespace
