// The mixer's test fixtures: BMP files written byte by byte, a surface to draw on with a window
// that counts what the toolkit asks of it, and a store with VIPs whose mixers are built.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/EngineParticipant.h"
#include "mixer/SCtrl.h"
#include "mixer/StripControls.h"
#include "mixer/VipMixer.h"
#include "platform/StringTable.h"
#include "store/Projekt.h"
#include "store/ProjektParticipants.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"

// A BMP file's bytes: 24-bit pixels given top row first as 0xRRGGBB; with fileHeader false the
// file starts with the info header.
inline std::vector<uint8_t> MakeBmp24(int w, int h, const std::vector<uint32_t>& rgb, bool fileHeader = true)
{
    const int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    if (fileHeader) {
        out.push_back('B');
        out.push_back('M');
        put32(uint32_t(54 + row * h));
        put32(0);
        put32(54);
    }
    put32(40);
    put32(uint32_t(w));
    put32(uint32_t(h));
    put16(1);
    put16(24);
    for (int i = 0; i < 6; ++i)
        put32(0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb[size_t(y * w + x)];
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
        }
        for (int p = w * 3; p < row; ++p)
            out.push_back(0);
    }
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A window that records what the toolkit asks of it.
class CountingWindow final : public MixerWindowOps {
public:
    std::vector<SRect> invalidated;
    int edits = 0, closes = 0, resizes = 0;
    std::string editText;
    void Invalidate(const SRect& rect) override { invalidated.push_back(rect); }
    void OpenValueEdit(const SRect&, const char* text) override
    {
        ++edits;
        editText = text;
    }
    void CloseValueEdit() override {}
    void Flush(const SRect&) override {}
    void ResizeToRoot() override { ++resizes; }
    void Close() override { ++closes; }
    void ToScreen(int32_t*, int32_t*) override {}
    void ShowPlugInMenu(int32_t, int32_t, ProjektInfo*, int32_t, int32_t) override {}
    void OpenSectionDialog(ProjektInfo*, SampleInfo*, int32_t kind) override { sectionDialogs.push_back(kind); }
    std::vector<int32_t> sectionDialogs;
    void OpenMixerTool(int32_t tool, ProjektInfo*, int32_t index) override { tools.push_back({tool, index}); }
    std::vector<std::pair<int32_t, int32_t>> tools;
};

// The store with the engine's mix records and the mixer taking part in every project's life,
// and the mixer's display words in the string table.
class MixerStoreFixture : public StoreFixture {
protected:
    ScopedProjektParticipant engine{&EngineProjektParticipant()};
    ScopedProjektParticipant mixer{&MixerProjektParticipant()};

    void SetUp() override
    {
        StoreFixture::SetUp();
        const std::pair<int, const char*> texts[] = {
            {65360, "Lo"}, {65361, "Mi"}, {65362, "Hi"}, {65363, "Pan"}, {65364, "r:off"}, {65365, "l:off"},
            {65366, "off"}, {65367, "Delay"}, {65368, "Dyn"}, {65369, "0 db"}, {65370, "l.Peak"}, {65371, "r.Peak"},
            {65376, "; whole fader steps and percent"}};
        for (const auto& [id, text] : texts)
            RegisterString(id, text);
    }
    void TearDown() override
    {
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
        StoreFixture::TearDown();
    }

    ProjektInfo* MakeVip(int32_t tracks, int32_t channels = 2)
    {
        NewProjektInfo r{};
        r.np_Length = 44100;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | (channels == 2 ? MEM_STEREO : 0);
        r.np_Count = tracks;
        r.np_Name = "Mix.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = 44100;
        r.np_FirstFlaggedTrack = 1000;
        return CreateProjekt(&r);
    }
};
