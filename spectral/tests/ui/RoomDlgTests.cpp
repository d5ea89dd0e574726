// The "Faltung" and "Hall" dialogs driven offscreen: values typed and slid, the impulse project
// chosen, OK running the effect through the launcher with undo back to the byte; no other
// project gives message 210, a project closed while the dialog is open is not used; the room
// types list three of four files, a room type opens its impulse file and the dialog closes what
// it opened except the impulse in use; a missing impulse file asks question 304; the hidden
// preset, impulse and play buttons do their work when clicked.
#include "spectral/ui/ConvolutionDlg.h"
#include "spectral/ui/ReverbDlg.h"

#include "effects/EffectLauncher.h"
#include "effects/ui/EffectCommands.h"
#include "engine/play/PlayControl.h"
#include "engine/play/PlayParams.h"
#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "spectral/room/Convolution.h"
#include "spectral/room/Reverb.h"
#include "spectral/tests/SpectralTestSupport.h"
#include "spectral/tests/ui/DialogInput.h"
#include "spectral/ui/SpectralEffects.h"
#include "store/Lookup.h"
#include "store/ProjektClose.h"
#include "store/Settings.h"
#include "store/WaveUndo.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRoomFrames = 8000;

class RoomDlgTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        Settings.UndoFlags = 3;
        Settings.PhysicalUndoLevels = 100;
        for (const EffectRegistration& effect : SpectralEffects())
            RegisterEffect(effect);
        RegisterString(IdsNoImpulseChosen, "Keine Impulsantwort ausgewählt!");
        RegisterString(IdsNoImpulseSelected, "Es ist keine Impulsantwort selektiert!");
        RegisterString(IdsImpulseFileMissing, "Die Datei mit der Impulsantwort dieses Presets existiert nicht. "
                                              "Soll eine andere Datei geladen werden?");
        Convolution = ConvolutionSettings{};
        Reverb = ReverbSettings{};
        CReverbDlg::RoomFolder() = folder;
    }
    void TearDown() override
    {
        CReverbDlg::RoomFolder().clear();
        EffectCopyOptions = 0;
        StoreFixture::TearDown();
    }
    ProjektInfo* Target()
    {
        ProjektInfo* p = MakeWave(kRoomFrames, 1, [](int32_t i, int) { return float((i * 37) % 2001 - 1000); });
        std::snprintf(p->pi_Name, sizeof p->pi_Name, "%s", "target.wav");
        p->pi_RangeInfo.ri_Left = 1000;
        p->pi_RangeInfo.ri_Right = 5000;
        return p;
    }
    ProjektInfo* Impulse(const char* name, int32_t frames)
    {
        ProjektInfo* p = MakeWave(frames, 1, [](int32_t i, int) { return i == 0 ? 30000.0f : (i == 40 ? -15000.0f : 0.0f); });
        std::snprintf(p->pi_Name, sizeof p->pi_Name, "%s", name);
        return p;
    }
    // A 16-bit mono WAV file of the samples.
    std::string WavFile(const std::string& name, const std::vector<int16_t>& v)
    {
        std::vector<uint8_t> b;
        auto le = [&](uint32_t x, int n) {
            for (int i = 0; i < n; ++i)
                b.push_back(static_cast<uint8_t>(x >> (8 * i)));
        };
        const uint32_t data = static_cast<uint32_t>(v.size() * 2);
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        le(36 + data, 4);
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        le(16, 4);
        le(1, 2);
        le(1, 2);
        le(44100, 4);
        le(88200, 4);
        le(2, 2);
        le(16, 2);
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        le(data, 4);
        for (int16_t s : v)
            le(static_cast<uint16_t>(s), 2);
        return Put(name, b);
    }
};

TEST_F(RoomDlgTest, WithNoOtherProjectTheListHoldsABlankAndOkSays210)
{
    ASSERT_TRUE(IsEffectAvailable(EFFECT_CONVOLUTION));
    ASSERT_EQ(FindEffectTypeByCommand(33276)->et_Code, EFFECT_CONVOLUTION);
    ProjektInfo* t = Target();
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples));
    std::vector<std::string> listed;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CConvolutionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        listed = dlg->ListedNames();
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_CONVOLUTION), 0);
    EXPECT_EQ(listed, std::vector<std::string>{" "});
    EXPECT_EQ(ui.LastText(), "Keine Impulsantwort ausgewählt!");
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples)), before);
}

