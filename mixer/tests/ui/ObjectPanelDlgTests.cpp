// The object panel, driven offscreen as a user would: typed fields left with Tab, clicked
// switches, buttons and turned knobs. Each handler's effect shows on the edited object, and what
// changed reaches the other selected object (at OK, or at once by the fade-in's cosine buttons);
// Cancel puts both back. The knobs report through the program-wide pointer only, which the
// program leaves unset: while it is null a turned knob changes nothing.
#include "mixer/ui/ObjectPanelDlg.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QDial>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "edit/ObjectNudge.h"
#include "edit/ObjectPanel.h"
#include "edit/testing/TestEditWindows.h"
#include "edit/testing/VipFixture.h"
#include "effects/EqEffect.h"
#include "effects/SampleBlocks.h"
#include "effects/SliderLaws.h"
#include "effects/ui/DynamicsDlg.h"
#include "effects/ui/ParaEqDlg.h"
#include "engine/display/PositionText.h"
#include "engine/play/OutputUnits.h"
#include "engine/play/PlayCycle.h"
#include "engine/testing/PlaybackTesting.h"
#include "platform/Driver.h"
#include "platform/VirtualDevices.h"
#include "platform/testing/ui/ModalScript.h"

namespace {

// Types into a field with the keys, over what it held, and leaves it with Tab.
void PanelType(CDialog* dlg, int id, const QString& text)
{
    // Focus changes reach the field only in an active window, and leaving the field is what makes
    // the dialog take the text. The wait is limited to two seconds and its result is not checked.
    if (!dlg->isActiveWindow()) {
        dlg->activateWindow();
        (void)QTest::qWaitForWindowActive(dlg, 2000);
    }
    auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    // With all text selected, the first key replaces the old value instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

void PanelClick(CDialog* dlg, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id));
    ASSERT_NE(button, nullptr) << id;
    // A check box or radio button reacts on its indicator and label, not on the empty space beside
    // them. Six pixels from the left at half height hits the indicator, where the centre of a wide
    // button might miss.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QString PanelText(CDialog* dlg, int id)
{
    return dlg->GetDlgItemText(id);
}

// While it lives, the panel's knobs report to the panel.
struct KnobsReportTo {
    // The earlier value of the pointer is not kept. Two of these must not be nested, since the end
    // of the inner one would unset the pointer for the outer one too.
    explicit KnobsReportTo(CObjectPanelDlg* dlg) { ObjectPanelDialog = dlg; }
    ~KnobsReportTo() { ObjectPanelDialog = nullptr; }
};

// Two selected objects on different tracks, each 20000 samples long but with different places,
// source offsets and volumes. That shows whether a change reached the second object, and whether
// it was carried over as a shift or as a value.
class ObjectPanelDlgTest : public VipFixture {
protected:
    PlayListEntry* edited = nullptr;
    PlayListEntry* second = nullptr;  // the other selected object
    TestEditWindows windows;
    std::unique_ptr<ScopedEditWindows> useWindows;
    std::unique_ptr<CObjectPanelDlg> dlg;

