#pragma once
// The shared store fixture for the tests of conversions, overviews and internal projects, with
// every byte of the memory types that these parts use checked on the way out, and helpers to
// make, fill and read wave projects.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/Riff.h"
#include "store/testing/StoreFixture.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

class StoreTempTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        checkedMemTypes = {MT_ProjektInfo, MT_SampleInfo, MT_SampleFile, MT_SampleMemory,
                           MT_VPointer, MT_WorkBuffer};
    }

    // A wave project of `frames` frames; count records, or one interleaved record with MEM_STEREO.
    ProjektInfo* MakeWave(const char* name, uint32_t flags, int32_t count, int32_t frames, int32_t bits)
    {
        NewProjektInfo r{};
        r.np_Length = frames;
        r.np_Bits = bits;
        r.np_Flags = flags;
        r.np_Count = count;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_ShowWindow = 1;
        r.np_SampleRate = 44100;
        r.np_PPQ = 384;
        return CreateProjekt(&r);
    }

    // Every value of a record, read through a pointer.
    static std::vector<float> Values(SampleInfo* record)
    {
        std::vector<float> out;
        if (record->si_Length <= 0)
            return out;
        VPointer* p = CreateSamplePointer(record, 0, VP_READ, VP_HERE, 0);
        for (int32_t i = 0; i < record->si_Length; ++i)
            out.push_back(i + 1 < record->si_Length ? GetNextSample(p) : PeekSample(p));
        DeleteVPointer(p, VP_HERE);
        return out;
    }
    // Writes values into a record from position 0 (rebuild mode: the level-1 overview follows).
    static void Fill(SampleInfo* record, const std::vector<float>& values, uint32_t mode = VP_WRITE)
    {
        VPointer* p = CreateSamplePointer(record, 0, mode, VP_HERE, 0);
        for (size_t i = 0; i < values.size(); ++i) {
            PokeSample(p, values[i]);
            if (i + 1 < values.size())
                SkipSample(p);
        }
        DeleteVPointer(p, VP_HERE);
    }

    std::string PathOf(const char* name) const { return folder + name; }

    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        return bytes;
    }
    static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};
