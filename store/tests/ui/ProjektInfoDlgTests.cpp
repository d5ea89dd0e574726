// The project information: INFO texts in and out, the facts shown, the write protection of a
// wave project, the VIP's switches stored however the dialog closes, and the global defaults.
#include "store/ui/ProjektInfoDlg.h"

#include "platform/testing/ui/ModalScript.h"
#include "store/AppProfile.h"
#include "store/OpenFiles.h"
#include "store/PlayList.h"
#include "store/Projekt.h"
#include "store/RecordCopy.h"
#include "store/testing/StoreFixture.h"
#include "store/testing/WavTestFiles.h"
#include "store/SampleOps.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class ProjektInfoDialog : public StoreFixture {
protected:
    // Creates a 16-bit stereo project in memory, so one frame takes four bytes. The kind comes
    // from `kind` alone; the extension in `name` has to be chosen to match by the caller.
    ProjektInfo* Make(int32_t kind, const char* name, int32_t length)
    {
        NewProjektInfo r{};
        r.np_Length = length;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM | MEM_STEREO;
        r.np_Count = 1;
        r.np_Name = name;
        r.np_Directory = folder.c_str();
        r.np_Kind = kind;
        r.np_SampleRate = 44100;
        r.np_Template = 5;
        return CreateProjekt(&r);
    }
    // Queues the click instead of making it, so that a script step can return before the button's
    // handler closes the dialog. The button is the timer's context object: if it is destroyed
    // first, the click is dropped.
    static void Click(CDialog* dlg, int id)
    {
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)), &QAbstractButton::click);
    }
    // Focus on a control of the dialog as a user's click gives it (only inside the active window).
    static QWidget* Focus(CDialog* dlg, int id)
    {
        // Key events need a window that is really active. The wait ends after two seconds at the
        // latest, and its result is ignored, so a window that stays inactive shows up only in
        // later checks.
        if (!dlg->isActiveWindow()) {
            dlg->activateWindow();
            (void)QTest::qWaitForWindowActive(dlg, 2000);
        }
        QWidget* w = dlg->GetDlgItem(id);
        w->setFocus();
        return w;
    }
    // Replaces an edit's text with keystrokes.
    static void Type(CDialog* dlg, int id, const QString& text)
    {
        // Selecting everything first makes the first keystroke replace the old text. An empty
        // `text` sends no key and so leaves the old text standing.
        QWidget* w = Focus(dlg, id);
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->selectAll();
        QTest::keyClicks(w, text);
    }
    // Reads a file of the test folder whole. A file that cannot be opened gives an empty vector,
    // not an error.
    std::vector<uint8_t> Bytes(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs the wave dialog on the project: types `name` into INAM, sets the protection switch
    // with the space key when it differs from `protect`, and closes with Enter.
    static int TypeIntoDialog(ProjektInfo* p, const QString& name, bool protect)
    {
        // The script has to be set before the command is called, because the command returns only
        // after the dialog has closed.
        Script({[&](QWidget* w) {
            auto* dlg = dynamic_cast<CProjektInfoDlg*>(w);
            if (!dlg)
                return false;
            // The typing runs from the event loop after this step has returned. The lambda
            // outlives the step, so it takes the dialog pointer, the name and the switch by value.
            QTimer::singleShot(0, [dlg, name, protect] {
                Type(dlg, kInfoEditIds[0], name);
                // Space toggles the switch, so it is pressed only when the shown state differs
                // from the wanted one; pressing it regardless would undo a state that is already
                // right.
                if (dlg->IsDlgButtonChecked(IDC_INFO_PROTECT) != protect)
                    QTest::keyClick(Focus(dlg, IDC_INFO_PROTECT), Qt::Key_Space);
                // Focus goes back from the switch to the text field, so that Return is sent from
                // there.
                QTest::keyClick(Focus(dlg, kInfoEditIds[0]), Qt::Key_Return);
            });
            return true;
        }});
        return WaveProjektInfoCommand(p);
    }
};