// Typed values move the sliders, a slider moves its edit; OK convolves the range, undo gives it
// back.
TEST_F(RoomDlgTest, TypedValuesAndOkConvolveTheRangeWithUndo)
{
    ProjektInfo* t = Target();
    Impulse("impulse.wav", 100);
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples));
    std::vector<std::string> listed;
    int gainBar = -1, shareBar = -1;
    QString shareAfterSlide;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CConvolutionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        listed = dlg->ListedNames();
        // The remembered impulse is not open: " " first, then the other projects.
        dlg->GetComboBox(IDC_CV_LIST)->setCurrentIndex(1);
        // The first opening's defaults.
        EXPECT_EQ(dlg->GetDlgItemText(IDC_CV_GAIN), "-10");
        EXPECT_EQ(dlg->GetDlgItemText(IDC_CV_SHARE), "0");
        Type(dlg->GetDlgItem(IDC_CV_GAIN), "0");
        gainBar = dlg->GetScrollBar(IDC_CV_GAIN_BAR)->sliderPosition();
        QScrollBar* share = dlg->GetScrollBar(IDC_CV_SHARE_BAR);
        share->setSliderPosition(60);
        dlg->OnVScroll(SB_THUMBPOSITION, 60, share);
        shareAfterSlide = dlg->GetDlgItemText(IDC_CV_SHARE);
        Type(dlg->GetDlgItem(IDC_CV_SHARE), "100");
        shareBar = share->sliderPosition();
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(t, EFFECT_CONVOLUTION), 1) << testing::PrintToString(ui.Texts());
    EXPECT_EQ(listed, (std::vector<std::string>{" ", "impulse.wav"}));
    EXPECT_EQ(gainBar, 20);  // 0 dB on a bar from 20 (top) to -40
    EXPECT_EQ(shareAfterSlide, "40");
    EXPECT_EQ(shareBar, 0);
    EXPECT_EQ(Convolution.cv_ImpulseName, "impulse.wav");
    const std::vector<float> after = ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples));
    // y = x + 2e-6 (30000 x[i] - 15000 x[i - 40]) inside the range; outside unchanged.
    for (int32_t i : {500, 1000, 1039, 1040, 3000, 4999, 5000, 7000}) {
        const double x = before[static_cast<size_t>(i)];
        double y = x;
        if (i >= 1000 && i < 5000)
            y = x + 2e-6 * 30000.0 * x - (i - 40 >= 1000 ? 2e-6 * 15000.0 * before[static_cast<size_t>(i - 40)] : 0.0);
        EXPECT_NEAR(after[static_cast<size_t>(i)], y, 1.5) << i;
    }
    ASSERT_EQ(UndoLastEdit(t), 1);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples)), before);

    // The next opening lists the project chosen first and keeps the values.
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CConvolutionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        listed = dlg->ListedNames();
        EXPECT_EQ(dlg->GetDlgItemText(IDC_CV_GAIN), "0");
        EXPECT_EQ(dlg->GetDlgItemText(IDC_CV_SHARE), "100");
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_CONVOLUTION), 0);
    EXPECT_EQ(listed, std::vector<std::string>{"impulse.wav"});
}

TEST_F(RoomDlgTest, AnImpulseClosedWhileTheDialogIsOpenIsNotUsed)
{
    ProjektInfo* t = Target();
    Impulse("impulse.wav", 100);
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples));
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CConvolutionDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        dlg->GetComboBox(IDC_CV_LIST)->setCurrentIndex(1);
        DeleteProjekt(FindProjektByName("impulse.wav", LOOKUP_WAVE));
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_CONVOLUTION), 0);
    EXPECT_EQ(ui.LastText(), "Keine Impulsantwort ausgewählt!");
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples)), before);
}

