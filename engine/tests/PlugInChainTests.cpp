// Plug-in chains over the installed LV2 sets (swh and mda): the installed list, the plug-in row
// with solo and mute, processing checked against lilv's own lv2apply, the real-time path, and
// the chain records and snapshots.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/play/OutputUnits.h"
#include "engine/plugins/PlugInChain.h"
#include "platform/Lv2Host.h"
#include "platform/testing/NoPlainLog.h"
#include "platform/testing/TestUiBridge.h"
#include "store/AppProfile.h"
#include "store/Settings.h"
#include "store/testing/WavTestFiles.h"

namespace {

using wavtest::ReadFloatWav;
using wavtest::WriteFloatWav;

// Drives the plug-in chain through its public calls with three installed LV2 plug-ins, two mono
// and one stereo. The tests find a plug-in's number by URI, append it to a chain, set control
// values directly in the running instance, then process samples or save, load and copy the chain
// and compare the results. The plug-in host is started once for the suite and shared, so a test
// that stops it, hides a plug-in or changes a global such as OutputResolution has to put things
// back. A chain must be created before plug-ins are inserted, and its mode is set before it is
// run.
const char* const kAmp = "http://plugin.org.uk/swh-plugins/amp";
const char* const kLowPass = "http://plugin.org.uk/swh-plugins/buttlow_iir";
const char* const kOverdrive = "http://drobilla.net/plugins/mda/Overdrive";

// The installed number of a plug-in, 0 when it is not listed.
int32_t NumberOf(const char* uri)
{
    // Entry 0 of the list is no plug-in, so the search starts at 1 and the result 0 is free to
    // mean "not found". The highest valid number is GetPlugInCount() - 1.
    for (int32_t n = 1; n < GetPlugInCount(); ++n)
        if (GetPlugInUri(n) == uri)
            return n;
    return 0;
}

// Gives a pointer to the live value inside the running instance, so writing through it changes
// what the chain processes next. The result is null when the position holds no plug-in, the
// instance does not exist or no control has that symbol.
float* Control(DxChain* chain, int32_t position, const char* symbol, int instance = 0)
{
    DxChainFilter* f = ChainPlugIn(chain, position);
    if (!f || !f->cf_Instance[instance])
        return nullptr;
    // The descriptor list and the value array run in parallel: the control described at index k
    // has its value at index k.
    const auto& controls = Lv2InstanceDesc(f->cf_Instance[instance]).Controls;
    for (size_t k = 0; k < controls.size(); ++k)
        if (controls[k].Symbol == symbol)
            return Lv2ControlValues(f->cf_Instance[instance]) + k;
    return nullptr;
}

// Builds interleaved samples from a slow and a fast sine. The amplitudes 0.6 and 0.3 add up to at
// most 0.9, so the input stays below full scale, and the channel index changes both sines, so
// swapped channels would show in a comparison.
std::vector<float> TestSignal(int32_t frames, int channels)
{
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int32_t j = 0; j < frames; ++j)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(j) * channels + c] =
                0.6f * std::sin(0.013f * j * (c + 1)) + 0.3f * std::sin(0.31f * j + c);
    return v;
}

class PlugInChainTest : public ::testing::Test {
protected:
    // Declared before the scope object that refers to it, so it is constructed first and destroyed
    // last.
    TestUiBridge ui;
    ScopedUiBridge use{ui};
    DxChain* chain = nullptr;

    static void SetUpTestSuite() { StartPlugInHost(); }
    static void TearDownTestSuite() { StopPlugInHost(); }

    void SetUp() override
    {
        // Asking for the numbers here already makes the host scan the installed plug-ins, which
        // matters to a test that wants to see an unscanned list.
        if (NumberOf(kAmp) == 0 || NumberOf(kLowPass) == 0 || NumberOf(kOverdrive) == 0)
            GTEST_SKIP() << "the swh and mda LV2 sets are not installed";
    }
    // Also runs when SetUp skipped the test, and then chain is still null. A test may destroy its
    // chain itself, since the destroy call sets the pointer back to null.
    void TearDown() override { DestroyEffectChain(&chain, 0); }

