#pragma once
// A WAV opened in place for the tests that kill or fail its steps: a stereo file with a chunk of
// another program behind its samples, and the fixture those tests share (the store started,
// wave undo on, the edit windows and the file layer's fault hook put back afterwards).

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "edit/EditHooks.h"
#include "platform/Files.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/Settings.h"
#include "store/WavJournal.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"

namespace inplacesong {

inline constexpr int kFrames = 20000;  // 16-bit stereo: three pages
inline constexpr int kRate = 44100;

// The song at `path`, 16-bit or float (with the frame count other programs keep in a "fact"
// chunk when `fact`), and no journal beside it.
inline void PutSong(const std::string& path, wavtest::Fmt format = wavtest::Fmt::S16, bool fact = false)
{
    using namespace wavtest;
    const bool isFloat = format == Fmt::F32;
    const int bits = isFloat ? 32 : 16;
    Bytes body;
    body.Raw(Chunk("fmt ", FmtBody(isFloat ? 3 : 1, 2, kRate, bits, bits / 8, false)).b);
    if (fact)
        body.Raw(Chunk("fact", Bytes().Le32(uint32_t(kFrames))).b);
    body.Raw(Chunk("data", Samples(format, 2, kFrames)).b)
        .Raw(List("INFO", Chunk("ISFT", Bytes().Text("another program"))).b);
    WriteFile(path, Riff("WAVE", body).b);
    std::error_code ec;
    fs::remove(WavJournalPath(path.c_str()), ec);
}

// The song opened in place with the range [l, r).
inline ProjektInfo* OpenSong(const std::string& path, int32_t l, int32_t r)
{
    ProjektInfo* p = OpenWaveProjekt(path.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    if (p) {
        p->pi_RangeInfo.ri_Left = l;
        p->pi_RangeInfo.ri_Right = r;
    }
    return p;
}

class InPlaceSongFixture : public StoreFixture {
protected:
    IEditWindows* savedEditWindows = nullptr;
    std::string path;

    void SetUp() override
    {
        StoreFixture::SetUp();
        savedEditWindows = InstalledEditWindows();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 10;
        path = folder + "song.wav";
    }
    void TearDown() override
    {
        SetFileFaultHook(nullptr);
        StoreFixture::TearDown();
        SetEditWindows(savedEditWindows);
    }
};

}  // namespace inplacesong
