// The conversion commands in a project window, with their real dialogs: "Bitauflösung ändern..."
// in place and into a new 24-bit project, "Speichern im Format..." into two mono records, and the
// multi-card switch and the menu states of the family.
#include "edit/Convert.h"
#include "platform/testing/ui/ModalScript.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/commands/ConvertDocCommands.h"
#include "shell/ui/Zub4Doc.h"
#include "store/OpenFiles.h"
#include "store/Projekt.h"
#include "store/SampleInfo.h"
#include "store/SystemBase.h"
#include "store/testing/WavTestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <strings.h>

namespace {

// Clicks the radio buttons of the dialog of type D (by id) and then OK, as a user does.
template <class D>
ModalStep Choose(std::vector<int> ids, bool* preselected = nullptr, int preselectedId = 0)
{
    return [ids, preselected, preselectedId](QWidget* w) {
        auto* dlg = dynamic_cast<D*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        if (preselected)
            *preselected = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(preselectedId))->isChecked();
        for (int id : ids)
            QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)), Qt::LeftButton);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    };
}

class ConvertDlgTest : public ProjektWindowFixture {
protected:
    ProjektInfo* OpenTake()
    {
        wavtest::WriteFile(dir / "Take.wav", wavtest::TestWav(2, 44100, 4000).b);
        ProjektInfo* p = OpenWaveProjekt((dir / "Take.wav").c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
        QApplication::processEvents();
        return p;
    }
    static ProjektInfo* Named(const char* name)
    {
        for (ProjektInfo* q : ListItems<ProjektInfo>(SysBase->sb_Projekts))
            if (strcasecmp(q->pi_Name, name) == 0)
                return q;
        return nullptr;
    }
    static bool Enabled(ProjektInfo* p, unsigned id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        GetProjektDocument(p)->DispatchOwnMap(id, CN_UPDATE_COMMAND_UI, &ui, false);
        return ui.m_bEnabled;
    }
};

TEST_F(ConvertDlgTest, BitResolutionInPlaceAndIntoATwentyFourBitProject)
{
    ProjektInfo* p = OpenTake();
    ASSERT_NE(p, nullptr) << ui.LastText();
    EXPECT_TRUE(Enabled(p, 33263));
    EXPECT_FALSE(Enabled(p, 33262));

    // 12 bits keep the width: the WAV itself changes, in one step.
    bool sixteenShown = false;
    Script({Choose<CBitResolutionDialog>({IDC_BITS_FIRST + 11}, &sixteenShown, IDC_BITS_FIRST + 15)});
    ASSERT_TRUE(GetProjektDocument(p)->DispatchOwnMap(32914, CN_COMMAND, nullptr, false));
    EXPECT_TRUE(sixteenShown);
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 12);
    EXPECT_EQ(GetProjektSample(p, 0)->si_MaxValue, 2047);

    // "24 Bit": a new project named in the file dialog, with its own window.
    ui.QueueFileAnswer(folder + "Take_24b.HDP");
    Script({Choose<CBitResolutionDialog>({IDC_BITS_FIRST + 16})});
    ASSERT_TRUE(GetProjektDocument(p)->DispatchOwnMap(32914, CN_COMMAND, nullptr, false));
    QApplication::processEvents();
    ProjektInfo* wide = Named("Take_24b.HDP");
    ASSERT_NE(wide, nullptr) << ui.LastText();
    EXPECT_EQ(GetProjektSample(wide, 0)->si_Bits, 24);
    EXPECT_NE(GetProjektDocument(wide), nullptr);
    EXPECT_TRUE(Enabled(wide, 33262));
}