    // Appends at the end. The position names the plug-in to insert behind, so an empty chain gives
    // -1, and the plug-in is passed as its list number minus one. A failed ASSERT here leaves this
    // helper but not the calling test.
    void Insert(const char* uri)
    {
        ASSERT_EQ(InsertPlugIn(chain, ChainPlugInCount(chain) - 1, NumberOf(uri) - 1), 0) << uri;
    }
    std::vector<int32_t> PlayStates() const
    {
        std::vector<int32_t> s;
        for (int32_t k = 0; k < ChainPlugInCount(chain); ++k)
            s.push_back(ChainPlugIn(chain, k)->cf_PlayState);
        return s;
    }
};

TEST_F(PlugInChainTest, InstalledListNumbersFromOneAndFindsByDerivedId)
{
    const int32_t n = NumberOf(kAmp);
    uint8_t id[16];
    ASSERT_EQ(GetPlugInClsid(n, id), 1);
    uint8_t derived[16];
    Lv2DeriveId(kAmp, derived);
    EXPECT_EQ(std::memcmp(id, derived, 16), 0);
    // The search by id answers one higher than the list number, so the amplifier with number n is
    // found as n + 1. The all-zero id maps to entry 0 in the same way and gives 1.
    EXPECT_EQ(FindPlugInByClsid(id), n + 1);
    const uint8_t null[16] = {};
    EXPECT_EQ(FindPlugInByClsid(null), 1);
    char name[128] = "unchanged";
    // The count itself is the first number out of range: the call returns 0 and leaves the
    // caller's buffer as it was.
    EXPECT_EQ(GetPlugInName(GetPlugInCount(), name, sizeof name), 0);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(GetPlugInName(n, name, sizeof name), 1);
    EXPECT_STREQ(name, "Simple amplifier");
}

TEST_F(PlugInChainTest, AHiddenNameLeavesTheListAtTheNextBuild)
{
    // The key is the plug-in's display name, and the value 1 hides it. The list changes when it is
    // rebuilt, not when the setting is written.
    ASSERT_EQ(WriteIniInt("DirectX", "Simple amplifier", 1), 1);
    RebuildPlugInList();
    EXPECT_EQ(NumberOf(kAmp), 0);
    // The ini file and the list are shared with the other tests, so the plug-in is made visible
    // again. The check before this is an EXPECT, so this restoring runs even if that check fails.
    WriteIniInt("DirectX", "Simple amplifier", 0);
    RebuildPlugInList();
    EXPECT_NE(NumberOf(kAmp), 0);
}