// Four room types list three; the chosen one opens its impulse file, OK runs the reverb with
// undo, and the projects the dialog opened are closed except the impulse in use.
TEST_F(RoomDlgTest, RoomTypesOpenTheirImpulsesAndOkAppliesTheReverb)
{
    std::vector<int16_t> a(300, 0), b(300, 0);
    a[0] = 20000;
    b[0] = -20000;
    b[10] = 10000;
    WavFile("rev_a.wav", a);
    WavFile("rev_b.wav", b);
    std::ofstream(folder + "A Raum.rms") << "[Reverb]\nlenght=100\nImpulseResponseFile=rev_a.wav\n";
    std::ofstream(folder + "B Raum.rms") << "[Reverb]\nlenght=100\nfrefl=100\nImpulseResponseFile=/x/rev_b.wav\n";
    std::ofstream(folder + "C Raum.rms") << "[Reverb]\nlenght=50\nImpulseResponseFile=rev_a.wav\n";
    std::ofstream(folder + "D Raum.rms") << "[Reverb]\nlenght=50\nImpulseResponseFile=rev_a.wav\n";
    ProjektInfo* t = Target();
    const std::vector<float> before = ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples));
    std::vector<std::string> rooms, impulses;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CReverbDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        rooms = dlg->RoomTypes();
        QComboBox* list = dlg->GetComboBox(IDC_RV_ROOMS);
        list->setCurrentIndex(1);
        emit list->activated(1);
        impulses = dlg->ImpulseNames();
        // Volume 0 dB, dry share 100 % from the sliders.
        QScrollBar* volume = dlg->GetScrollBar(IDC_RV_VOLUME_BAR);
        volume->setSliderPosition(20);
        dlg->OnVScroll(SB_THUMBPOSITION, 20, volume);
        QScrollBar* dry = dlg->GetScrollBar(IDC_RV_DRY_BAR);
        dry->setSliderPosition(0);
        dlg->OnVScroll(SB_THUMBPOSITION, 0, dry);
        EXPECT_EQ(dlg->GetDlgItemText(IDC_RV_VOLUME), "0");
        EXPECT_EQ(dlg->GetDlgItemText(IDC_RV_DRY), "100");
        Click(dlg->GetDlgItem(IDOK));
        return true;
    }});
    ASSERT_EQ(ApplyFunction(t, EFFECT_REVERB), 1);
    EXPECT_EQ(rooms, (std::vector<std::string>{"A Raum", "B Raum", "C Raum"}));
    ASSERT_FALSE(impulses.empty());
    EXPECT_EQ(impulses[0], "rev_b.wav");
    EXPECT_EQ(Reverb.rs_RoomIndex, 1);
    // The first room type's impulse, opened on show, is closed again; the one in use stays.
    EXPECT_EQ(FindProjektByName("rev_a.wav", LOOKUP_WAVE), nullptr);
    EXPECT_NE(FindProjektByName("rev_b.wav", LOOKUP_WAVE), nullptr);
    const std::vector<float> after = ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples));
    EXPECT_NE(after, before);
    EXPECT_EQ(after[500], before[500]);
    ASSERT_EQ(UndoLastEdit(t), 1);
    EXPECT_EQ(ReadSamples(ListFirst<SampleInfo>(&t->pi_Samples)), before);
}

// A room type whose impulse file is missing asks 304; "Abbruch" leaves no impulse, OK then
// says 208, and Cancel closes nothing that was open before.
TEST_F(RoomDlgTest, AMissingImpulseFileAsksAndOkWithoutImpulseSays208)
{
    std::ofstream(folder + "Leer.rms") << "[Reverb]\nlenght=100\nImpulseResponseFile=fehlt.wav\n";
    ProjektInfo* t = Target();
    ui.QueueAnswer(0);  // "Abbruch"
    std::vector<std::string> impulses;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CReverbDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        impulses = dlg->ImpulseNames();
        dlg->OnOK();
        EXPECT_EQ(ui.LastText(), "Es ist keine Impulsantwort selektiert!");
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_REVERB), 0);
    EXPECT_EQ(impulses, std::vector<std::string>{" "});
    bool asked = false;
    for (const std::string& text : ui.Texts())
        asked |= text.rfind("Die Datei mit der Impulsantwort", 0) == 0;
    EXPECT_TRUE(asked);
}

