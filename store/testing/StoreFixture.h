#pragma once
// The one store fixture of every test folder: the store started (InitPrim) with a recording UI
// bridge, a temporary folder of its own in the test home that the path settings point at, and
// on the way out every project closed, the chosen memory types given back in full, the store
// shut down (ExitPrim) and every hook record and setting restored as the test found them.
//
//     class MyTest : public StoreFixture {
//         void SetUp() override { StoreFixture::SetUp(); gOpenFileHooks.InsertClipIntoVIP = ...; }
//     };
//
// A test may change any hook record or setting freely: TearDown puts them back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Riff.h"
#include "platform/StringTable.h"
#include "platform/testing/TestFolders.h"
#include "platform/testing/TestUiBridge.h"
#include "store/Alloc.h"
#include "store/FileType.h"
#include "store/Internal.h"
#include "store/Messages.h"
#include "store/OpenFiles.h"
#include "store/Prim.h"
#include "store/Projekt.h"
#include "store/ProjektViews.h"
#include "store/Settings.h"
#include "store/SystemBase.h"
#include "store/VPointer.h"

class StoreFixture : public ::testing::Test {
protected:
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    std::filesystem::path dir;
    std::string folder; // dir with a trailing '/'
    // Memory types whose bytes must all be back when the test ends (a test may add its own).
    std::vector<int32_t> checkedMemTypes{MT_SampleMemory, MT_VPointer};
    int64_t before[MemTypeCount] = {};

    void SetUp() override
    {
        savedSettings = Settings;
        savedOpenHooks = gOpenFileHooks;
        // The views a test installed stay; whatever a test leaves installed goes.
        savedViews = SetProjektViews(nullptr);
        SetProjektViews(savedViews);
        savedProbe = CanImportMediaFile;
        ASSERT_EQ(InitPrim(), 1);
        started = true;
        for (int32_t t = 0; t < MemTypeCount; ++t)
            before[t] = GetMemTypeBytes(t);
        dir = MakeTestFolder("zub_store_");
        ASSERT_FALSE(dir.empty());
        folder = dir.string() + "/";
        for (char* setting : {Settings.ImportDirectory, Settings.HDDirectory, Settings.RamDirectory})
            std::snprintf(setting, SettingsPathMax, "%s", folder.c_str());
        ContinueFlag = 1;
        AbortCheckOn = 0;
        // The store's own messages about files it cannot read or write.
        RegisterString(61232, "Das ist keine gültige WAV-Datei!");
        RegisterString(61392, "Fehler beim Lesen des  Format-Chunk!");
        RegisterString(61391, "WAV-Datei hat keinen Data-Chunk !");
        RegisterString(61316, "Die Datei enthält keine Sample Daten!");
        RegisterString(61270, "Falsches Datei-Format!");
        RegisterString(1564, "WAV-Dateien können nicht unter dem gleichen Namen als HD-Wave-Projekt importiert werden!");
        RegisterString(321, "Diese Version kann keine 32-Bit-Float-Daten laden.");
        RegisterString(61225, "DOS-Fehler: Lese-Fehler in Datei\n%s\nSoll: %ld Ist: %ld\n");
        RegisterString(61224, "DOS-Fehler: Schreib-Fehler  in Datei \n%s\nSoll: %ld Ist: %ld\n");
    }

    void TearDown() override
    {
        if (started && SysBase) {
            while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_PLProjekts))
                DeleteProjekt(p);
            while (ProjektInfo* p = ListFirst<ProjektInfo>(&SysBase->sb_Projekts))
                DeleteProjekt(p);
            for (int32_t t : checkedMemTypes)
                EXPECT_EQ(GetMemTypeBytes(t), before[t]) << "memory type " << t;
            ExitPrim();
        }
        Settings = savedSettings;
        gOpenFileHooks = savedOpenHooks;
        SetProjektViews(savedViews);
        CanImportMediaFile = savedProbe;
        ContinueFlag = 1;
        AbortCheckOn = 0;
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }

    // Writes a file into the test's folder; its path.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path p = dir / name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    // The same from a byte builder (store/testing/WavTestFiles.h).
    template <class Builder>
    auto Put(const std::string& name, const Builder& bytes) -> decltype(bytes.b, std::string())
    {
        return Put(name, bytes.b);
    }
    // The type of a file as GetFileType sees it (its message shown), -1 when it cannot be
    // opened.
    int32_t TypeOf(const std::string& path) { return InfoOf(path).ft_Type; }
    // What the detection finds in a file, its message shown; type -1 when it cannot be opened.
    FileTypeInfo InfoOf(const std::string& path)
    {
        FileTypeInfo info;
        info.ft_Type = -1;
        MMFile* f = MMOpen(path.c_str(), MM_READ);
        if (!f)
            return info;
        info = DetectFileType(f, path.c_str());
        ReportFileType(info);
        MMClose(f);
        return info;
    }

private:
    bool started = false;
    SettingsBlock savedSettings;
    OpenFileHooks savedOpenHooks;
    IProjektViews* savedViews = nullptr;
    int (*savedProbe)(const char*) = nullptr;
};