TEST_F(PlugInChainTest, SoloAndMuteFollowTheRowRules)
{
    chain = CreateEffectChain(&chain, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
    Insert(kAmp);
    Insert(kLowPass);
    Insert(kAmp);
    // Solo on the middle plug-in mutes both neighbours. A second solo call on the same plug-in,
    // further down, lifts the solo and sets all four back to playing, including the one that was
    // inserted muted.
    SoloPlugIn(chain, 1);
    EXPECT_EQ(PlayStates(), (std::vector<int32_t>{DX_MUTED, DX_SOLO, DX_MUTED}));
    MutePlugIn(chain, 0);  // not the solo one: nothing
    EXPECT_EQ(PlayStates(), (std::vector<int32_t>{DX_MUTED, DX_SOLO, DX_MUTED}));
    Insert(kLowPass);  // inserted while one is solo: muted
    EXPECT_EQ(PlayStates().back(), DX_MUTED);
    SoloPlugIn(chain, 1);
    EXPECT_EQ(PlayStates(), (std::vector<int32_t>(4, DX_PLAYING)));
    // With no solo active, mute is a toggle: the first call takes the plug-in out of the connected
    // path and the second puts it back.
    MutePlugIn(chain, 2);
    EXPECT_FALSE(ChainPlugIn(chain, 2)->cf_Connected);
    MutePlugIn(chain, 2);
    EXPECT_TRUE(ChainPlugIn(chain, 2)->cf_Connected);
    // The chain holds four plug-ins, so index 7 is out of range. The call returns -1 and tells the
    // user.
    EXPECT_EQ(RemovePlugIn(chain, 7, 1), -1);
    EXPECT_TRUE(ui.Shown("Invalid Index!"));
}

TEST_F(PlugInChainTest, AStereoPlugInOnAMonoChainIsRemovedAsATypeConflict)
{
    // An offline chain made without a project comes out mono here, which the following assertion
    // pins down, as the conflict depends on it.
    chain = CreateEffectChain(&chain, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
    ASSERT_EQ(chain->dc_Format.wf_Channels, 1);
    Insert(kAmp);
    // Position 0 means behind the amplifier. The stereo plug-in cannot be joined to a mono chain,
    // so the insert returns non-zero and the chain is left with the amplifier alone.
    EXPECT_NE(InsertPlugIn(chain, 0, NumberOf(kOverdrive) - 1), 0);
    EXPECT_TRUE(ui.Shown("Type conflict! The causing Plug-In will be removed!"));
    EXPECT_EQ(ChainPlugInCount(chain), 1);
}

// The chain's output equals lilv's own reference host applying the same plug-ins with the same
// control values one after the other.
TEST_F(PlugInChainTest, OfflineChainMatchesLv2apply)
{
    if (std::system("command -v lv2apply >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lv2apply (lilv-utils) is not installed";
    const std::string dir = ::testing::TempDir();
    // One chain to compare: the channel count, then the plug-ins in processing order, each with
    // the control symbols and values to set.
    struct Case {
        int channels;
        std::vector<std::pair<const char*, std::vector<std::pair<const char*, float>>>> plugIns;
    };
    const Case cases[] = {
        {1, {{kAmp, {{"gain", -6.0f}}}, {kLowPass, {{"cutoff", 2205.0f}, {"resonance", 1.2f}}}}},
        {2, {{kOverdrive, {{"drive", 0.7f}, {"muffle", 0.3f}, {"output", 0.4f}}}}},
    };
    for (const Case& c : cases) {
        const int32_t frames = 20000;  // more than one work block
        const std::vector<float> input = TestSignal(frames, c.channels);
        std::string in = dir + "/dx_in.wav";
        WriteFloatWav(in, input, c.channels);
        // The reference chain is built from files: the output of plug-in k becomes the input of
        // plug-in k + 1, so after the loop the variable in names the final result.
        for (size_t k = 0; k < c.plugIns.size(); ++k) {
            std::string cmd = "lv2apply -i " + in + " -o " + dir + "/dx_out" + std::to_string(k) + ".wav";
            for (const auto& [sym, v] : c.plugIns[k].second)
                cmd += " -c " + std::string(sym) + " " + std::to_string(v);
            cmd += std::string(" ") + c.plugIns[k].first + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            in = dir + "/dx_out" + std::to_string(k) + ".wav";
        }
        const std::vector<float> expected = ReadFloatWav(in);
        ASSERT_EQ(expected.size(), input.size());

        // The owner and mode decide the channel count: the offline owner gives the mono chain, the
        // real-time master the stereo one.
        chain = CreateEffectChain(&chain, nullptr, c.channels == 1 ? DX_OFFLINE : DX_REALTIME,
                                  c.channels == 1 ? DX_OWNER_OFFLINE : DX_OWNER_MASTER);
        ASSERT_EQ(chain->dc_Format.wf_Channels, c.channels);
        for (size_t k = 0; k < c.plugIns.size(); ++k) {
            Insert(c.plugIns[k].first);
            // Each value takes the same way through six-decimal text as on the lv2apply command
            // line, so both hosts work with the identical float and rounding of the settings
            // cannot add to the difference.
            for (const auto& [sym, v] : c.plugIns[k].second) {
                float* p = Control(chain, static_cast<int32_t>(k), sym);
                ASSERT_NE(p, nullptr) << sym;
                *p = std::stof(std::to_string(v));
            }
        }
        // The stereo case was created as a real-time chain, so the mode is switched before the
        // start. Both cases then run through the offline path.
        chain->dc_Mode = DX_OFFLINE;
        ASSERT_EQ(RunEffectChain(chain), 0);
        std::vector<float> output = input;
        ProcessChainFloats(chain, output.data(), frames);
        // Keeps the largest deviation over all samples of all channels, so a single wrong sample
        // is enough to fail the case.
        double worst = 0;
        for (size_t j = 0; j < output.size(); ++j)
            worst = std::max(worst, std::fabs(double{output[j]} - expected[j]));
        EXPECT_LE(worst, 1e-6) << c.plugIns[0].first;
        // The next case creates its chain in the same variable, so this one has to be released
        // first.
        DestroyEffectChain(&chain, 0);
    }
}

TEST_F(PlugInChainTest, MonoPlugInRunsAsTwoInstancesOnAStereoChain)
{
    // Each channel of the stereo chain gets its own instance with its own gain. Halving the left
    // and quartering the right turns the frame 0.8, 0.8 into 0.4, 0.2 and the frame -0.4, -0.4
    // into -0.2, -0.1.
    chain = CreateEffectChain(&chain, nullptr, DX_REALTIME, DX_OWNER_MASTER);
    Insert(kAmp);
    ASSERT_EQ(ChainPlugIn(chain, 0)->cf_Instances, 2);
    *Control(chain, 0, "gain", 0) = 20 * std::log10(0.5f);
    *Control(chain, 0, "gain", 1) = 20 * std::log10(0.25f);
    chain->dc_Mode = DX_OFFLINE;
    RunEffectChain(chain);
    std::vector<float> frames = {0.8f, 0.8f, -0.4f, -0.4f};
    ProcessChainFloats(chain, frames.data(), 2);
    EXPECT_NEAR(frames[0], 0.4f, 1e-5);
    EXPECT_NEAR(frames[1], 0.2f, 1e-5);
    EXPECT_NEAR(frames[2], -0.2f, 1e-5);
    EXPECT_NEAR(frames[3], -0.1f, 1e-5);
}

TEST_F(PlugInChainTest, RealTimeFirstBufferPassesThenBuffersAreProcessedAndClipped)
{
    // The resolution is a global that the chain reads for its sample format. The value 1 gives
    // format tag 1 with 16-bit samples, and the old value is put back at the end.
    const int32_t savedResolution = OutputResolution;
    OutputResolution = 1;  // 16-bit mix
    chain = CreateEffectChain(&chain, nullptr, DX_REALTIME, DX_OWNER_MASTER);
    ASSERT_EQ(chain->dc_Format.wf_Tag, 1);
    Insert(kAmp);
    for (int k = 0; k < 2; ++k)
        *Control(chain, 0, "gain", k) = 20 * std::log10(4.0f);
    std::vector<int16_t> buf = {1000, -1000, 20000, -20000};
    // The length is in bytes: 8 bytes are two stereo frames of 16-bit samples. The first call
    // starts the chain and hands the buffer back unchanged.
    ProcessChainBuffer(buf.data(), 8, chain);
    EXPECT_EQ(buf, (std::vector<int16_t>{1000, -1000, 20000, -20000}));
    EXPECT_EQ(chain->dc_Running, 1);
    // The second call applies the gain of 4: 1000 becomes 4000, while 20000 would become 80000 and
    // is held at 32767, and -20000 at -32768, instead of wrapping round.
    ProcessChainBuffer(buf.data(), 8, chain);
    EXPECT_NEAR(buf[0], 4000, 1);
    EXPECT_NEAR(buf[1], -4000, 1);
    EXPECT_EQ(buf[2], 32767);
    EXPECT_EQ(buf[3], -32768);
    OutputResolution = savedResolution;
}

TEST_F(PlugInChainTest, ChainRecordRoundTripKeepsOrderAndValuesAndHasThePartsSize)
{
    chain = CreateEffectChain(&chain, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
    Insert(kAmp);
    Insert(kLowPass);
    *Control(chain, 0, "gain", 0) = -12.5f;
    *Control(chain, 1, "cutoff", 0) = 11025.0f;
    const std::vector<uint8_t> record = SaveEffectChain(chain);
    // A record is one head plus state per plug-in, closed by an end entry of 128 bytes whose text
    // is checked below.
    size_t expected = 128;
    for (int32_t k = 0; k < ChainPlugInCount(chain); ++k)
        expected += kChainEntryHead + ChainPlugIn(chain, k)->cf_StateSize;
    EXPECT_EQ(record.size(), expected);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + record.size() - 128), "END_OF_FILTERGRAF");

    DxChain* back = nullptr;
    int32_t skipped = 0;
    ASSERT_EQ(LoadEffectChain(record.data(), record.size(), nullptr, &back, DX_OFFLINE, DX_OWNER_OFFLINE, &skipped), 1);
    EXPECT_EQ(skipped, 0);
    ASSERT_EQ(ChainPlugInCount(back), 2);
    EXPECT_STREQ(ChainPlugIn(back, 0)->cf_Name, "Simple amplifier");
    EXPECT_FLOAT_EQ(*Control(back, 0, "gain"), -12.5f);
    EXPECT_FLOAT_EQ(*Control(back, 1, "cutoff"), 11025.0f);
    // Saving the loaded chain has to give the same bytes again, which also covers the parts of the
    // record that the checks above do not look at.
    EXPECT_EQ(SaveEffectChain(back), record);
    DestroyEffectChain(&back, 0);

    // An empty chain is the end entry alone.
    DxChain* empty = CreateEffectChain(&empty, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
    EXPECT_EQ(SaveEffectChain(empty).size(), 128u);
    DestroyEffectChain(&empty, 0);
}

TEST_F(PlugInChainTest, LoadSkipsUnknownPlugInsAndRefusesAStateLargerThanTheRecord)
{
    chain = CreateEffectChain(&chain, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
    Insert(kAmp);
    Insert(kLowPass);
    std::vector<uint8_t> record = SaveEffectChain(chain);
    // The id follows a field of 128 bytes at the start of an entry. Inverting one byte of it is
    // enough to make the lookup fail, and the load still counts as a success with one plug-in
    // skipped.
    record[128] ^= 0xFF;  // the first entry's id names no installed plug-in
    DxChain* back = nullptr;
    int32_t skipped = 0;
    EXPECT_EQ(LoadEffectChain(record.data(), record.size(), nullptr, &back, DX_OFFLINE, DX_OWNER_OFFLINE, &skipped), 1);
    EXPECT_EQ(skipped, 1);
    ASSERT_EQ(ChainPlugInCount(back), 1);
    EXPECT_STREQ(ChainPlugIn(back, 0)->cf_Name, ChainPlugIn(chain, 1)->cf_Name);
    DestroyEffectChain(&back, 0);

    std::vector<uint8_t> huge = SaveEffectChain(chain);
    // The state size is the 8-byte number at offset 144. The value 2^60 is far beyond the record,
    // yet small enough that adding it to an offset does not wrap round in 64 bits.
    const uint64_t s = uint64_t{1} << 60;
    std::memcpy(huge.data() + 144, &s, 8);
    EXPECT_EQ(LoadEffectChain(huge.data(), huge.size(), nullptr, &back, DX_OFFLINE, DX_OWNER_OFFLINE, nullptr), 0);
    EXPECT_EQ(ChainPlugInCount(back), 0);
    DestroyEffectChain(&back, 0);

    // Cut inside the second entry: the first plug-in stays, the result says the record ended early.
    const std::vector<uint8_t> whole = SaveEffectChain(chain);
    // The cut lies 60 bytes into the second entry, before its id, so that entry cannot be read at
    // all.
    const size_t cut = kChainEntryHead + ChainPlugIn(chain, 0)->cf_StateSize + 60;
    EXPECT_EQ(LoadEffectChain(whole.data(), cut, nullptr, &back, DX_OFFLINE, DX_OWNER_OFFLINE, nullptr), 0);
    EXPECT_EQ(ChainPlugInCount(back), 1);
    DestroyEffectChain(&back, 0);
}

TEST_F(PlugInChainTest, CopyIntoAnotherSlotKeepsMuteAndValues)
{
    chain = CreateEffectChain(&chain, nullptr, DX_REALTIME, DX_OWNER_MASTER);
    Insert(kAmp);
    Insert(kLowPass);
    *Control(chain, 1, "cutoff", 0) = 13230.0f;
    MutePlugIn(chain, 0);
    DxChain* target = nullptr;
    // The target pointer starts as null, so the copy has to create the chain itself. Mute is
    // checked along with the control values because it belongs to the row, not to the plug-in's
    // own state.
    ASSERT_EQ(CopyEffectChain(nullptr, chain, &target), 1);
    ASSERT_EQ(ChainPlugInCount(target), 2);
    EXPECT_EQ(ChainPlugIn(target, 0)->cf_PlayState, DX_MUTED);
    EXPECT_FLOAT_EQ(*Control(target, 1, "cutoff"), 13230.0f);
    DestroyEffectChain(&target, 0);
    EXPECT_EQ(target, nullptr);
}

// A mono plug-in on a stereo chain runs as two instances whose settings may differ: the chain
// record and the snapshot keep both, and a record written with one state (older files) gives
// that state to both channels.
TEST_F(PlugInChainTest, BothInstancesOfAMonoPlugInKeepTheirStateThroughRecordsAndCopies)
{
    chain = CreateEffectChain(&chain, nullptr, DX_REALTIME, DX_OWNER_MASTER);
    Insert(kAmp);
    ASSERT_EQ(ChainPlugIn(chain, 0)->cf_Instances, 2);
    *Control(chain, 0, "gain", 0) = -6.0f;
    *Control(chain, 0, "gain", 1) = -18.0f;

    const std::vector<uint8_t> record = SaveEffectChain(chain);
    // Both instances share one entry: a single head, with cf_StateSize covering the state of both.
    EXPECT_EQ(record.size(), 128 + kChainEntryHead + ChainPlugIn(chain, 0)->cf_StateSize);
    DxChain* back = nullptr;
    ASSERT_EQ(LoadEffectChain(record.data(), record.size(), nullptr, &back, DX_REALTIME, DX_OWNER_MASTER, nullptr), 1);
    ASSERT_EQ(ChainPlugInCount(back), 1);
    EXPECT_FLOAT_EQ(*Control(back, 0, "gain", 0), -6.0f);
    EXPECT_FLOAT_EQ(*Control(back, 0, "gain", 1), -18.0f);
    EXPECT_EQ(SaveEffectChain(back), record);
    DestroyEffectChain(&back, 0);

    DxChain* copy = nullptr;
    ASSERT_EQ(CopyEffectChain(nullptr, chain, &copy), 1);
    ASSERT_EQ(ChainPlugInCount(copy), 1);
    EXPECT_FLOAT_EQ(*Control(copy, 0, "gain", 0), -6.0f);
    EXPECT_FLOAT_EQ(*Control(copy, 0, "gain", 1), -18.0f);
    DestroyEffectChain(&copy, 0);

    // One state image, padded with zeros as a plug-in that saves less than it once did leaves it.
    std::vector<uint8_t> one = Lv2SaveState(ChainPlugIn(chain, 0)->cf_Instance[1]);
    one.resize(one.size() + 16, 0);
    // The older record is put together by hand: the first 144 bytes of the entry, the 8-byte state
    // size, the single state, then the 128-byte end entry. The size includes the 16 bytes of
    // padding, as the loader steps over the state by this number.
    std::vector<uint8_t> old(record.begin(), record.begin() + 144);
    const uint64_t s = one.size();
    old.insert(old.end(), reinterpret_cast<const uint8_t*>(&s), reinterpret_cast<const uint8_t*>(&s) + 8);
    old.insert(old.end(), one.begin(), one.end());
    old.insert(old.end(), record.end() - 128, record.end());
    ASSERT_EQ(LoadEffectChain(old.data(), old.size(), nullptr, &back, DX_REALTIME, DX_OWNER_MASTER, nullptr), 1);
    ASSERT_EQ(ChainPlugInCount(back), 1);
    EXPECT_FLOAT_EQ(*Control(back, 0, "gain", 0), -18.0f);
    EXPECT_FLOAT_EQ(*Control(back, 0, "gain", 1), -18.0f);
    DestroyEffectChain(&back, 0);
}

// Start-up reads no bundle: the installed plug-ins are scanned when one is first asked for,
// and a chain loaded from a project finds its plug-ins all the same.
TEST_F(PlugInChainTest, TheInstalledPlugInsAreScannedWhenFirstAskedFor)
{
    // The fixture's SetUp has already caused a scan by looking up plug-in numbers, so the host is
    // restarted to get back to the unscanned state.
    StopPlugInHost();
    StartPlugInHost();
    EXPECT_FALSE(PlugInListScanned());
    EXPECT_FALSE(Lv2WorldOpen());
    EXPECT_GT(GetPlugInCount(), 1);
    EXPECT_TRUE(PlugInListScanned());

    StopPlugInHost();
    StartPlugInHost();
    chain = CreateEffectChain(&chain, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
    // No list call is made by the test itself this time. The lookup and the insert have to bring
    // the scan about on their own.
    Insert(kAmp);
    EXPECT_TRUE(PlugInListScanned());
}

TEST_F(PlugInChainTest, LoggingTakesOnlyTheValueOneAndWritesItsLines)
{
    // A stored 2 is not taken as "on": after the restart logging is 0. The ini read after the stop
    // uses -1 as its default, so the 0 found there is a value the host has written, replacing the
    // 2.
    ASSERT_EQ(WriteIniInt("DirectX", "Logging", 2), 1);
    StopPlugInHost();
    StartPlugInHost();
    EXPECT_EQ(DxHost.Logging, 0);
    StopPlugInHost();
    EXPECT_EQ(GetIniInt("DirectX", "Logging", -1), 0);
    StartPlugInHost();

    SetLogging(1);
    chain = CreateEffectChain(&chain, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
    Insert(kAmp);
    // Logging is switched off before the file is read, so the test reads a log that no further
    // chain call adds to.
    SetLogging(0);
    std::ifstream in(DxHost.LogPath);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Filtergraph instanciation...successful, additional info: 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("filter instanciation...successful"), std::string::npos);
    EXPECT_NE(log.find("add filter to graf...successful\n"), std::string::npos);
}

// The log is a plain file of its own name. A FIFO in its place is not waited on or written into,
// a link is not followed (the file it names stays as it was, a link to nothing makes no file):
// switching the log on says it could not be opened, and the chain's lines go nowhere.
TEST_F(PlugInChainTest, ALogThatIsNoPlainFileIsLeftAlone)
{
    const std::string saved = DxHost.LogPath;
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("zub_dxlog_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path log = dir / "dx.log";
    const std::filesystem::path other = dir / "notes.txt";
    std::snprintf(DxHost.LogPath, sizeof DxHost.LogPath, "%s", log.c_str());
    ForEachLogThatIsNoPlainFile(log, other, [&] {
        // The body runs once for each kind of false log file. Clearing the messages first makes
        // sure the warning belongs to this round and not to the one before.
        ui.ClearEvents();
        SetLogging(1);
        EXPECT_TRUE(ui.Shown("PlugIn Logfile could not be opened!")) << ::testing::PrintToString(ui.Texts());
        chain = CreateEffectChain(&chain, nullptr, DX_OFFLINE, DX_OWNER_OFFLINE);
        Insert(kAmp);
        DestroyEffectChain(&chain, 0);
        SetLogging(0);
    });
    // The host's data outlives this test, so its log path must not go on pointing into the folder
    // that is removed next.
    std::snprintf(DxHost.LogPath, sizeof DxHost.LogPath, "%s", saved.c_str());
    std::filesystem::remove_all(dir);
}

// A change of the mix's precision rebuilds a real-time chain at its next start in the new
// sample form, and the plug-ins keep their settings.
TEST_F(PlugInChainTest, APrecisionChangeRebuildsTheChainWithItsSettings)
{
    const int32_t saved = OutputResolution;
    // The resolution 2 gives a chain with format tag 3, and 1 gives tag 1. Changing the global
    // alone does not touch the chain; the ProcessChainBuffer call below starts it and so triggers
    // the rebuild.
    OutputResolution = 2;
    chain = CreateEffectChain(&chain, nullptr, DX_REALTIME, DX_OWNER_MASTER);
    Insert(kAmp);
    Insert(kLowPass);
    *Control(chain, 0, "gain", 0) = -3.0f;
    *Control(chain, 1, "cutoff", 0) = 8820.0f;
    MutePlugIn(chain, 1);
    ASSERT_EQ(chain->dc_Format.wf_Tag, 3);
    OutputResolution = 1;
    std::vector<int16_t> buf(16, 1000);
    ProcessChainBuffer(buf.data(), static_cast<int32_t>(buf.size() * 2), chain);
    EXPECT_EQ(chain->dc_Format.wf_Tag, 1);
    // A studio buffer setting below 1 counts as 1, so a setting of 0 would give 8 * 1 + 4 = 12
    // bytes.
    EXPECT_EQ(chain->dc_BufferBytes, 8 * std::max(Settings.StudioBuffer, 1) + 4);
    ASSERT_EQ(ChainPlugInCount(chain), 2);
    // The controls are looked up afresh after the rebuild, because a pointer taken earlier may
    // belong to an instance that has been replaced.
    EXPECT_FLOAT_EQ(*Control(chain, 0, "gain"), -3.0f);
    EXPECT_FLOAT_EQ(*Control(chain, 1, "cutoff"), 8820.0f);
    EXPECT_EQ(ChainPlugIn(chain, 1)->cf_PlayState, DX_MUTED);
    OutputResolution = saved;
}

} // namespace