// The template's hidden controls stay hidden; those that carry values work: the parameter-set
// buttons set their seven values, the shaping sliders (top = maximum) set theirs, the quality
// and scale buttons and the copy box set theirs, and OK hands the values to the run.
TEST_F(RoomDlgTest, TheHiddenControlsStayHiddenAndSetTheirValues)
{
    ProjektInfo* t = Target();
    const uint32_t savedCopy = EffectCopyOptions;
    EffectCopyOptions = 0;
    bool allHidden = true, visibleShown = true;
    ReverbParams afterSets[6];
    ReverbParams afterSliders;
    bool copyOn = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CReverbDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        for (int id : {IDC_RV_SETS, IDC_RV_LATE_BAR, IDC_RV_LATE, IDC_RV_LENGTH_BAR, IDC_RV_MEDIUM, IDC_RV_LONG3,
                       IDC_RV_NORMAL, IDC_RV_DB_LOG, IDC_RV_COPY, IDC_RV_YMAX, IDC_RV_IMPULSES, 192, 330})
            allHidden &= dlg->GetDlgItem(id) && !dlg->GetDlgItem(id)->isVisible();
        for (int id : {IDC_RV_ROOMS, IDC_RV_VOLUME_BAR, IDC_RV_DRY_BAR, IDC_RV_TEST})
            visibleShown &= dlg->GetDlgItem(id)->isVisible();
        int i = 0;
        for (const ReverbParameterSet& set : kReverbParameterSets) {
            qobject_cast<QAbstractButton*>(dlg->GetDlgItem(set.id))->click();
            afterSets[i++] = dlg->Params();
        }
        auto slide = [&](int id, int position) {
            QScrollBar* bar = dlg->GetScrollBar(id);
            bar->setSliderPosition(position);
            dlg->OnVScroll(SB_THUMBPOSITION, position, bar);
        };
        slide(IDC_RV_LATE_BAR, 30);   // 70
        slide(IDC_RV_LENGTH_BAR, 95); // the bottom: 5
        slide(IDC_RV_HIGH_BAR, 0);    // the top: 100
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_RV_HIGHQ))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_RV_DB_LOG))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_RV_COPY))->click();
        copyOn = (EffectCopyOptions & kReverbCopyBit) != 0;
        afterSliders = dlg->Params();
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_REVERB), 0);
    EffectCopyOptions = savedCopy;
    EXPECT_TRUE(allHidden);
    EXPECT_TRUE(visibleShown);
    for (int i = 0; i < 6; ++i) {
        const ReverbParameterSet& set = kReverbParameterSets[i];
        const ReverbParams& p = afterSets[i];
        SCOPED_TRACE(set.id);
        EXPECT_EQ(p.rv_Dry, set.dry);
        EXPECT_EQ(p.rv_LateDecay, set.late);
        EXPECT_EQ(p.rv_HighDamping, set.high);
        EXPECT_EQ(p.rv_LowDamping, set.low);
        EXPECT_EQ(p.rv_Length, set.length);
        EXPECT_EQ(p.rv_EarlyLevel, set.early);
        EXPECT_EQ(p.rv_Volume, set.volume);
    }
    EXPECT_EQ(afterSets[1].rv_Length, 5);    // "Short"
    EXPECT_EQ(afterSets[2].rv_Volume, 15);   // "Effect"
    EXPECT_EQ(afterSliders.rv_LateDecay, 70);
    EXPECT_EQ(afterSliders.rv_Length, 5);
    EXPECT_EQ(afterSliders.rv_HighDamping, 100);
    EXPECT_EQ(afterSliders.rv_Quality, 2);
    EXPECT_EQ(afterSliders.rv_ScaleMode, 2);
    EXPECT_TRUE(copyOn);
}

} // namespace

