#pragma once
// A VIP of one stereo track of noise with the engine's virtual devices, for the tests that
// write a VIP to the image recorder on the fly and compare the image with its render.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cd/CDMarkers.h"
#include "cd/burn/CdWrite.h"
#include "cd/toc/TocWriters.h"
#include "cd/tests/CdWriteSupport.h"
#include "engine/EngineParticipant.h"
#include "engine/mix/MixRecords.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayClock.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayCycle.h"
#include "engine/play/PlayLayouts.h"
#include "engine/mix/Render.h"
#include "engine/play/Units.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "store/Dither.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/ProjektParticipants.h"
#include "store/SampleFile.h"
#include "store/SystemBase.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"
#include "engine/testing/PlaybackTesting.h"



inline constexpr int32_t kRate = 44100;
inline constexpr int32_t kLength = 20 * kRate;

class CdVipFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        StoreFixture::SetUp();
        RegisterProjektParticipant(&EngineProjektParticipant());
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.StudioBuffer = 4096;
        Settings.PlayDevice = 0;
        Settings.DitherFlags = DITHER_NONE;
        Settings.StartPauseSamples = 88200;
        Settings.Flags |= 0x40000000u;  // Unicode TOC
        LoadProgramStrings();
        RecordingLog().LogPath = folder + "cd.log";
        RecordingLog().LogName = "cd.log";
        ImageRecorderConfig c;
        c.folder = dir.string();
        c.baseName = "vip";
        AddImageRecorder(c);
        RefreshDeviceList();
        SetCdWriteUi(&script);
    }
    void TearDown() override
    {
        SetCdWriteUi(nullptr);
        RemoveImageRecorders();
        RefreshDeviceList();
        ShutDownCdEngine();
        ::CdOnTheFly = 0;
        SetPlayActive(0);
        CloseAllAOU();
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        // The projects go while the engine still hears of it, so their mix records go with them.
        StoreFixture::TearDown();
        UnregisterProjektParticipant(&EngineProjektParticipant());
        DriverShutdown();
        ResetVirtualDevices();
    }

    // A stereo WAV of noise in the test folder, `frames` frames long, opened in place.
    ProjektInfo* NoiseWav(const std::string& name, uint32_t seed, int32_t frames = kLength)
    {
        wavtest::Bytes data;
        uint32_t x = seed;
        for (int32_t i = 0; i < frames * 2; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            data.Le16(static_cast<uint16_t>(static_cast<int32_t>(x % 40001u) - 20000));
        }
        return OpenWaveProjekt(Put(name, wavtest::PcmWav(2, kRate, 16, data)).c_str(), 0, 32, 1, nullptr);
    }

    // A VIP of `count` audible stereo tracks at neutral volume and pan, kLength long, without
    // objects, mixed without the master's processors.
    ProjektInfo* EmptyVip(int32_t count, int32_t templateNumber)
    {
        NewProjektInfo r{};
        r.np_Length = kLength;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = count;
        r.np_Name = "Disc.VIP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_VIP;
        r.np_SampleRate = kRate;
        r.np_Template = templateNumber;
        r.np_FirstFlaggedTrack = 1000;
        ProjektInfo* vip = CreateProjekt(&r);
        if (!vip)
            return nullptr;
        vip->pi_Length = kLength;
        LoadProjectMixer(vip);
        CurrentMixMaster->mm_Flags &= ~(MM_LIMITER | MM_MULTIBAND | MM_ENHANCER | MM_DEHISSER);
        for (SampleInfo* t : ListItems<SampleInfo>(vip->pi_Samples)) {
            t->si_Volume = 32767;
            t->si_Pan = 0;
            if (MixTrack* mt = GetMixTrackPtr(t))
                mt->mt_Flags |= MT_AUDIBLE;
        }
        return vip;
    }

    // One track playing the whole of a noise file at a changed volume.
    ProjektInfo* BuildVip()
    {
        ProjektInfo* source = NoiseWav("noise.wav", 2463534242u);
        ProjektInfo* vip = source ? EmptyVip(1, 9) : nullptr;
        if (!vip)
            return nullptr;
        SampleInfo* track = GetProjektSample(vip, 0);
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        e->pl_Sample = LockSample(GetProjektSample(source, 0));
        e->pl_Projekt = source;
        e->pl_SrcStart = 0;
        e->pl_SrcEnd = kLength;
        e->pl_Start = 0;
        e->pl_End = kLength;
        e->pl_Volume = 40000;
        AddTail(&track->si_Objects, ToNode(e));
        ++track->si_ObjectCount;
        return vip;
    }

    std::vector<uint8_t> Render(ProjektInfo* vip)
    {
        const std::string path = folder + "render.wav";
        EXPECT_EQ(WriteProjectAsWave(vip, path.c_str(), kLength), 1);
        std::vector<uint8_t> bytes = ReadBytes(path);
        if (bytes.size() >= 44)
            bytes.erase(bytes.begin(), bytes.begin() + 44);
        return bytes;
    }

    ScriptedCdUi script;
};