// A float WAV opened in place: "Bitauflösung ändern..." shows no bit count chosen and keeps OK grey
// until one is, and "24 Bit" rewrites the file itself as 24-bit integers; the dialog then shows
// "24 Bit" chosen; the float format in place makes it floats again.
TEST_F(ConvertDlgTest, FloatFileToTwentyFourBitsAndBackInPlace)
{
    wavtest::WriteFloatWav(dir / "Float.wav", {1.5f, 0.5f, -0.25f, -1.0f}, 2);
    ProjektInfo* p = OpenWaveProjekt((dir / "Float.wav").c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    QApplication::processEvents();
    ASSERT_NE(p, nullptr) << ui.LastText();
    ASSERT_EQ(GetProjektSample(p, 0)->si_Bits, 32);
    bool anyShown = true, okGrey = false;
    const ModalStep choose = Choose<CBitResolutionDialog>({IDC_BITS_FIRST + 16});
    Script({[&anyShown, &okGrey, choose](QWidget* w) {
        auto* dlg = dynamic_cast<CBitResolutionDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        okGrey = !dlg->GetDlgItem(IDOK)->isEnabled();
        anyShown = false;
        for (int i = 0; i < 17; ++i)
            anyShown = anyShown || qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_BITS_FIRST + i))->isChecked();
        return choose(w);
    }});
    ASSERT_TRUE(GetProjektDocument(p)->DispatchOwnMap(32914, CN_COMMAND, nullptr, false));
    QApplication::processEvents();
    EXPECT_FALSE(anyShown);
    EXPECT_TRUE(okGrey);
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 24) << ui.LastText();
    const std::vector<uint8_t> narrow = wavtest::ReadFile(dir / "Float.wav");
    ASSERT_GE(narrow.size(), 44u + 12u);
    EXPECT_EQ(narrow[20], 1) << "PCM";
    EXPECT_EQ(narrow[34], 24) << "bits";
    // 1.5 is limited to full scale, 0.5 is half of it.
    EXPECT_EQ(std::vector<uint8_t>(narrow.begin() + 44, narrow.begin() + 50),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x40}));
    EXPECT_EQ(narrow.size(), 44u + 12u);

    bool twentyFourShown = false, okShown = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CBitResolutionDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        twentyFourShown = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_BITS_FIRST + 16))->isChecked();
        okShown = dlg->GetDlgItem(IDOK)->isEnabled();
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL)), &QAbstractButton::click);
        return true;
    }});
    ASSERT_TRUE(GetProjektDocument(p)->DispatchOwnMap(32914, CN_COMMAND, nullptr, false));
    QApplication::processEvents();
    EXPECT_TRUE(twentyFourShown);
    EXPECT_TRUE(okShown);

    // The menu offers "auf 24 Bit" to 16-bit projects only; its function takes a 24-bit one to floats.
    EXPECT_FALSE(Enabled(p, 33263));
    ASSERT_EQ(ConvertProjektBitsQuick(p, 1), p) << ui.LastText();
    EXPECT_EQ(GetProjektSample(p, 0)->si_Bits, 32);
    const std::vector<uint8_t> wide = wavtest::ReadFile(dir / "Float.wav");
    EXPECT_EQ(wide.size(), 44u + 16u);
    EXPECT_EQ(wide[20], 3) << "float";
}

TEST_F(ConvertDlgTest, SaveInFormatMakesTwoMonoRecords)
{
    ProjektInfo* p = OpenTake();
    ASSERT_NE(p, nullptr) << ui.LastText();
    ui.QueueFileAnswer(folder + "Split.HDP");
    bool stereoShown = false;
    Script({Choose<CSaveFormatDialog>({IDC_FORMAT_NEW_LAYOUT + 1, IDC_FORMAT_NEW_STORAGE + 1}, &stereoShown,
                                      IDC_FORMAT_OLD_LAYOUT + 2)});
    ASSERT_TRUE(GetProjektDocument(p)->DispatchOwnMap(32984, CN_COMMAND, nullptr, false));
    QApplication::processEvents();
    EXPECT_TRUE(stereoShown);
    ProjektInfo* split = Named("Split.HDP");
    ASSERT_NE(split, nullptr) << ui.LastText();
    EXPECT_EQ(split->pi_Mode, 2);
    EXPECT_EQ(split->pi_Length, 4000);
    EXPECT_EQ(p->pi_Mode, 1);
}

TEST_F(ConvertDlgTest, MultiCardPlaybackTwiceReturnsToOneCard)
{
    NewProjektInfo r{};
    r.np_Length = 1000;
    r.np_Bits = 16;
    r.np_Flags = MEM_RAM;
    r.np_Count = 2;
    r.np_Name = "Multi.VIP";
    r.np_Directory = folder.c_str();
    r.np_Kind = PK_VIP;
    r.np_SampleRate = 44100;
    ProjektInfo* vip = CreateProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_OutputCount = 1;
    ToggleMultiCardPlayback(vip);
    EXPECT_EQ(vip->pi_OutputCount, 2);
    EXPECT_EQ(vip->pi_MultiCardSwitch.wb_State & 1, 1);
    ToggleMultiCardPlayback(vip);
    EXPECT_EQ(vip->pi_OutputCount, 1);
    EXPECT_EQ(vip->pi_MultiCardSwitch.wb_State & 1, 0);
}

} // namespace