namespace {

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Press(CDialog* dlg, int id)
{
    qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click();
}

// The stand-in that also notes the filter of the last file dialog.
class FilterSpy : public TestUiBridge {
public:
    bool RunFileDialog(FileDialogRequest& request) override
    {
        lastFilter = request.filter;
        return TestUiBridge::RunFileDialog(request);
    }
    std::string lastFilter;
};

// The hidden preset buttons, clicked: parameter sets ("*.rsp") are saved with every value, a
// name without extension gets ".rsp", list 484 and 192 load only the five shaping values, 195
// deletes the chosen one after asking; room types ("*.rms") are saved with the selected impulse
// project's path, loaded back with 190 (which opens that impulse), and 194 deletes only after
// "yes". Each file dialog shows its list's filter.
TEST_F(RoomDlgTest, TheHiddenPresetButtonsSaveLoadAndDeleteTheirFiles)
{
    const std::string sets = folder + "sets/";
    std::filesystem::create_directories(sets);
    CReverbDlg::ParameterSetFolder() = sets;
    ProjektInfo* t = Target();
    ProjektInfo* impulse = Impulse("rev_x.wav", 50);
    std::snprintf(impulse->pi_Directory, sizeof impulse->pi_Directory, "%s", folder.c_str());
    RegisterString(61437, "Dieses Preset wird gelöscht. Sind Sie sicher?");
    FilterSpy spy;
    ScopedUiBridge useSpy(spy);
    std::string setFilter, roomFilter, savedSet, savedRoom;
    std::vector<std::string> setsListed, roomsListed, setsAfterDelete, roomsAfterNo, roomsAfterYes;
    ReverbParams afterListLoad, afterButtonLoad, afterRoomLoad;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CReverbDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        Press(dlg, IDC_RV_SHORT);  // 50, 0, 75, 75, 5, 100, 5
        spy.QueueFileAnswer(sets + "Kurz");
        Press(dlg, IDC_RV_SAVE_SET);
        setFilter = spy.lastFilter;
        savedSet = FileText(sets + "Kurz.rsp");
        QComboBox* setList = dlg->GetComboBox(IDC_RV_SETS);
        for (int i = 0; i < setList->count(); ++i)
            setsListed.push_back(setList->itemText(i).toStdString());
        // Another set, then the saved one chosen in the list: the shaping values come back, the
        // volume and the dry share stay.
        Press(dlg, IDC_RV_EFFECT);  // 0, 40, 75, 75, 90, 70, 15
        setList->setCurrentIndex(0);
        emit setList->activated(0);
        afterListLoad = dlg->Params();
        Press(dlg, IDC_RV_ORIGINAL);
        spy.QueueFileAnswer(sets + "Kurz.rsp");
        Press(dlg, IDC_RV_LOAD_SET);
        afterButtonLoad = dlg->Params();
        spy.QueueAnswer(1);
        Press(dlg, IDC_RV_DELETE_SET);
        for (int i = 0; i < setList->count(); ++i)
            setsAfterDelete.push_back(setList->itemText(i).toStdString());

        // A room type with the selected impulse response.
        dlg->GetComboBox(IDC_RV_IMPULSES)->setCurrentIndex(0);
        Press(dlg, IDC_RV_MEDIUM);  // 50, 40, 100, 100, 40, 80, -5
        spy.QueueFileAnswer(folder + "Saal.rms");
        Press(dlg, IDC_RV_SAVE_ROOM);
        roomFilter = spy.lastFilter;
        savedRoom = FileText(folder + "Saal.rms");
        QComboBox* rooms = dlg->GetComboBox(IDC_RV_ROOMS);
        for (int i = 0; i < rooms->count(); ++i)
            roomsListed.push_back(rooms->itemText(i).toStdString());
        Press(dlg, IDC_RV_ORIGINAL);
        spy.QueueFileAnswer(folder + "Saal.rms");
        Press(dlg, IDC_RV_LOAD_ROOM);
        afterRoomLoad = dlg->Params();
        rooms->setCurrentIndex(0);
        spy.QueueAnswer(0);  // "Abbruch": kept
        Press(dlg, IDC_RV_DELETE_ROOM);
        roomsAfterNo = {std::filesystem::exists(folder + "Saal.rms") ? "kept" : "gone"};
        spy.QueueAnswer(1);
        Press(dlg, IDC_RV_DELETE_ROOM);
        roomsAfterYes = {std::filesystem::exists(folder + "Saal.rms") ? "kept" : "gone"};
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_REVERB), 0);
    CReverbDlg::ParameterSetFolder().clear();
    EXPECT_EQ(setFilter, "Preset für Raumsimulator-Parameter(*.rsp)|*.rsp|All Files (*.*)|*.*||");
    EXPECT_EQ(roomFilter, "Preset für Raum Simulator(*.rms)|*.rms|All Files (*.*)|*.*||");
    for (const char* line : {"db=5", "orig=50", "diffusdamp=0", "highfreqdamp=75", "lowfreqdamp=75", "lenght=5",
                             "frefl=100", "Quality=1", "dBlinvslog=1"})
        EXPECT_NE(savedSet.find(line), std::string::npos) << line << "\n" << savedSet;
    EXPECT_EQ(savedSet.find("ImpulseResponseFile"), std::string::npos);
    EXPECT_EQ(setsListed, std::vector<std::string>{"Kurz"});
    // Loaded: the five shaping values of "Short"; volume 15 and dry share 0 of "Effect" stay.
    EXPECT_EQ(afterListLoad.rv_LateDecay, 0);
    EXPECT_EQ(afterListLoad.rv_Length, 5);
    EXPECT_EQ(afterListLoad.rv_HighDamping, 75);
    EXPECT_EQ(afterListLoad.rv_EarlyLevel, 100);
    EXPECT_EQ(afterListLoad.rv_Volume, 15);
    EXPECT_EQ(afterListLoad.rv_Dry, 0);
    EXPECT_EQ(afterButtonLoad.rv_Length, 5);
    EXPECT_EQ(afterButtonLoad.rv_Volume, 0) << "the volume of \"Original\" stays";
    EXPECT_TRUE(setsAfterDelete.empty());
    EXPECT_FALSE(std::filesystem::exists(sets + "Kurz.rsp"));
    EXPECT_NE(savedRoom.find("ImpulseResponseFile=" + folder + "rev_x.wav"), std::string::npos) << savedRoom;
    EXPECT_NE(savedRoom.find("lenght=40"), std::string::npos);
    EXPECT_EQ(roomsListed, std::vector<std::string>{"Saal"});
    EXPECT_EQ(afterRoomLoad.rv_LateDecay, 40);
    EXPECT_EQ(afterRoomLoad.rv_Length, 40);
    EXPECT_EQ(afterRoomLoad.rv_EarlyLevel, 80);
    EXPECT_EQ(roomsAfterNo, std::vector<std::string>{"kept"});
    EXPECT_EQ(roomsAfterYes, std::vector<std::string>{"gone"});
}

