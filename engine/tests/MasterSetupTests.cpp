// The master-effect sections of mixer set-up files: every key comes back as written, missing keys
// give their defaults, and the dehisser curve travels in its own file beside the set-up file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/master/MasterFilter.h"
#include "engine/master/MasterSection.h"
#include "engine/play/PlayControl.h"
#include "engine/master/MasterSetup.h"
#include "engine/mix/MixRecords.h"
#include "store/Projekt.h"
#include "store/testing/StoreFixture.h"

namespace {

class MasterSetupTest : public StoreFixture {
protected:
    // The dehisser curve's companion file has this path with an "x" appended, so the curve tests
    // below build its name from here.
    std::string File() const { return (dir / "setup.mix").string(); }
    // Reads the whole set-up file into one string, so that a test can compare the positions of two
    // keys. A file that cannot be opened gives an empty string.
    std::string Text() const
    {
        std::ifstream in(File());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The test writes no set-up file at all, and each loader must still return 1 and fill its record.
// A section that cannot be found is therefore handled like one with all its keys missing.
TEST_F(MasterSetupTest, MissingKeysGiveTheDefaults)
{
    MixMaster m = MakeDefaultMixMaster();
    MixMaster current = MakeDefaultMixMaster();
    // 7.0 differs from the default ratio of 1.0, so the later check on current passes only if
    // loading into m also wrote to the master that CurrentMixMaster points at.
    current.mm_Dynamics.ds_Ratio = 7.0f;
    // The global now points at a local of this test. The last line has to put NoProjectMixMaster
    // back before that local goes out of scope.
    CurrentMixMaster = &current;
    ASSERT_EQ(LoadMultibandSettings(kMultibandSection, File().c_str(), &m), 1);
    for (const DynamicsSection& d : m.mm_Bands) {
        EXPECT_EQ(d.ds_Typ, 1);
        EXPECT_FLOAT_EQ(d.ds_Thres, -6.0f);
        EXPECT_FLOAT_EQ(d.ds_Ratio, 1.0f);
        EXPECT_FLOAT_EQ(d.ds_Gate, -100.0f);
        EXPECT_FLOAT_EQ(d.ds_Volband, 0.0f);
    }
    EXPECT_EQ(m.mm_Multiband.mb_Freq1, 700);
    EXPECT_EQ(m.mm_Multiband.mb_Freq3, 10000);
    EXPECT_EQ(m.mm_Multiband.mb_ScaleX, 2);
    EXPECT_EQ(m.mm_Multiband.mb_DisPrev, 1);
    EXPECT_FLOAT_EQ(current.mm_Dynamics.ds_Ratio, 1.0f);
    // Zeroed rather than filled with defaults, so the non-zero values expected below can only come
    // from the loader.
    EnhancerSettings e{};
    ASSERT_EQ(LoadEnhancerSettings(kEnhancerSection, File().c_str(), &e), 1);
    EXPECT_EQ(e.en_Freq1, 500);
    EXPECT_FLOAT_EQ(e.en_Enhance, 100.0f);
    EXPECT_EQ(e.en_TwoChannelFlag, 1);
    EXPECT_FLOAT_EQ(e.en_Pan3, 100.0f);
    DehisserSettings d{};
    // A null project asks for the settings alone. The call must still succeed, with no curve to
    // deliver.
    ASSERT_EQ(LoadDehissSettings(kDehisserSection, File().c_str(), &d, nullptr), 1);
    EXPECT_EQ(d.dh_Absorption, 20);
    EXPECT_FLOAT_EQ(d.dh_Vol2old, 1.0f);
    EXPECT_EQ(d.dh_Range, 1);
    CurrentMixMaster = &NoProjectMixMaster;
}

// Writes the three master sections into one file under their own section names and reads them back
// into fresh records. The test values differ from the defaults where it matters, so a key that is
// skipped on either side shows up as a mismatch.
TEST_F(MasterSetupTest, EverySettingComesBack)
{
    MixMaster m = MakeDefaultMixMaster();
    // Each band gets its own numbers, so that keys mixed up between bands are noticed. Band index
    // 2, for example, has type 4, threshold -5.5, ratio 3.5, attack 2.25, release 42, gate -58 and
    // volume 3.0.
    for (int b = 0; b < 4; ++b) {
        m.mm_Bands[b].ds_Typ = 2 + b;
        m.mm_Bands[b].ds_Thres = -3.5f - b;
        m.mm_Bands[b].ds_Ratio = 1.5f + b;
        m.mm_Bands[b].ds_Attack = 0.25f + b;
        m.mm_Bands[b].ds_Release = 40.0f + b;
        m.mm_Bands[b].ds_Gate = -60.0f + b;
        m.mm_Bands[b].ds_Volband = 1.5f * b;
    }
    // The values are positional and follow the declaration order of MultibandSettings, so
    // reordering its fields would silently shift them. mb_DisPrev is the last field and becomes 0
    // here, unlike the 1 that a missing key gives.
    m.mm_Multiband = {2, 250, 2500, 9000, 15.0f, 2, 3, 1, 2, 3, 2, -4.5f, 3, 0, 0};
    MixMaster current = MakeDefaultMixMaster();
    CurrentMixMaster = &current;
    ASSERT_EQ(SaveMultibandSettings(kMultibandSection, File().c_str(), &m), 1);
    // The fourth band's volume was always written before its gate.
    const std::string text = Text();
    EXPECT_LT(text.find("Volband4"), text.find("Gate4"));
    EXPECT_GT(text.find("Volband3"), text.find("Gate3"));
    // Starts from the defaults and not from m, so a band value that is not read from the file
    // keeps its default and fails the comparison.
    MixMaster back = MakeDefaultMixMaster();
    ASSERT_EQ(LoadMultibandSettings(kMultibandSection, File().c_str(), &back), 1);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(back.mm_Bands[b].ds_Typ, m.mm_Bands[b].ds_Typ);
        EXPECT_FLOAT_EQ(back.mm_Bands[b].ds_Thres, m.mm_Bands[b].ds_Thres);
        EXPECT_FLOAT_EQ(back.mm_Bands[b].ds_Ratio, m.mm_Bands[b].ds_Ratio);
        EXPECT_FLOAT_EQ(back.mm_Bands[b].ds_Attack, m.mm_Bands[b].ds_Attack);
        EXPECT_FLOAT_EQ(back.mm_Bands[b].ds_Release, m.mm_Bands[b].ds_Release);
        EXPECT_FLOAT_EQ(back.mm_Bands[b].ds_Gate, m.mm_Bands[b].ds_Gate);
        EXPECT_FLOAT_EQ(back.mm_Bands[b].ds_Volband, m.mm_Bands[b].ds_Volband);
    }
    // a is what was written and c what came back. mb_Band counts from 1, which is why the check on
    // the current master's ratio subtracts 1 before it indexes mm_Bands.
    const MultibandSettings& a = m.mm_Multiband;
    const MultibandSettings& c = back.mm_Multiband;
    EXPECT_EQ(c.mb_Band, a.mb_Band);
    EXPECT_EQ(c.mb_Freq1, a.mb_Freq1);
    EXPECT_EQ(c.mb_Freq2, a.mb_Freq2);
    EXPECT_EQ(c.mb_Freq3, a.mb_Freq3);
    EXPECT_EQ(c.mb_Filtertype, a.mb_Filtertype);
    EXPECT_EQ(c.mb_Quality, a.mb_Quality);
    EXPECT_EQ(c.mb_MuteFlag, a.mb_MuteFlag);
    EXPECT_EQ(c.mb_MuteChannel, a.mb_MuteChannel);
    EXPECT_EQ(c.mb_ScaleX, a.mb_ScaleX);
    EXPECT_EQ(c.mb_ScaleY, a.mb_ScaleY);
    EXPECT_FLOAT_EQ(c.mb_Vol, a.mb_Vol);
    EXPECT_EQ(c.mb_LinkFlag, a.mb_LinkFlag);
    EXPECT_EQ(c.mb_DisPrev, a.mb_DisPrev);
    // The current master takes the ratio of the band shown and its mute flag is cleared.
    EXPECT_FLOAT_EQ(current.mm_Dynamics.ds_Ratio, m.mm_Bands[a.mb_Band - 1].ds_Ratio);
    // The record that was read keeps its mute flag as written, as compared above; the zero is
    // demanded of the current master alone.
    EXPECT_EQ(current.mm_Multiband.mb_MuteFlag, 0);

    // Positional again. The fifteenth value, 70, is en_Width: it goes in here but must come back
    // as the 0 of the zeroed record, because that field is not saved.
    EnhancerSettings e{3, 300, 12000, 55.5f, 0, 1, 2, 0, 3, 4, 11.0f, 22.0f, 33.0f, 100.0f, 70, 44.0f, 55.0f, 66.0f};
    ASSERT_EQ(SaveEnhancerSettings(kEnhancerSection, File().c_str(), &e), 1);
    EnhancerSettings eb{};
    ASSERT_EQ(LoadEnhancerSettings(kEnhancerSection, File().c_str(), &eb), 1);
    EXPECT_EQ(eb.en_Quality, 3);
    EXPECT_EQ(eb.en_Freq1, 300);
    EXPECT_EQ(eb.en_Freq2, 12000);
    EXPECT_FLOAT_EQ(eb.en_FilterFlatness, 55.5f);
    EXPECT_EQ(eb.en_TwoChannelFlag, 0);
    EXPECT_EQ(eb.en_MuteFlag, 1);
    EXPECT_EQ(eb.en_MuteChannel, 2);
    EXPECT_EQ(eb.en_EnhancerFlag, 0);
    EXPECT_EQ(eb.en_ScaleX, 3);
    EXPECT_EQ(eb.en_ScaleY, 4);
    EXPECT_FLOAT_EQ(eb.en_Stereo2, 22.0f);
    EXPECT_FLOAT_EQ(eb.en_Enhance, 100.0f); // an integral value stays exactly what it was
    EXPECT_FLOAT_EQ(eb.en_Pan3, 66.0f);
    EXPECT_EQ(eb.en_Width, 0);              // the percentage is not in the file

    auto project = std::make_unique<ProjektInfo>();
    // The curve rises from point to point, so shifted or swapped points are noticed: point 0 is
    // 0.5, point 700 is 1.2 and point 1023 is 1.523.
    for (int i = 0; i < kMasterCurvePoints; ++i)
        project->pi_MasterCurve[i] = 0.5f + i * 0.001f;
    // The order is absorption, block size, mix, the two bypass flags, level, range and Vol2old.
    // The block size of 2048 is set so that the later check for 0 proves it is left out of the
    // file.
    DehisserSettings d{35, 2048, 0, 1, 1, -12, 3, 0.75f};
    ASSERT_EQ(SaveDehissSettings(kDehisserSection, File().c_str(), &d, project.get()), 1);
    // The companion file holds the bare curve with no header: 1024 floats of 4 bytes make 4096
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(File() + "x"), 4096u);
    // A second project receives the curve, so that matching points must have travelled through the
    // file.
    auto other = std::make_unique<ProjektInfo>();
    DehisserSettings db{};
    ASSERT_EQ(LoadDehissSettings(kDehisserSection, File().c_str(), &db, other.get()), 1);
    EXPECT_EQ(db.dh_Absorption, 35);
    EXPECT_EQ(db.dh_Mix, 0);
    EXPECT_EQ(db.dh_BypDehiss, 1);
    EXPECT_EQ(db.dh_BypFilter, 1);
    EXPECT_EQ(db.dh_LevelFigure, -12);
    EXPECT_EQ(db.dh_Range, 3);
    EXPECT_FLOAT_EQ(db.dh_Vol2old, 0.75f);
    EXPECT_EQ(db.dh_BlockSize, 0); // not in the file
    // The points are compared exactly and not within a tolerance, since raw floats lose nothing on
    // the way. ASSERT stops at the first wrong point instead of reporting up to 1024 of them.
    for (int i = 0; i < kMasterCurvePoints; ++i)
        ASSERT_EQ(other->pi_MasterCurve[i], project->pi_MasterCurve[i]) << i;
    // Reading a set-up also gives the dehisser its working values and curve.
    EXPECT_FLOAT_EQ(DehisserWork.dw_Absorption, 35.0f);
    EXPECT_FLOAT_EQ(DehisserWork.dw_Vol2old, 0.75f);
    EXPECT_EQ(DehisserWork.dw_Curve[700], project->pi_MasterCurve[700]);
    CurrentMixMaster = &NoProjectMixMaster;
}

// A damaged or hand-edited "MASTER_DEHISSER" section: every value reaches the engine within what
// the dialogs can set, and a curve file that is not exactly a curve of finite factors leaves the
// project's curve as it was.
TEST_F(MasterSetupTest, DehisserValuesOutOfRangeAreBroughtIntoRange)
{
    struct Case {
        const char* key;
        const char* text;
        // A pointer to member lets one table test different integer fields through d.*c.field.
        // Vol2old is a float and does not fit this type, so null selects it instead.
        int32_t DehisserSettings::*field;  // null: Vol2old
        // Wide enough for both kinds of result; the comparison casts it to int32_t or float.
        double expected;
    };
    // Two policies are tested. Absorption (0 to 1000), Mix (0 to 30) and LevelFigure (-40 to 20)
    // move to the nearer limit, while Range and Vol2old fall back to 1, so a Range of 4 gives 1
    // and not 3. A level with a fraction is cut toward zero, -7.9 to -7. "nan" and "1e400", which
    // overflows a double, give level 0. A non-zero bypass flag becomes 1.
    const Case cases[] = {
        {"Absorption", "-5", &DehisserSettings::dh_Absorption, 0},
        {"Absorption", "99999", &DehisserSettings::dh_Absorption, 1000},
        {"Absorption", "1000", &DehisserSettings::dh_Absorption, 1000},
        {"Mix", "-1", &DehisserSettings::dh_Mix, 0},
        {"Mix", "31", &DehisserSettings::dh_Mix, 30},
        {"LevelFigure", "-400.0", &DehisserSettings::dh_LevelFigure, -40},
        {"LevelFigure", "25.5", &DehisserSettings::dh_LevelFigure, 20},
        {"LevelFigure", "-7.9", &DehisserSettings::dh_LevelFigure, -7},
        {"LevelFigure", "nan", &DehisserSettings::dh_LevelFigure, 0},
        {"LevelFigure", "1e400", &DehisserSettings::dh_LevelFigure, 0},
        {"BypDehiss", "7", &DehisserSettings::dh_BypDehiss, 1},
        {"BypFilter", "-1", &DehisserSettings::dh_BypFilter, 1},
        {"Range", "0", &DehisserSettings::dh_Range, 1},
        {"Range", "4", &DehisserSettings::dh_Range, 1},
        {"Range", "2", &DehisserSettings::dh_Range, 2},
        {"Vol2old", "0", nullptr, 1.0},
        {"Vol2old", "-2.0", nullptr, 1.0},
        {"Vol2old", "inf", nullptr, 1.0},
        {"Vol2old", "50.0", nullptr, 1.0},
        {"Vol2old", "0.5", nullptr, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        // The temporary stream truncates the file, and its destructor flushes and closes it at the
        // end of the statement. The load below therefore sees a complete file with this single key
        // and nothing of the previous case.
        std::ofstream(File()) << "[MASTER_DEHISSER]\n" << c.key << "=" << c.text << "\n";
        // A new zeroed record for each case, so no value carries over from the case before.
        DehisserSettings d{};
        ASSERT_EQ(LoadDehissSettings(kDehisserSection, File().c_str(), &d, nullptr), 1);
        if (c.field)
            EXPECT_EQ(d.*c.field, static_cast<int32_t>(c.expected));
        else
            EXPECT_FLOAT_EQ(d.dh_Vol2old, static_cast<float>(c.expected));
        // The engine's working values are the mended ones.
        EXPECT_FLOAT_EQ(DehisserWork.dw_Absorption, static_cast<float>(d.dh_Absorption));
        EXPECT_FLOAT_EQ(DehisserWork.dw_LevelFigure, static_cast<float>(d.dh_LevelFigure));
        // Matters most for the "inf" case: an infinite factor must not reach the working values,
        // where later gain changes calculate with it.
        EXPECT_TRUE(std::isfinite(DehisserWork.dw_Vol2old));
    }

    // Curve files: NaN, infinite, negative, too large, short and long ones are not taken.
    std::ofstream(File()) << "[MASTER_DEHISSER]\nMix=3\n";
    auto project = std::make_unique<ProjektInfo>();
    // 0.5 occurs in none of the curve files below, so a file that is taken over even in part
    // changes a point visibly.
    std::fill(std::begin(project->pi_MasterCurve), std::end(project->pi_MasterCurve), 0.5f);
    // Builds a curve file of 1.0 factors with one chosen value at point 300, then sets the byte
    // length. 4000 bytes cut off the last 24 points and 4100 add four zero bytes; point 300
    // survives in both.
    const auto curveWith = [](float value, size_t bytes) {
        std::vector<float> curve(kMasterCurvePoints, 1.0f);
        curve[300] = value;
        std::string raw(reinterpret_cast<const char*>(curve.data()), 4096);
        raw.resize(bytes, '\0');
        return raw;
    };
    struct CurveCase {
        const char* what;
        std::string bytes;
    };
    // The first four files have the right length and one bad value. The last two carry a harmless
    // 2.0, so only their length can have them refused. The limit of +80 dB is a factor of 10000,
    // and 20000 lies above it.
    const CurveCase bad[] = {
        {"NaN", curveWith(std::nanf(""), 4096)},
        {"infinite", curveWith(INFINITY, 4096)},
        {"negative", curveWith(-0.5f, 4096)},
        {"above +80 dB", curveWith(20000.0f, 4096)},
        {"short", curveWith(2.0f, 4000)},
        {"long", curveWith(2.0f, 4100)},
    };
    for (const CurveCase& c : bad) {
        SCOPED_TRACE(c.what);
        std::ofstream(File() + "x", std::ios::binary) << c.bytes;
        DehisserSettings d{};
        ASSERT_EQ(LoadDehissSettings(kDehisserSection, File().c_str(), &d, project.get()), 1);
        EXPECT_EQ(d.dh_Mix, 3);  // the section is still read
        // Points other than 300 hold a valid 1.0 in the bad files, so finding 0.5 everywhere shows
        // that a curve is refused as a whole and not point by point.
        for (int i = 0; i < kMasterCurvePoints; ++i)
            ASSERT_EQ(project->pi_MasterCurve[i], 0.5f) << i;
    }
    // The counter-check: the same builder with a finite value and exactly 4096 bytes is accepted,
    // and it reaches both the project and the working curve.
    std::ofstream(File() + "x", std::ios::binary) << curveWith(2.0f, 4096);
    DehisserSettings d{};
    ASSERT_EQ(LoadDehissSettings(kDehisserSection, File().c_str(), &d, project.get()), 1);
    EXPECT_EQ(project->pi_MasterCurve[300], 2.0f);
    EXPECT_EQ(DehisserWork.dw_Curve[300], 2.0f);
}

// The Master-Filter dialog's edit: Cancel leaves the master's settings and the project's curve
// exactly as before (and the working values follow them); OK commits the working values,
// reals truncated, and the curve; the gain rescales the curve from the old factor to the new.
TEST_F(MasterSetupTest, MasterFilterEditCommitsOnOkAndPutsBackOnCancel)
{
    auto project = std::make_unique<ProjektInfo>();
    // The dialog edits pi_MasterFilterCurve, while the set-up files tested above carry
    // pi_MasterCurve. The values run from 1.0 upward in steps of 0.002.
    for (int i = 0; i < kMasterCurvePoints; ++i)
        project->pi_MasterFilterCurve[i] = 1.0f + i * 0.002f;
    MixMaster m = MakeDefaultMixMaster();
    m.mm_Dehisser = DehisserSettings{20, 2048, 3, 0, 0, 0, 1, 1.0f};
    const DehisserSettings before = m.mm_Dehisser;
    ProjektInfo* savedCurrent = CurrentProjekt;
    // A buffer size the dialog accepts; MasterFilterNeedsAFittingBuffer shows sizes that it
    // refuses.
    Settings.StudioBuffer = 8000;

    CurrentProjekt = nullptr;
    MasterFilterEdit none;
    EXPECT_EQ(BeginMasterFilterEdit(&m, &none), 0);  // no project: no dialog
    CurrentProjekt = project.get();

    // Cancel has to come first. It leaves everything as it was, so the OK pass starts from the
    // same absorption of 20 and factor of 1.0; after OK the master and the curve are changed for
    // good.
    for (int ok : {0, 1}) {
        const std::vector<float> curveBefore(project->pi_MasterFilterCurve, project->pi_MasterFilterCurve + kMasterCurvePoints);
        MasterFilterEdit edit;
        DehisserWork.dw_Inverse = 1;  // left on by the offline dehisser
        ASSERT_EQ(BeginMasterFilterEdit(&m, &edit), 1);
        EXPECT_EQ(DehisserWork.dw_DialogOpen, 1);
        EXPECT_EQ(DehisserWork.dw_Inverse, 0);
        EXPECT_EQ(DehisserWork.dw_Curve[10], project->pi_MasterFilterCurve[10]);
        // 57.9 tells truncation from rounding: OK must store 57, where rounding would give 58.
        DehisserWork.dw_Absorption = 57.9f;
        DehisserWork.dw_Curve[100] = 0.25f;
        // The held factor is 1.0 and a cut counts one dB lower, so -6 dB becomes 10^(-7/20), about
        // 0.447. Point 100, just set to 0.25, falls to about 0.112.
        SetDehisserGain(-6.0f);
        EXPECT_NEAR(DehisserWork.dw_Vol2old, std::pow(10.0f, -7.0f / 20.0f), 1e-6);
        EXPECT_NEAR(DehisserWork.dw_Curve[100], 0.25f * DehisserWork.dw_Vol2old, 1e-6);
        EndMasterFilterEdit(&edit, ok);
        EXPECT_EQ(DehisserWork.dw_DialogOpen, 0);
        if (!ok) {
            // A byte comparison covers all fields at once. It works because the record is eight
            // 4-byte fields in 32 bytes, with no padding in between.
            EXPECT_EQ(std::memcmp(&m.mm_Dehisser, &before, sizeof before), 0);
            EXPECT_EQ(std::vector<float>(project->pi_MasterFilterCurve, project->pi_MasterFilterCurve + kMasterCurvePoints),
                      curveBefore);
            EXPECT_FLOAT_EQ(DehisserWork.dw_Absorption, 20.0f);
        } else {
            EXPECT_EQ(m.mm_Dehisser.dh_Absorption, 57);
            EXPECT_EQ(m.mm_Dehisser.dh_LevelFigure, -6);
            EXPECT_NEAR(project->pi_MasterFilterCurve[100], 0.25f * m.mm_Dehisser.dh_Vol2old, 1e-6);
            // Point 5 was not edited but is still rescaled, from 1.01 to about 0.451: the gain
            // applies to the whole curve.
            EXPECT_NEAR(project->pi_MasterFilterCurve[5], curveBefore[5] * m.mm_Dehisser.dh_Vol2old, 1e-6);
        }
    }
    // The gain stays within -40..+20 dB.
    SetDehisserGain(35.0f);
    EXPECT_FLOAT_EQ(DehisserWork.dw_LevelFigure, 20.0f);
    SetDehisserGain(-90.0f);
    EXPECT_FLOAT_EQ(DehisserWork.dw_LevelFigure, -40.0f);
    CurrentProjekt = savedCurrent;
}

// The output gain rescales the curve from the factor it holds to the new one: boosts at
// 10^(dB / 20), 0 dB and cuts one dB lower; a held factor of 0 counts as 1.0.
struct GainCase {
    const char* name;
    float held;   // Vol2old before
    float level;  // dB asked for
    double scale; // what the curve is multiplied by
    float stored; // LevelFigure after
};
// Google Test prints a parameter through this operator, so a failing case shows its name and not
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const GainCase& c) { return os << c.name; }

// SetDehisserGain and ResetDehisserCurve work on the global DehisserWork, so the fixture copies it
// before each test and puts it back afterwards. Tests may then change it freely.
class DehisserGainTest : public MasterSetupTest, public ::testing::WithParamInterface<GainCase> {
protected:
    void SetUp() override
    {
        MasterSetupTest::SetUp();
        saved = DehisserWork;
    }
    void TearDown() override
    {
        DehisserWork = saved;
        MasterSetupTest::TearDown();
    }
    DehisserWorkState saved{};
};

TEST_P(DehisserGainTest, TheCurveMovesFromTheHeldFactorToTheNewOne)
{
    const GainCase& c = GetParam();
    for (int k = 0; k < kMasterCurvePoints; ++k)
        DehisserWork.dw_Curve[k] = 0.5f + 0.001f * k;
    DehisserWork.dw_Vol2old = c.held;
    SetDehisserGain(c.level);
    EXPECT_FLOAT_EQ(DehisserWork.dw_LevelFigure, c.stored);
    // The factor held after the call is the curve's scale times the factor held before. From -1 to
    // +1 dB that is 1.4125 * 0.7943, about 1.122 or 10^(1/20).
    const double factor = c.scale * (c.held > 0.0f ? c.held : 1.0f);
    // The tolerance is relative, because the expected factors range from about 0.009 to 10.
    EXPECT_NEAR(DehisserWork.dw_Vol2old, factor, 1e-6 * factor);
    // The first point, one in the middle and the last one, so a loop that stops early is noticed.
    for (int k : {0, 511, 1023}) {
        const double want = (0.5 + 0.001 * k) * c.scale;
        EXPECT_NEAR(DehisserWork.dw_Curve[k], want, 1e-6 * want) << k;
    }
    // The same gain again leaves the curve as it is.
    const std::vector<float> once(std::begin(DehisserWork.dw_Curve), std::end(DehisserWork.dw_Curve));
    // The held factor now equals the wanted one, so the curve may only be multiplied by exactly 1.
    // That is why the comparison is exact; a second gain step here would make repeated calls
    // drift.
    SetDehisserGain(c.level);
    EXPECT_EQ(std::vector<float>(std::begin(DehisserWork.dw_Curve), std::end(DehisserWork.dw_Curve)), once);
}

// The scale is the new factor divided by the held one. 10^-0.1 is what -1 dB stores (one dB lower,
// so -2 dB), and going from there to +1 dB is a step of 3 dB. -40 dB gives 10^(-41/20) = 10^-2.05,
// and 35 dB is limited to 20 dB, a factor of 10.
INSTANTIATE_TEST_SUITE_P(
    Examples, DehisserGainTest,
    ::testing::Values(GainCase{"zero_dB_is_one_dB_below_unity", 1.0f, 0.0f, std::pow(10.0, -1.0 / 20.0), 0.0f},
                      GainCase{"minus_one_to_plus_one_dB", std::pow(10.0f, -0.1f), 1.0f, std::pow(10.0, 3.0 / 20.0), 1.0f},
                      GainCase{"boost_of_six_dB", 1.0f, 6.0f, std::pow(10.0, 6.0 / 20.0), 6.0f},
                      GainCase{"minus_forty_dB", 1.0f, -40.0f, std::pow(10.0, -2.05), -40.0f},
                      GainCase{"below_minus_forty_is_minus_forty", 1.0f, -90.0f, std::pow(10.0, -2.05), -40.0f},
                      GainCase{"above_twenty_is_twenty", 1.0f, 35.0f, 10.0, 20.0f},
                      GainCase{"held_factor_zero_counts_as_one", 0.0f, -6.0f, std::pow(10.0, -7.0 / 20.0), -6.0f}));

TEST_F(DehisserGainTest, ResetFilterPlaysAtUnity)
{
    // A curve of 0.3 and a gain of -12 dB make sure that neither the curve nor the factor is
    // already in the reset state.
    std::fill(std::begin(DehisserWork.dw_Curve), std::end(DehisserWork.dw_Curve), 0.3f);
    SetDehisserGain(-12.0f);
    ResetDehisserCurve();
    EXPECT_EQ(DehisserWork.dw_LevelFigure, 0.0f);
    // The held factor must be that of 0 dB, about 0.891, and not 1.0. With 1.0 held, the next call
    // with 0 dB would pull the flat curve down to 0.891.
    EXPECT_EQ(DehisserWork.dw_Vol2old, DehisserGainFactor(0.0f));
    // The flat curve holds the 0 dB factor, so the chain's restart at 0 dB keeps it at 1.0.
    SetDehisserGain(0.0f);
    for (float v : DehisserWork.dw_Curve)
        ASSERT_EQ(v, 1.0f);
}

} // namespace

namespace {

TEST_F(MasterSetupTest, MasterFilterNeedsAFittingBuffer)
{
    MixMaster m = MakeDefaultMixMaster();
    // Gives the two message numbers distinct texts, so that the box shown tells which of the two
    // refusals took place.
    RegisterString(347, "klein");
    RegisterString(349, "Vielfaches");
    // The refusal depends on the size: 8005 brings up the "Vielfaches" text and 4000 the "klein"
    // one.
    for (auto [buffer, text] : {std::pair{8005, "Vielfaches"}, std::pair{4000, "klein"}}) {
        Settings.StudioBuffer = buffer;
        MasterFilterEdit edit;
        EXPECT_EQ(BeginMasterFilterEdit(&m, &edit), 0);
        const std::vector<std::string> boxes = ui.BoxTexts();
        ASSERT_FALSE(boxes.empty());
        // The box texts pile up over both passes, so the last one belongs to the call just made.
        EXPECT_EQ(boxes.back(), text);
    }
}

} // namespace
