// A hard-disk project in its window that is closed to be deleted with its files (a copy that
// failed, an import given up) is not saved on the way: on a full disk its window's close says
// nothing of files that are about to go, and they go.
#include "platform/Files.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/Zub4Doc.h"
#include "store/Internal.h"
#include "store/ProjektViews.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

class DiscardedProjektTest : public ProjektWindowFixture {};

TEST_F(DiscardedProjektTest, AProjectClosedToBeDeletedIsNotSavedFirstAndSaysNothing)
{
    NewProjektInfo r{};
    r.np_Length = 4410;
    r.np_Bits = 16;
    r.np_Flags = MEM_HD | MEM_WAVEHEADER;
    r.np_Count = 1;
    r.np_Name = "gone.HDP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_WAVE;
    r.np_ShowWindow = 1;
    r.np_SampleRate = 44100;
    r.np_FirstFlaggedTrack = 100;
    r.np_PPQ = 384;
    ProjektInfo* p = ProjektViews().CreateProjektWindow(&r);
    ASSERT_NE(p, nullptr);
    QApplication::processEvents();
    ASSERT_NE(GetProjektDocument(p), nullptr);
    ui.ClearEvents();
    // The disk is full: no file takes another byte.
    SetFileFaultHook([](const char* op, const char*) {
        return std::strcmp(op, "write") == 0 || std::strcmp(op, "setsize") == 0 || std::strcmp(op, "create") == 0 ? 1
                                                                                                                    : 0;
    });
    const int deleted = CloseAndDeleteProjekt(p);
    SetFileFaultHook(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(ui.BoxTexts().empty()) << ::testing::PrintToString(ui.BoxTexts());
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("gone", 0), 0u) << e.path();
}

} // namespace