// 334 loads an impulse file, which heads the list and goes again after the dialog; 329 plays the
// whole selected impulse response once, 330 the target's range; "YMIN" and "ymax" keep their
// state for the next opening.
TEST_F(RoomDlgTest, TheHiddenImpulseAndPlayButtonsWork)
{
    std::vector<int16_t> v(200, 0);
    v[0] = 12000;
    const std::string file = WavFile("rev_z.wav", v);
    ProjektInfo* t = Target();
    Impulse("other.wav", 30);
    std::vector<std::string> impulses;
    std::string playedFirst;
    ProjektInfo* playedSecond = nullptr;
    RangeInfo impulseRange{};
    int32_t loadedLength = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CReverbDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        ui.QueueFileAnswer(file);
        Press(dlg, IDC_RV_LOAD_IMPULSE);
        impulses = dlg->ImpulseNames();
        ProjektInfo* loaded = FindProjektByName("rev_z.wav", LOOKUP_WAVE);
        loadedLength = loaded ? loaded->pi_Length : 0;
        CurrentProjekt = nullptr;
        Press(dlg, IDC_RV_PLAY);
        playedFirst = CurrentProjekt ? CurrentProjekt->pi_Name : "";
        if (loaded)
            impulseRange = loaded->pi_RangeInfo;
        StopPlay();
        Press(dlg, IDC_RV_PLAY_ORIGINAL);
        playedSecond = CurrentProjekt;
        StopPlay();
        Press(dlg, IDC_RV_YMIN);
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_REVERB), 0);
    ASSERT_FALSE(impulses.empty());
    EXPECT_EQ(impulses[0], "rev_z.wav");
    EXPECT_EQ(loadedLength, 200);
    EXPECT_EQ(playedFirst, "rev_z.wav");
    EXPECT_EQ(impulseRange.ri_Left, 0);
    EXPECT_EQ(impulseRange.ri_Right, 200);
    EXPECT_EQ(playedSecond, t);
    EXPECT_EQ(t->pi_RangeInfo.ri_Left, 1000) << "the target's range is played as it is";
    EXPECT_EQ(t->pi_RangeInfo.ri_Right, 5000);
    EXPECT_EQ(FindProjektByName("rev_z.wav", LOOKUP_WAVE), nullptr) << "the dialog closes what it loaded";
    EXPECT_EQ(Reverb.rs_YMin, 1);
    EXPECT_EQ(Reverb.rs_YMax, 0);
    bool yminShown = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CReverbDlg*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        yminShown = dlg->IsDlgButtonChecked(IDC_RV_YMIN) != 0;
        Click(dlg->GetDlgItem(IDCANCEL));
        return true;
    }});
    EXPECT_EQ(ApplyFunction(t, EFFECT_REVERB), 0);
    EXPECT_TRUE(yminShown);
}

} // namespace
