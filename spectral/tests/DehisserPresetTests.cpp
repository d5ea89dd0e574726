// The dehisser's "*.deh" presets: every value written comes back, keys missing from a file keep
// the current values, and a file that is damaged, cut short, of another kind or holds values
// the dialog cannot set is refused whole, leaving the preset read into untouched.
#include "spectral/noise/DehisserPreset.h"

#include "spectral/SpectralParams.h"
#include "store/testing/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes are compared as a whole, so a field added to the preset is covered without a change
// here, and padding bytes, if the struct had them, would count too.
bool Same(const DehisserPreset& a, const DehisserPreset& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class DehisserPresetTest : public StoreFixture {
protected:
    // The bytes go into the file as the string holds them, zero bytes and line ends included, so a
    // case can describe a binary file or one cut at an exact length. The callers hand the result
    // to the reader as the path.
    std::string Text(const std::string& name, const std::string& text)
    {
        return Put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The order is resolution, drawing mode, frequency axis, dB axis, overlap code, absorption and
    // mix.
    const DehisserPreset current{2048, 1, 1, 2, 3, 10, 15};
};

TEST_F(DehisserPresetTest, WrittenValuesComeBack)
{
    const DehisserPreset presets[] = {
        {1024, 2, 2, 1, 7, 100, 30},
        {4096, 1, 1, 2, 3, 0, 0},
        // A correction typed beyond the slider is kept as typed.
        {2048, 2, 1, 1, 7, 250, 45},
    };
    // The counter gives each preset a file of its own, so no read can pick up the values of an
    // earlier round.
    int i = 0;
    for (const DehisserPreset& p : presets) {
        const std::string path = folder + "p" + std::to_string(i++) + ".deh";
        ASSERT_EQ(WriteDehisserPreset(path.c_str(), p), 1);
        // Neither these zeros nor current equals one of the presets, so a read that wrote nothing
        // or only copied current fails the comparison.
        DehisserPreset back{};
        ASSERT_TRUE(ReadDehisserPreset(path.c_str(), current, &back)) << path;
        EXPECT_TRUE(Same(back, p)) << path;
    }
}

TEST_F(DehisserPresetTest, MissingKeysKeepTheCurrentValuesAndTheNoiseRemovalsOverlapBecomesNormal)
{
    // The lines end in CR LF here and in a bare LF in the damaged-files test; the reader has to
    // take both.
    const std::string path = Text("part.deh", "[Dehisser]\r\nMix=4\r\nFilter_Precision_Realtime=8\r\n");
    DehisserPreset read{};
    ASSERT_TRUE(ReadDehisserPreset(path.c_str(), current, &read));
    DehisserPreset expect = current;
    expect.dh_Mix = 4;
    // The file's code 8 is accepted and comes back as 3, whereas the codes 2 and 6 get a file
    // refused in the damaged-files test.
    expect.dh_FilterPrecisionRealtime = 3;
    EXPECT_TRUE(Same(read, expect));
}

TEST_F(DehisserPresetTest, DamagedFilesAreRefusedWhole)
{
    const std::string good = "[Dehisser]\nResolution=4096\nDrawmode=2\nFreq_lin_vs_log=2\ndB_lin_vs_log=1\n"
                             "Filter_Precision_Realtime=7\nAbsorption=40\nMix=20\n";
    struct Case {
        const char* what;
        // A std::string keeps its own length, which the case with zero bytes needs: a plain C
        // string would end at the first of them.
        std::string text;
    };
    // The two cuts are counted from the start of good. The section line takes 11 characters and
    // "Resolution=" another 11, so 23 characters end in "Resolution=4", a number the dialog does
    // not offer, and 20 end in "Resolutio", a key without its equals sign. Most other cases carry
    // a single wrong value under a valid section name, so that value alone must cause the refusal.
    const Case cases[] = {
        {"empty file", ""},
        {"cut inside the section name", "[Dehis"},
        {"another preset's section", "[Dynamics]\nType=2\nThreshold=-6.0\n"},
        {"bytes of another file", std::string("RIFF\x10\0\0\0WAVEfmt ", 16)},
        {"cut inside a number", good.substr(0, 23)},
        {"cut inside a key", good.substr(0, 20)},
        {"resolution the dialog has not", "[Dehisser]\nResolution=3000\nMix=20\n"},
        {"a word for a number", "[Dehisser]\nResolution=2048\nAbsorption=viel\n"},
        {"a number with rubbish after it", "[Dehisser]\nAbsorption=12abc\n"},
        {"a fraction", "[Dehisser]\nMix=2.5\n"},
        {"a drawing mode of 3", "[Dehisser]\nDrawmode=3\n"},
        {"a frequency axis of 0", "[Dehisser]\nFreq_lin_vs_log=0\n"},
        {"a short-overlap code", "[Dehisser]\nFilter_Precision_Realtime=2\n"},
        {"an unknown overlap code", "[Dehisser]\nFilter_Precision_Realtime=6\n"},
        {"a number beyond 32 bits", "[Dehisser]\nMix=99999999999\n"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = Text("bad" + std::to_string(i++) + ".deh", c.text);
        // Starting from current with only the mix changed, 77 against 15, shows up a reader that
        // copies current into the result before it finds the damage.
        DehisserPreset out = current;
        out.dh_Mix = 77;  // a marker: a refused read leaves it
        const DehisserPreset before = out;
        EXPECT_FALSE(ReadDehisserPreset(path.c_str(), current, &out)) << c.what;
        EXPECT_TRUE(Same(out, before)) << c.what;
    }
    DehisserPreset out = current;
    EXPECT_FALSE(ReadDehisserPreset((folder + "none.deh").c_str(), current, &out));
    // The whole file is fine.
    ASSERT_TRUE(ReadDehisserPreset(Text("good.deh", good).c_str(), current, &out));
    // All seven values differ from those in current, so a key that was skipped would show here.
    EXPECT_TRUE(Same(out, DehisserPreset{4096, 2, 2, 1, 7, 40, 20}));
}

TEST_F(DehisserPresetTest, ApplyPutsTheValuesIntoTheWorkingSettingsAndClearsTheBypass)
{
    // The working settings are global and shared with the other tests, so they are put back at the
    // end.
    const SpectralParams saved = WorkingSpectralParams;
    WorkingSpectralParams = {};
    SetDehisserDefaults(&WorkingSpectralParams);
    WorkingSpectralParams.s.FirstUse = 1;
    // The bypass is switched on first, as otherwise the check for 0 below would prove nothing.
    WorkingSpectralParams.p.BypDehiss = 1;
    ApplyDehisserPreset({1024, 2, 2, 1, 7, 33, 12});
    const SpectralParams& w = WorkingSpectralParams;
    EXPECT_EQ(w.p.Resolution, 1024);
    EXPECT_EQ(w.s.DisplayedResolution, 1024);
    EXPECT_EQ(w.s.ResolutionInUse, 1024);
    EXPECT_EQ(w.p.Drawmode, 2);
    EXPECT_EQ(w.p.Freq_lin_vs_log, 2);
    EXPECT_EQ(w.p.dB_lin_vs_log, 1);
    EXPECT_EQ(w.p.Filter_Precision_Realtime, 7);
    // The preset holds absorption and mix as whole numbers while the working settings hold them as
    // floats; absorption lands in Vol.
    EXPECT_EQ(w.p.Vol, 33.0f);
    EXPECT_EQ(w.p.Mix, 12.0f);
    EXPECT_EQ(w.p.BypDehiss, 0);
    EXPECT_TRUE(Same(CurrentDehisserPreset(), DehisserPreset{1024, 2, 2, 1, 7, 33, 12}));
    // The curves hang on the working settings, so they are freed before the saved copy overwrites
    // the pointers to them.
    FreeFilterCurves();
    FreeSpectralRtBuffers();
    WorkingSpectralParams = saved;
}

} // namespace
