/*
 * Gives each test a store in a folder of its own and checks that it leaves nothing behind. SetUp
 * starts the primitives, makes the folder, keeps copies of the global hooks and settings and notes
 * the bytes held per memory type; TearDown deletes the projects still listed, compares the bytes
 * and only then restores the globals and calls ExitPrim. In between, a test makes wave projects in
 * the folder and moves sample values through pointers, so that it can compare records with the raw
 * bytes of files.
 */
#pragma once
// A store with a temporary folder for the tests of conversions, overviews and internal
// projects: InitPrim, a recording UI bridge, and on the way out every project closed
// and every byte of the memory types that these parts use given back.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/Riff.h"
#include "platform/StringTable.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Settings.h"
#include "store/Alloc.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/StoreHooks.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

class StoreTempTest : public ::testing::Test {
protected:
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    std::filesystem::path dir;
    std::string folder;
    int64_t before[MemTypeCount] = {};
    StoreHooks savedHooks;
    SettingsBlock savedSettings;

    void SetUp() override
    {
        ASSERT_EQ(InitPrim(), 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep test programs that run side by side apart; the remove_all
        // clears what an earlier process with the same id may have left.
        dir = std::filesystem::temp_directory_path() /
              ("zub_h9_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        folder = dir.string() + "/";
        savedHooks = gStoreHooks;
        savedSettings = Settings;
        ContinueFlag = 1;
        AbortCheckOn = 0;
        // Taken after InitPrim, so whatever that call allocates belongs to the baseline and does
        // not count as a leak.
        for (int32_t t = 0; t < MemTypeCount; ++t)
            before[t] = GetMemTypeBytes(t);
        RegisterString(61225, "DOS-Fehler: Lese-Fehler in Datei\n%s\nSoll: %ld Ist: %ld\n");
        RegisterString(61224, "DOS-Fehler: Schreib-Fehler  in Datei \n%s\nSoll: %ld Ist: %ld\n");
    }
    void TearDown() override
    {
        // The head is fetched anew each time because DeleteProjekt frees the current one; the loop
        // ends only because deleting also unlinks.
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
            DeleteProjekt(p);
        while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
            DeleteProjekt(p);
        // The comparison has to come after both loops, or projects still open would count as
        // leaks.
        for (int32_t t : {MT_ProjektInfo, MT_SampleInfo, MT_SampleFile, MT_SampleMemory, MT_VPointer,
                          MT_WorkBuffer})
            EXPECT_EQ(GetMemTypeBytes(t), before[t]) << "memory type " << t;
        gStoreHooks = savedHooks;
        Settings = savedSettings;
        ContinueFlag = 1;
        AbortCheckOn = 0;
        ExitPrim();
        std::filesystem::remove_all(dir);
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
        // The last value is peeked, not fetched, so the pointer is not moved past the end: of
        // three values, two are fetched and the third is peeked.
        for (int32_t i = 0; i < record->si_Length; ++i)
            out.push_back(i + 1 < record->si_Length ? GetNextSample(p) : PeekSample(p));
        DeleteVPointer(p, VP_HERE);
        return out;
    }
    // Writes values into a record from position 0 (rebuild mode: the level-1 overview follows).
    static void Fill(SampleInfo* record, const std::vector<float>& values, uint32_t mode = VP_WRITE)
    {
        VPointer* p = CreateSamplePointer(record, 0, mode, VP_HERE, 0);
        // Skips only between values: n values take n - 1 skips, and the pointer ends on the last
        // one written.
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
            // A file that cannot be opened gives an empty vector, the same as an empty file.
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        return bytes;
    }
    static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};