TEST_F(ProjektInfoDialog, GroupedCounts)
{
    // The cases lie on both sides of the first group border (999 and 1000), need two separators
    // (1234567) and carry a sign, which must not count as a digit.
    const std::pair<int64_t, const char*> cases[] = {{0, "0"}, {999, "999"}, {1000, "1.000"}, {1234567, "1.234.567"}, {-45000, "-45.000"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(FormatGroupedCount(n), text);
}

TEST_F(ProjektInfoDialog, AWaveProjectShowsItsFactsAndStoresTextsAndProtection)
{
    ProjektInfo* p = Make(PK_WAVE, "Song.RAP", 1234567);
    ASSERT_NE(p, nullptr);
    SetProjektInfoText(p, 0, "Old name");
    // A fixed value gives the created field something to show. The checks below do not pin the
    // exact text, only that there is one and that it has no newline at its end, as a text from
    // ctime would.
    p->pi_Created[0] = 1000000000;
    QString length, size, name, created;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CProjektInfoDlg*>(w);
        if (!dlg)
            return false;
        // The shown values are read before anything is set, so they prove what the dialog filled
        // in by itself.
        name = dlg->GetDlgItemText(kInfoEditIds[0]);
        length = dlg->GetDlgItemText(IDC_INFO_LENGTH);
        size = dlg->GetDlgItemText(IDC_INFO_SIZE);
        created = dlg->GetDlgItemText(IDC_INFO_CREATED);
        dlg->SetDlgItemText(kInfoEditIds[0], "New name");
        dlg->SetDlgItemText(kInfoEditIds[8], "The Band");  // IART
        dlg->CheckDlgButton(IDC_INFO_PROTECT, 1);
        Click(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(WaveProjektInfoCommand(p), IDOK);
    EXPECT_EQ(name, "Old name");
    EXPECT_EQ(length, "1.234.567");
    EXPECT_EQ(size, "4.938.312");  // 44 + 1234567 frames of two 16-bit values
    EXPECT_FALSE(created.isEmpty());
    EXPECT_FALSE(created.endsWith('\n'));
    EXPECT_STREQ(p->pi_InfoTexts[0], "New name");
    EXPECT_STREQ(p->pi_InfoTexts[8], "The Band");
    EXPECT_TRUE(p->pi_ProjektFlags & kInfoUserProtected);
    // The protection has to reach the sample's track flags as well as the project's own flags.
    EXPECT_TRUE(GetProjektSample(p, 0)->si_TrackFlags & TF_READONLY);

    // Cancel keeps everything; a project that cannot be written offers no switch.
    p->pi_ProjektFlags |= kInfoCannotWrite;
    // Starts as true, so the later check for false also proves that the script step ran.
    bool enabled = true;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CProjektInfoDlg*>(w);
        if (!dlg)
            return false;
        enabled = dlg->GetDlgItem(IDC_INFO_PROTECT)->isEnabled();
        dlg->SetDlgItemText(kInfoEditIds[0], "Thrown away");
        Click(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ(WaveProjektInfoCommand(p), IDCANCEL);
    EXPECT_FALSE(enabled);
    EXPECT_STREQ(p->pi_InfoTexts[0], "New name");
}

// Typed texts and the protection switched with the keyboard reach a WAV opened in place. The
// protection is stored in the project file beside the WAV (which opening the WAV looks for
// first) without touching the WAV, and so is lifting it.
TEST_F(ProjektInfoDialog, AWavOpenedInPlaceKeepsTypedTextsAndItsProtectionBesideIt)
{
    const std::string wav = Put("Take.wav", wavtest::TestWav(2, 44100, 3000));
    // The bytes as they were before the project was opened; both later comparisons with the WAV
    // use them.
    const std::vector<uint8_t> audio = Bytes("Take.wav");
    ProjektInfo* p = OpenWaveProjekt(wav.c_str(), 0, OPEN_WAV_IN_PLACE, 1, nullptr);
    ASSERT_NE(p, nullptr);

    EXPECT_EQ(TypeIntoDialog(p, "Typed take", true), IDOK);
    EXPECT_STREQ(p->pi_InfoTexts[0], "Typed take");
    EXPECT_TRUE(p->pi_ProjektFlags & kInfoUserProtected);
    const std::filesystem::path hdp = dir / "Take.HDP";
    // If the project file is missing, the failure prints the texts the program showed, which may
    // tell why.
    ASSERT_TRUE(std::filesystem::exists(hdp)) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Bytes("Take.wav"), audio);
    // The project is deleted before it is opened again, so that whatever the next checks find must
    // come from the disk and not from memory.
    DeleteProjekt(p);

    // Opened again from its project file: protected, channels too, with the typed name.
    p = OpenWaveProjekt(hdp.string().c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(ui.Texts());
    // The mask covers two bits: the user's protection must be set, while the bit for a project
    // that cannot be written must be clear.
    EXPECT_EQ(p->pi_ProjektFlags & (kInfoUserProtected | kInfoCannotWrite), kInfoUserProtected);
    EXPECT_TRUE(GetProjektSample(p, 0)->si_TrackFlags & TF_READONLY);
    EXPECT_STREQ(p->pi_InfoTexts[0], "Typed take");
    EXPECT_EQ(p->pi_Length, 3000);

    // The dialog now opens with the switch on, so asking for false makes the helper press the
    // space key once.
    EXPECT_EQ(TypeIntoDialog(p, "Open take", false), IDOK);
    EXPECT_FALSE(p->pi_ProjektFlags & kInfoUserProtected);
    DeleteProjekt(p);
    // A third opening shows that lifting the protection was stored too, and not just changed in
    // memory.
    p = OpenWaveProjekt(hdp.string().c_str(), 0, OPEN_HD_PROJEKT, 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->pi_ProjektFlags & kInfoUserProtected);
    EXPECT_FALSE(GetProjektSample(p, 0)->si_TrackFlags & TF_READONLY);
    EXPECT_EQ(Bytes("Take.wav"), audio);
}

TEST_F(ProjektInfoDialog, AVipStoresItsSwitchesHoweverItClosesAndListsItsSources)
{
    ProjektInfo* wave = Make(PK_WAVE, "Take.RAP", 1000);
    ProjektInfo* vip = Make(PK_VIP, "Mix.VIP", 1000);
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(vip, nullptr);
    // Two entries use the same sample of the same wave project, at 0 to 100 and at 200 to 300. The
    // dialog must therefore count two objects but list one source.
    for (int i = 0; i < 2; ++i) {
        PlayListEntry* e = CreatePlayListEntry(__FILE__, __LINE__);
        e->pl_Sample = LockSample(GetProjektSample(wave, 0));
        e->pl_Projekt = wave;
        e->pl_SrcEnd = 100;
        e->pl_Start = i * 200;
        e->pl_End = i * 200 + 100;
        InsertObjectSorted(e, GetProjektSample(vip, 0));
    }
    // The attenuation is the offset of its radio button from IDC_INFO_ATTENUATION: 1 must show the
    // second button checked, and choosing the fourth below must store 3.
    vip->pi_MixAttenuation = 1;
    QStringList sources;
    QString objects;
    bool sixChecked = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CProjektInfoDlg*>(w);
        if (!dlg)
            return false;
        for (int i = 0; i < dlg->GetListBox(IDC_INFO_SOURCES)->count(); ++i)
            sources << dlg->GetListBox(IDC_INFO_SOURCES)->item(i)->text();
        objects = dlg->GetDlgItemText(IDC_INFO_LENGTH);
        sixChecked = dlg->IsDlgButtonChecked(IDC_INFO_ATTENUATION + 1);
        dlg->CheckRadioButton(IDC_INFO_ATTENUATION, IDC_INFO_ATTENUATION + 3, IDC_INFO_ATTENUATION + 3);
        dlg->CheckDlgButton(IDC_INFO_FIX_RECORDED, 1);
        dlg->SetDlgItemText(kInfoEditIds[1], "Mastered");
        // Leaves through the cancel path on purpose. In a wave project's dialog Cancel throws
        // changes away; here the switches and texts must be stored all the same.
        dlg->reject();  // Escape
        return true;
    }});
    VipInfoCommand(vip);
    // The source is listed once, with its full path.
    EXPECT_EQ(sources, QStringList{QString::fromStdString(folder + "Take.RAP")});
    EXPECT_EQ(objects, "2");
    EXPECT_TRUE(sixChecked);
    EXPECT_EQ(vip->pi_MixAttenuation, 3);
    EXPECT_TRUE(vip->pi_ProjektFlags & kInfoFixRecorded);
    EXPECT_STREQ(vip->pi_InfoTexts[1], "Mastered");
}

TEST_F(ProjektInfoDialog, GlobalDefaultsGoOutAndComeBackKeepingFieldsWithoutAKey)
{
    ProjektInfo* p = Make(PK_WAVE, "A.RAP", 1000);
    ASSERT_NE(p, nullptr);
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CProjektInfoDlg*>(w);
        if (!dlg)
            return false;
        dlg->SetDlgItemText(kInfoEditIds[8], "Global Artist");
        // The click on the global button is queued first. Cancel is queued only from a second
        // timer call, so it comes after the defaults have been written. Cancelling drops the
        // project's own edit but not the stored defaults.
        Click(dlg, IDC_INFO_SET_GLOBAL);
        QTimer::singleShot(0, [dlg] { Click(dlg, IDCANCEL); });
        return true;
    }});
    WaveProjektInfoCommand(p);
    EXPECT_EQ(GetIniString("Infos", "IART", ""), "Global Artist");
    WriteIniString("Infos", "ICOP", nullptr);

    ProjektInfo* q = Make(PK_WAVE, "B.RAP", 1000);
    SetProjektInfoText(q, 7, "Own copyright");
    QString artist, copyright;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CProjektInfoDlg*>(w);
        if (!dlg)
            return false;
        Click(dlg, IDC_INFO_GET_GLOBAL);
        // The fetch is itself a queued click, so the fields are read in a later timer call. `dlg`
        // is captured by value because it is a local of the step; the strings can be captured by
        // reference because the test body is still waiting in WaveProjektInfoCommand.
        QTimer::singleShot(0, [&, dlg] {
            artist = dlg->GetDlgItemText(kInfoEditIds[8]);
            copyright = dlg->GetDlgItemText(kInfoEditIds[7]);
            Click(dlg, IDOK);
        });
        return true;
    }});
    WaveProjektInfoCommand(q);
    EXPECT_EQ(artist, "Global Artist");
    EXPECT_EQ(copyright, "Own copyright");
    // OK stores the fetched default in the project, not just in the dialog's field.
    EXPECT_STREQ(q->pi_InfoTexts[8], "Global Artist");
}

} // namespace