    void SetUp() override
    {
        VipFixture::SetUp();
        useWindows = std::make_unique<ScopedEditWindows>(windows);
        edited = Object(Track(0), 10000, 30000, 1000, OBJ_SELECTED);
        second = Object(Track(1), 50000, 70000, 5000, OBJ_SELECTED);
        // Differs from the edited object's 0xFFFF, so a volume that was not copied can be told
        // from one that was.
        second->pl_Volume = 40000;
    }
    void TearDown() override
    {
        // The panel goes first because it works on the VIP and its objects. The edit windows stay
        // in place until it is gone, and the base fixture takes the VIP down last.
        dlg.reset();
        ObjectPanelDialog = nullptr;
        useWindows.reset();
        VipFixture::TearDown();
    }
    // The panel on the edited object, shown without a modal loop of its own.
    CObjectPanelDlg* Open()
    {
        // The fixture owns the panel; callers get a borrowed pointer that is valid until TearDown
        // or the next Open.
        dlg = std::make_unique<CObjectPanelDlg>(vip, edited);
        dlg->Create();
        dlg->show();
        dlg->activateWindow();
        (void)QTest::qWaitForWindowActive(dlg.get(), 2000);
        return dlg.get();
    }
};

// One row of the table below. The steps run in the order act, onObject, OK, copied, each row on a
// freshly built VIP.
struct PanelCase {
    const char* name;
    std::function<void(CObjectPanelDlg*)> act;
    // The edited object and the panel after the action (before OK).
    std::function<void(const PlayListEntry*, CObjectPanelDlg*)> onObject;
    // The other selected object after OK.
    std::function<void(const PlayListEntry*)> copied;
};

TEST_F(ObjectPanelDlgTest, EachHandlerChangesTheObjectAndOkCopiesIt)
{
    // A volume of 65535 is 0 dB, so -6 dB is 10^(-0.3) * 65535, or 32845 once the fraction is cut
    // off.
    const double minus6 = std::pow(10.0, -6.0 * 0.05) * 65535.0;
    const PanelCase cases[] = {
        {"start in samples",
         [](CObjectPanelDlg* d) { PanelType(d, TimeFieldsFirst.samples, "12000"); },
         [](const PlayListEntry* o, CObjectPanelDlg*) {
             EXPECT_EQ(o->pl_Start, 12000);
             // Typing a start moves the whole object: the end goes along from 30000 to 32000, the
             // length stays 20000 and the source offset is untouched.
             EXPECT_EQ(o->pl_End, 32000);
             EXPECT_EQ(o->pl_SrcStart, 1000);
         },
         [](const PlayListEntry* o) {
             // The other object is shifted by the same 2000 samples, from 50000 to 52000; it does
             // not take over the typed 12000.
             EXPECT_EQ(o->pl_Start, 52000);
             EXPECT_EQ(o->pl_End, 72000);
         }},
        {"length in samples",
         [](CObjectPanelDlg* d) { PanelType(d, TimeFieldsSecond.samples, "15000"); },
         [](const PlayListEntry* o, CObjectPanelDlg*) {
             // The start stays and the end follows the length: 10000 + 15000 on the track, 1000 +
             // 15000 in the source.
             EXPECT_EQ(o->pl_End, 25000);
             EXPECT_EQ(o->pl_SrcEnd, 16000);
         },
         [](const PlayListEntry* o) {
             EXPECT_EQ(o->pl_Start, 50000);
             EXPECT_EQ(o->pl_End, 65000);
         }},
        {"length beyond the source",
         [](CObjectPanelDlg* d) { PanelType(d, TimeFieldsSecond.samples, "900000"); },
         [](const PlayListEntry* o, CObjectPanelDlg*) { EXPECT_EQ(o->pl_SrcEnd, kWaveLength); },
         [](const PlayListEntry* o) { EXPECT_EQ(o->pl_SrcEnd, kWaveLength); }},
        {"fade-in in milliseconds",
         [](CObjectPanelDlg* d) { PanelType(d, IDC_OP_FADEIN, "100"); },
         [](const PlayListEntry* o, CObjectPanelDlg*) { EXPECT_EQ(o->pl_FadeIn, 4410); },
         [](const PlayListEntry* o) { EXPECT_EQ(o->pl_FadeIn, 4410); }},
        {"fade-out typed negative, then fade-in set and reset to 0",
         [](CObjectPanelDlg* d) {
             // A negative length is taken as 0. The fade-in is then set to 50 ms first, so that
             // the zero button has something to reset.
             PanelType(d, IDC_OP_FADEOUT, "-20");
             PanelType(d, IDC_OP_FADEIN, "50");
             PanelClick(d, IDC_OP_FADEIN_ZERO);
         },
         [](const PlayListEntry* o, CObjectPanelDlg* d) {
             EXPECT_EQ(o->pl_FadeOut, 0);
             EXPECT_EQ(o->pl_FadeIn, 0);
             EXPECT_EQ(PanelText(d, IDC_OP_FADEIN), "0");
         },
         [](const PlayListEntry* o) { EXPECT_EQ(o->pl_FadeIn, 0); }},
        {"name up to 29 characters",
         [](CObjectPanelDlg* d) { PanelType(d, IDC_OP_NAME, "Gitarre links und rechts, Take 12"); },
         [](const PlayListEntry* o, CObjectPanelDlg*) { EXPECT_STREQ(o->pl_Name, "Gitarre links und rechts, Tak"); },
         [](const PlayListEntry* o) { EXPECT_STREQ(o->pl_Name, "Gitarre links und rechts, Tak"); }},
        {"volume in dB, the knob follows",
         [](CObjectPanelDlg* d) { PanelType(d, IDC_OP_VOLUME, "-6"); },
         [=](const PlayListEntry* o, CObjectPanelDlg* d) {
             EXPECT_EQ(o->pl_Volume, int32_t(minus6));
             // The upper branch of the knob's law: 0 dB stands at 90 and each dB is 3.3333 steps,
             // so -6 dB gives 70.
             EXPECT_EQ(d->Knob(IDC_OP_KNOB_VOLUME)->value(), int(std::lround(-6 * 3.3333 + 90)));
         },
         [=](const PlayListEntry* o) { EXPECT_EQ(o->pl_Volume, int32_t(minus6)); }},
        {"volume limited to 200 dB",
         [](CObjectPanelDlg* d) { PanelType(d, IDC_OP_VOLUME, "300"); },
         [](const PlayListEntry* o, CObjectPanelDlg*) { EXPECT_EQ(o->pl_Volume, INT32_MAX); },
         [](const PlayListEntry* o) { EXPECT_EQ(o->pl_Volume, INT32_MAX); }},
        {"volume below -10 dB on the knob's lower branch, then back to 0 dB",
         [](CObjectPanelDlg* d) {
             PanelType(d, IDC_OP_VOLUME, "-30");
             // The upper branch would give about 90 - 100 = -10 here, below the knob's range. The
             // lower branch takes one step for each dB: -30 + 70 = 40.
             EXPECT_EQ(d->Knob(IDC_OP_KNOB_VOLUME)->value(), 40);
             PanelClick(d, IDC_OP_VOLUME_ZERO);
         },
         [](const PlayListEntry* o, CObjectPanelDlg* d) {
             // 0 dB is the object's starting volume, so by the time of OK the panel finds no
             // difference in it.
             EXPECT_EQ(o->pl_Volume, 0xFFFF);
             EXPECT_EQ(d->Knob(IDC_OP_KNOB_VOLUME)->value(), 90);
             EXPECT_EQ(PanelText(d, IDC_OP_VOLUME), "0.0");
         },
         // Back where it was: nothing to copy.
         [](const PlayListEntry* o) { EXPECT_EQ(o->pl_Volume, 40000); }},
        {"flag switches",
         [](CObjectPanelDlg* d) {
             for (int id : {IDC_OP_RAW, IDC_OP_SWAP, IDC_OP_INVERT_LEFT, IDC_OP_INVERT_RIGHT, IDC_OP_MUTE_LEFT,
                            IDC_OP_MUTE_RIGHT})
                 PanelClick(d, id);
             PanelClick(d, IDC_OP_SWAP);  // and off again
         },
         [](const PlayListEntry* o, CObjectPanelDlg*) {
             // Six switches were clicked and one of them clicked off again, so five bits remain.
             // The mask also covers 0x10000 and 0x40000, which must be clear.
             EXPECT_EQ(o->pl_ObjFlags & 0x3F0080u, 0x20000u | 0x80000u | 0x100000u | 0x200000u | 0x80u);
         },
         [](const PlayListEntry* o) {
             EXPECT_EQ(o->pl_ObjFlags & 0x3F0080u, 0x20000u | 0x80000u | 0x100000u | 0x200000u | 0x80u);
         }},
        {"two pans: captions and knobs reset",
         [](CObjectPanelDlg* d) { PanelClick(d, IDC_OP_LAW_TWOPAN); },
         [](const PlayListEntry* o, CObjectPanelDlg* d) {
             // The two laws exclude each other: setting one flag clears the other. The two fields
             // get new meanings, so they are reset to left and right ends.
             EXPECT_TRUE(o->pl_ObjFlags & OBJ_TWOPAN);
             EXPECT_FALSE(o->pl_ObjFlags & OBJ_PANLAW);
             EXPECT_EQ(o->pl_Balance, -1.0f);
             EXPECT_EQ(o->pl_Width, 1.0f);
             EXPECT_EQ(PanelText(d, IDC_OP_BALANCE_CAPTION), "Pan l");
             EXPECT_EQ(PanelText(d, IDC_OP_WIDTH_CAPTION), "Pan r");
             // These knobs run from 0 to 200 with the middle at 100, and the field is (knob - 100)
             // / 100: 0 gives -1 and 200 gives 1.
             EXPECT_EQ(d->Knob(IDC_OP_KNOB_BALANCE)->value(), 0);
             EXPECT_EQ(d->Knob(IDC_OP_KNOB_WIDTH)->value(), 200);
         },
         [](const PlayListEntry* o) {
             EXPECT_TRUE(o->pl_ObjFlags & OBJ_TWOPAN);
             EXPECT_EQ(o->pl_Balance, -1.0f);
         }},
        {"pan law after two pans",
         [](CObjectPanelDlg* d) {
             PanelClick(d, IDC_OP_LAW_TWOPAN);
             PanelClick(d, IDC_OP_LAW_PANLAW);
         },
         [](const PlayListEntry* o, CObjectPanelDlg* d) {
             EXPECT_TRUE(o->pl_ObjFlags & OBJ_PANLAW);
             EXPECT_FALSE(o->pl_ObjFlags & OBJ_TWOPAN);
             // Leaving two pans must not keep the hard left -1 as a balance, so the value returns
             // to the middle along with the caption.
             EXPECT_EQ(o->pl_Balance, 0.0f);
             EXPECT_EQ(PanelText(d, IDC_OP_BALANCE_CAPTION), "Balance");
         },
         [](const PlayListEntry* o) {
             EXPECT_TRUE(o->pl_ObjFlags & OBJ_PANLAW);
             EXPECT_FALSE(o->pl_ObjFlags & OBJ_TWOPAN);
         }},
        {"colours",
         [this](CObjectPanelDlg* d) {
             // Takes the place of the colour dialog: it writes the chosen colour and returns 1 for
             // a confirmed choice. It must be set before the click that asks for it, and is
             // replaced between the two clicks so that the two colours cannot be mixed up.
             windows.chooseColor = [](uint32_t* c) {
                 *c = 0x123456;
                 return 1;
             };
             PanelClick(d, IDC_OP_FORECOLOR);
             windows.chooseColor = [](uint32_t* c) {
                 *c = 0x00FF00;
                 return 1;
             };
             PanelClick(d, IDC_OP_BACKCOLOR);
         },
         [](const PlayListEntry* o, CObjectPanelDlg*) {
             EXPECT_EQ(o->pl_ForeColor, 0x123456);
             EXPECT_EQ(o->pl_BackColor, 0x00FF00u);
         },
         [](const PlayListEntry* o) {
             EXPECT_EQ(o->pl_ForeColor, 0x123456);
             EXPECT_EQ(o->pl_BackColor, 0x00FF00u);
         }},
        {"fade shapes, typed kind and slider",
         [](CObjectPanelDlg* d) {
             PanelClick(d, IDC_OP_IN_EXP);
             PanelClick(d, IDC_OP_OUT_SINCOS);
             // The typed kind replaces the one the button has just set. The slider has no negative
             // values and shows kind + 100, so 40 stands at 140.
             PanelType(d, IDC_OP_IN_KIND, "40");
             EXPECT_EQ(qobject_cast<QAbstractSlider*>(d->GetDlgItem(IDC_OP_IN_SLIDER))->value(), 140);
         },
         [](const PlayListEntry* o, CObjectPanelDlg*) {
             EXPECT_EQ(o->pl_FadeInKind, 40);
             EXPECT_FALSE(o->pl_ObjFlags & OBJ_COSFADEIN);
             // This shape is a kind of -100 together with the cosine flag; the kind alone does not
             // tell it from the plain curve.
             EXPECT_EQ(o->pl_FadeOutKind, -100);
             EXPECT_TRUE(o->pl_ObjFlags & OBJ_COSFADEOUT);
         },
         [](const PlayListEntry* o) {
             EXPECT_EQ(o->pl_FadeInKind, 40);
             EXPECT_EQ(o->pl_FadeOutKind, -100);
             EXPECT_TRUE(o->pl_ObjFlags & OBJ_COSFADEOUT);
         }},
        {"fade-out slider",
         [](CObjectPanelDlg* d) {
             // The way back from slider to kind: 70 - 100 = -30. The object, the number field and
             // the drawn curves must all agree on it.
             qobject_cast<QAbstractSlider*>(d->GetDlgItem(IDC_OP_OUT_SLIDER))->setValue(70);
         },
         [](const PlayListEntry* o, CObjectPanelDlg* d) {
             EXPECT_EQ(o->pl_FadeOutKind, -30);
             EXPECT_EQ(d->GetDlgItemInt(IDC_OP_OUT_KIND), -30);
             EXPECT_EQ(d->Curves().outKind, -30);
         },
         [](const PlayListEntry* o) { EXPECT_EQ(o->pl_FadeOutKind, -30); }},
        {"fade defaults from the settings",
         [](CObjectPanelDlg* d) {
             // Changed after the panel was opened, so the button has to read the settings at the
             // click.
             Settings.CrossFadeTime = 10;
             Settings.CrossFadeLinLogIn = -50;
             Settings.CrossFadeInFlags = 1;
             Settings.CrossFadeLinLogOut = 20;
             Settings.CrossFadeOutFlags = 0;
             PanelClick(d, IDC_OP_DEFAULTS_GET);
         },
         [](const PlayListEntry* o, CObjectPanelDlg* d) {
             // 10 ms at 44100 samples a second is 441 samples, used for both fades.
             EXPECT_EQ(o->pl_FadeIn, 441);
             EXPECT_EQ(o->pl_FadeOut, 441);
             EXPECT_EQ(o->pl_FadeInKind, -50);
             // The lowest bit of each flags setting decides on the cosine: 1 for the fade-in sets
             // it, 0 for the fade-out clears it.
             EXPECT_TRUE(o->pl_ObjFlags & OBJ_COSFADEIN);
             EXPECT_EQ(o->pl_FadeOutKind, 20);
             EXPECT_FALSE(o->pl_ObjFlags & OBJ_COSFADEOUT);
             EXPECT_EQ(PanelText(d, IDC_OP_FADEIN), "10");
         },
         [](const PlayListEntry* o) {
             EXPECT_EQ(o->pl_FadeIn, 441);
             EXPECT_EQ(o->pl_FadeInKind, -50);
         }},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so that state is taken down first. Each row
        // then starts from unchanged objects, and the last row's state is left to the framework's
        // own TearDown. The lambdas stay valid because they get the new objects as arguments.
        TearDown();
        SetUp();
        CObjectPanelDlg* d = Open();
        c.act(d);
        c.onObject(edited, d);
        // Read after the action, so the rise checked below comes from OK itself, even in the row
        // whose volume ended where it began.
        const int32_t changes = vip->pi_Changes;
        PanelClick(d, IDOK);
        EXPECT_EQ(d->m_nModalResult, IDOK);
        c.copied(second);
        EXPECT_GT(vip->pi_Changes, changes);
        EXPECT_EQ(CheckVipInvariants(), "");
    }
}

// The time-code fields refresh themselves and their bars fields; a start typed as time code is
// read in the project's frames. At 120 beats a minute in 4/4 a bar is two seconds.
TEST_F(ObjectPanelDlgTest, TimeCodeFieldsAndBars)
{
    // Tempo and bar have to be set before Open, which fills the bars fields from them.
    vip->pi_BeatsPerBar = 4;
    vip->pi_BeatUnit = 4;
    vip->pi_Tempo = 120.0;
    vip->pi_PPQ = 960;
    char code[64];
    // The text is made with the VIP's own format, so the test does not depend on a particular
    // frame rate.
    FormatTimeCode(vip, 88200, code);
    CObjectPanelDlg* d = Open();
    // A beat is 22050 samples at 120 beats a minute: 10000 / 22050 * 960 gives 435 ticks. A
    // position counts bars and beats from 1.
    EXPECT_EQ(PanelText(d, TimeFieldsFirst.bars), "001:01:435");  // 10000 frames: 0.45 of a beat
    PanelType(d, TimeFieldsFirst.timeCode, QString::fromUtf8(code));
    EXPECT_EQ(edited->pl_Start, 88200);
    EXPECT_EQ(PanelText(d, TimeFieldsFirst.timeCode), QString::fromUtf8(code));
    // 88200 samples are two seconds, exactly one bar, so the position is the first beat of bar 2.
    EXPECT_EQ(PanelText(d, TimeFieldsFirst.bars), "002:01:000");
    // The samples field groups thousands with a dot.
    EXPECT_EQ(PanelText(d, TimeFieldsFirst.samples), "88.200");

    // A length of one second: two beats, counted from 0.
    FormatTimeCode(vip, 44100, code);
    PanelType(d, TimeFieldsSecond.timeCode, QString::fromUtf8(code));
    // The length field keeps the start and moves the end to 88200 + 44100.
    EXPECT_EQ(edited->pl_End - edited->pl_Start, 44100);
    EXPECT_EQ(PanelText(d, TimeFieldsSecond.bars), "000:02:000");
}

// The knobs change nothing while the program-wide pointer is unset, as in the program; through
// it each knob sets its field of the object with its law.
TEST_F(ObjectPanelDlgTest, KnobsReportOnlyThroughTheProgramWidePointer)
{
    CObjectPanelDlg* d = Open();
    ASSERT_EQ(ObjectPanelDialog, nullptr);
    // The dial itself still moves to 120; only the object stays as it was. The next value has to
    // differ from 120, because a dial sends no signal when it is set to the value it already has.
    d->Knob(IDC_OP_KNOB_BALANCE)->setValue(120);
    EXPECT_EQ(edited->pl_Balance, 0.0f);

    KnobsReportTo report(d);
    d->Knob(IDC_OP_KNOB_BALANCE)->setValue(150);
    EXPECT_EQ(edited->pl_Balance, 0.5f);
    // The caption shows what is left of the quieter side in dB: a balance of 0.5 leaves half, -6.0
    // dB, and a balance of -1 leaves nothing, shown as "off".
    EXPECT_EQ(PanelText(d, IDC_OP_BALANCE_TEXT), "r:-6.0");
    d->Knob(IDC_OP_KNOB_BALANCE)->setValue(0);
    EXPECT_EQ(PanelText(d, IDC_OP_BALANCE_TEXT), "l:off");
    d->Knob(IDC_OP_KNOB_WIDTH)->setValue(50);
    EXPECT_EQ(edited->pl_Width, -0.5f);
    // The width caption goes by the value: -0.5 reads as mono, 0 as stereo and 0.6 as enhanced.
    EXPECT_EQ(PanelText(d, IDC_OP_WIDTH_TEXT), "Mono");
    d->Knob(IDC_OP_KNOB_WIDTH)->setValue(160);
    EXPECT_EQ(PanelText(d, IDC_OP_WIDTH_TEXT), "Enhan.");
    d->Knob(IDC_OP_KNOB_WIDTH)->setValue(100);
    EXPECT_EQ(PanelText(d, IDC_OP_WIDTH_TEXT), "Stereo");

    d->Knob(IDC_OP_KNOB_VOLUME)->setValue(62);
    // The lower branch in the other direction: 62 - 70 = -8 dB. The next value, 100, is on the
    // upper branch: (100 - 90) / 3.3333 is about 3 dB.
    EXPECT_EQ(edited->pl_Volume, ObjectVolumeOfDb(-8.0));
    d->Knob(IDC_OP_KNOB_VOLUME)->setValue(100);
    EXPECT_EQ(edited->pl_Volume, ObjectVolumeOfDb(10.0 / 3.3333));
    // The text is compared with the stored volume turned back into dB, since storing it as a whole
    // number rounds it a little.
    EXPECT_EQ(PanelText(d, IDC_OP_VOLUME), QString::asprintf("%.1f", ObjectVolumeDb(edited->pl_Volume)));

    // EQ band 2 at +10 dB: its filter is the one the EQ engine computes for those values.
    d->Knob(IDC_OP_KNOB_EQ2)->setValue(150);
    // EQ knobs have 0 dB at 100 and five steps for each dB, so 150 gives +10. The knob's number
    // counts from 1, the band index from 0.
    EXPECT_EQ(edited->pl_EQ.eq_Band[1].eb_Level, 10.0f);
    MixEqBands eq = edited->pl_EQ;
    EqBandFilter expected[3] = {};
    ComputeTrackEqCurve(eq, expected, 44100);
    EXPECT_EQ(edited->pl_EqFilters[1].ef_K1, expected[1].ef_K1);
    EXPECT_EQ(edited->pl_EqFilters[1].ef_Sum, expected[1].ef_Sum);
    // Without this, two filters that were both left at zero would pass as equal.
    EXPECT_NE(edited->pl_EqFilters[1].ef_Sum, 0.0f);

    d->Knob(IDC_OP_KNOB_RATIO)->setValue(30);
    // The ratio's law depends on the type of the dynamics section, so the expected value is
    // computed with the object's own type.
    EXPECT_FLOAT_EQ(edited->pl_Dynamics.ds_Ratio, float(DynRatioFromSlider(30, edited->pl_Dynamics.ds_Typ)));
    d->Knob(IDC_OP_KNOB_THRESHOLD)->setValue(300);
    // The threshold knob counts tenths of a dB downwards: 300 is -30.0 dB. The level derived from
    // it must be filled in as well.
    EXPECT_FLOAT_EQ(edited->pl_Dynamics.ds_Thres, -30.0f);
    EXPECT_NE(edited->pl_Dynamics.ds_ThresLevel, 0.0f);

    PanelClick(d, IDOK);
    // The balance was last turned to 0 on the knob, the hard left end, and that final value is
    // what OK copies.
    EXPECT_EQ(second->pl_Balance, -1.0f);
    EXPECT_EQ(second->pl_Width, 0.0f);  // back where it was: not copied
    EXPECT_EQ(second->pl_Volume, edited->pl_Volume);
    EXPECT_EQ(second->pl_EQ.eq_Band[1].eb_Level, 10.0f);
    EXPECT_EQ(second->pl_EqFilters[1].ef_Sum, edited->pl_EqFilters[1].ef_Sum);
    EXPECT_FLOAT_EQ(second->pl_Dynamics.ds_Thres, -30.0f);
}

// A double click on an EQ knob opens the parametric EQ on the object's bands, on a dynamics knob
// the compressor dialog on the object's section.
TEST_F(ObjectPanelDlgTest, DoubleClickOpensTheEqAndTheCompressorOnTheObject)
{
    CObjectPanelDlg* d = Open();
    KnobsReportTo report(d);
    bool sawEq = false;
    // The script has to be set before the double click, which does not return until the dialog it
    // opens is closed. Returning false means that the widget is not the awaited dialog or is not
    // visible yet; true ends the step.
    Script({[&](QWidget* w) {
        auto* eq = dynamic_cast<CParaEqDialog*>(w);
        if (!eq || !eq->isVisible())
            return false;
        sawEq = true;
        PanelType(eq, PeqGainEdit(2), "-4.5");
        // The click on OK is queued, so the script step has returned before the dialog starts to
        // close.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(eq->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    QTest::mouseDClick(d->Knob(IDC_OP_KNOB_EQ3), Qt::LeftButton);
    // Shows that the dialog really came up; the value checks alone would not say which part
    // failed.
    EXPECT_TRUE(sawEq);
    EXPECT_EQ(edited->pl_EQ.eq_Band[2].eb_Level, -4.5f);
    // After the dialog closes, the panel's knob must follow the new gain, and the band's filter
    // must be computed again.
    EXPECT_EQ(d->Knob(IDC_OP_KNOB_EQ3)->value(), KnobOfEqGain(-4.5f));
    EXPECT_NE(edited->pl_EqFilters[2].ef_Sum, 0.0f);

    bool sawCompressor = false;
    Script({[&](QWidget* w) {
        auto* c = dynamic_cast<CCompressorDialog*>(w);
        if (!c || !c->isVisible())
            return false;
        sawCompressor = true;
        PanelType(c, IDC_DYN_RATIO, "3");
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(c->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    QTest::mouseDClick(d->Knob(IDC_OP_KNOB_RATIO), Qt::LeftButton);
    EXPECT_TRUE(sawCompressor);
    EXPECT_FLOAT_EQ(edited->pl_Dynamics.ds_Ratio, 3.0f);
    // As with the EQ, the knob is moved to match the ratio typed in the dialog.
    EXPECT_EQ(d->Knob(IDC_OP_KNOB_RATIO)->value(), DynRatioSliderValue(3.0, edited->pl_Dynamics.ds_Typ));

    PanelClick(d, IDOK);
    EXPECT_EQ(second->pl_EQ.eq_Band[2].eb_Level, -4.5f);
    EXPECT_FLOAT_EQ(second->pl_Dynamics.ds_Ratio, 3.0f);
}

// "Normalisieren" gives every selected object the gain that brings the common peak to full
// scale, and the panel shows the edited object's new volume.
TEST_F(ObjectPanelDlgTest, NormaliseShowsTheNewVolume)
{
    SampleInfo* s = Source();
    std::vector<float> quiet(100, 8192.0f);
    // The samples lie at 6000 in the source, inside the stretch from 1000 that the edited object
    // plays and the one from 5000 that the other plays. The loud spot is therefore common to both.
    ASSERT_EQ(WriteValues(s, 6000, quiet), 1);
    CObjectPanelDlg* d = Open();
    PanelClick(d, IDC_OP_NORMALIZE);
    // Full scale over peak, times the 0 dB volume: 32767 * 65535 / 8192 is 262132, a little under
    // four times 0xFFFF. The product still fits into 32 bits.
    EXPECT_EQ(edited->pl_Volume, 32767 * 65535 / 8192);
    EXPECT_EQ(PanelText(d, IDC_OP_VOLUME), QString::asprintf("%.1f", ObjectVolumeDb(edited->pl_Volume)));
    // Checked without OK: the button works on the whole selection at once, and the other object's
    // 40000 is replaced, not multiplied.
    EXPECT_EQ(second->pl_Volume, edited->pl_Volume);
}

// The fade-in's cosine buttons copy at once; the fade-out's do not. Cancel then puts both objects
// back, and OK after it is not needed for the copy.
TEST_F(ObjectPanelDlgTest, CosineButtonsAndCancel)
{
    CObjectPanelDlg* d = Open();
    PanelClick(d, IDC_OP_OUT_COSINE);
    EXPECT_TRUE(edited->pl_ObjFlags & OBJ_COSFADEOUT);
    // No copy yet: the fade-out's button changes only the edited object.
    EXPECT_FALSE(second->pl_ObjFlags & OBJ_COSFADEOUT);
    PanelClick(d, IDC_OP_IN_SINCOS);
    EXPECT_EQ(edited->pl_FadeInKind, -100);
    EXPECT_EQ(second->pl_FadeInKind, -100);
    EXPECT_TRUE(second->pl_ObjFlags & OBJ_COSFADEIN);
    EXPECT_TRUE(second->pl_ObjFlags & OBJ_COSFADEOUT);  // the changes so far, the fade-out's too
    PanelType(d, TimeFieldsFirst.samples, "20000");
    PanelClick(d, IDC_OP_IN_COSINE);
    // The copy made by the cosine button carries the new start along as a shift: 10000 to 20000
    // for the edited object, 50000 to 60000 for the other.
    EXPECT_EQ(second->pl_Start, 60000);
    EXPECT_EQ(second->pl_FadeInKind, 100);
    // Read just before Cancel, which must put both objects back without counting as a change or
    // leaving an undo step.
    const int32_t changes = vip->pi_Changes;
    const int32_t undo = vip->pi_UndoCount;
    PanelClick(d, IDCANCEL);
    EXPECT_EQ(d->m_nModalResult, IDCANCEL);
    EXPECT_EQ(edited->pl_Start, 10000);
    EXPECT_EQ(edited->pl_FadeInKind, 0);
    EXPECT_FALSE(edited->pl_ObjFlags & (OBJ_COSFADEIN | OBJ_COSFADEOUT));
    EXPECT_EQ(second->pl_Start, 50000);
    EXPECT_EQ(second->pl_FadeInKind, 0);
    EXPECT_FALSE(second->pl_ObjFlags & (OBJ_COSFADEIN | OBJ_COSFADEOUT));
    EXPECT_EQ(vip->pi_Changes, changes);
    EXPECT_EQ(vip->pi_UndoCount, undo);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// Escape with a field still being typed into: the closing window takes the field's text no
// more, the object stays as it was.
TEST_F(ObjectPanelDlgTest, EscapeLeavesTheTypedFieldUntaken)
{
    CObjectPanelDlg* d = Open();
    auto* volume = qobject_cast<QLineEdit*>(d->GetDlgItem(IDC_OP_VOLUME));
    // Typed by hand and not through PanelType, whose closing Tab would make the panel take the
    // value.
    volume->setFocus();
    volume->selectAll();
    QTest::keyClicks(volume, "-12");
    QTest::keyClick(volume, Qt::Key_Escape);
    EXPECT_EQ(d->m_nModalResult, IDCANCEL);
    // Closing takes the focus from the field, which would normally store -12. Both volumes must
    // still be the old ones after that.
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(edited->pl_Volume, 0xFFFF);
    EXPECT_EQ(second->pl_Volume, 40000);
}

// Run as the program would run it: modal, OK with a field still being typed into, one undo
// step; "Setzen" stores the fade-in's curve and length as the defaults.
TEST_F(ObjectPanelDlgTest, ModalRunTakesTheTypedFieldAndMakesOneUndoStep)
{
    // 2205 samples are 50 ms at 44100, the length expected in the settings below.
    edited->pl_FadeIn = 2205;
    const int32_t undo = vip->pi_UndoCount;
    QRect preview;
    Script({[&](QWidget* w) {
        auto* d = dynamic_cast<CObjectPanelDlg*>(w);
        if (!d || !d->isVisible())
            return false;
        // Kept for the checks after the run, when the panel is gone.
        preview = d->PreviewRect();
        // Sets the curve before "Setzen" stores it: a kind of -100 with the cosine flag clear.
        PanelClick(d, IDC_OP_IN_LOG);
        PanelClick(d, IDC_OP_DEFAULTS_SET);
        auto* volume = qobject_cast<QLineEdit*>(d->GetDlgItem(IDC_OP_VOLUME));
        volume->setFocus();
        volume->selectAll();
        QTest::keyClicks(volume, "-6");
        // click() does not move the focus, so the volume field still holds it when OK is handled.
        // The panel itself has to take the text that is being typed.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(d->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    // Blocks until the script has closed the panel, and returns 1 for OK.
    EXPECT_EQ(RunObjectPanel(vip, edited), 1);
    EXPECT_EQ(preview.size(), QSize(360, 150));
    EXPECT_EQ(preview.left(), 10);
    EXPECT_EQ(Settings.CrossFadeLinLogIn, -100);
    EXPECT_EQ(Settings.CrossFadeInFlags & 1, 0);
    EXPECT_EQ(Settings.CrossFadeTime, 50);
    EXPECT_EQ(edited->pl_Volume, ObjectVolumeOfDb(-6.0));
    EXPECT_EQ(second->pl_Volume, ObjectVolumeOfDb(-6.0));
    EXPECT_EQ(second->pl_FadeInKind, -100);
    // The fade curve and the volume on both objects together make a single undo step.
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
    // Even the modal run leaves the pointer unset, so in it a turned knob would change nothing.
    EXPECT_EQ(ObjectPanelDialog, nullptr);
}

// "Play / Stop" plays the VIP through the (virtual) output and stops it again.
class ObjectPanelPlayTest : public ObjectPanelDlgTest {
protected:
    void SetUp() override
    {
        // The driver is restarted with virtual devices only before the base fixture is built, so
        // playing does not depend on the machine's sound hardware.
        DriverShutdown();
        ResetVirtualDevices();
        DriverInit(DriverInitVirtualOnly);
        ObjectPanelDlgTest::SetUp();
        SetDriverMessageHandler(&Handle, nullptr);
        enginetest::ResetPlaybackState();
        Settings.BufferNumber = 4;
        Settings.StudioBuffer = 1000;
        Settings.PlayDevice = 0;
        Settings.Flags &= ~(FLAG_PROFILING | FLAG_UNBUFFERED_PLAYBACK | FLAG_LIVE_INPUT | 0x3u);
        // The virtual output takes its buffers at the fast pace, so the test does not have to wait
        // for real playing time.
        VirtualWaveOutConfig(0).pace = VirtualPace::Fast;
    }
    void TearDown() override
    {
        // Playing stops and the outputs close before the base fixture takes the VIP down. The
        // current project and mix master are then pointed away from it, so nothing is left playing
        // from an object that no longer exists.
        SetPlayActive(0);
        CloseAllAOU();
        ClearPlayEvents();
        CurrentProjekt = nullptr;
        CurrentMixMaster = &NoProjectMixMaster;
        ObjectPanelDlgTest::TearDown();
        DriverShutdown();
        // Messages still waiting after the shutdown are delivered while the handler is in place;
        // only then is it removed.
        PumpDriverMessages();
        SetDriverMessageHandler(nullptr, nullptr);
        ResetVirtualDevices();
    }
    // Passes the driver's messages on to the output code, which needs them to go on playing.
    static void Handle(const DriverMessage& m, void*) { DispatchOutputMessage(m); }
};

TEST_F(ObjectPanelPlayTest, PlayStopTogglesThePlayOfTheVip)
{
    CObjectPanelDlg* d = Open();
    PanelClick(d, IDC_OP_PLAY);
    // The click returns while the VIP is playing, so the same button can be used again to stop it.
    EXPECT_NE(EnginePlaying, 0);
    PanelClick(d, IDC_OP_PLAY);
    EXPECT_EQ(EnginePlaying, 0);
    PanelClick(d, IDCANCEL);
}

} // namespace
