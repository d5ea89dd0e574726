// The crossfade editor's dialog: a shape button and a length step show on the objects at once,
// OK keeps them with one undo step, Cancel puts the objects back.
#include "edit/ui/CrossfadeDlg.h"

#include "edit/testing/VipFixture.h"
#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QApplication>
#include <QTimer>

namespace {

class CrossfadeDlgTest : public VipFixture {
protected:
    PlayListEntry* left = nullptr;
    PlayListEntry* right = nullptr;
    void SetUp() override
    {
        VipFixture::SetUp();
        Settings.ssb_ObjectMoveTimeInSamples0 = 400;
        left = Object(Track(0), 0, 20000, 1000, OBJ_SELECTED);
        right = Object(Track(0), 19000, 40000, 30000, OBJ_SELECTED);
        left->pl_FadeOut = 1000;
        right->pl_FadeIn = 1000;
    }
    // As typed: the field reports its change, and is not left.
    static void Type(CDialog* dlg, int id, const QString& text)
    {
        auto* e = qobject_cast<QLineEdit*>(dlg->GetDlgItem(id));
        e->setText(text);
        emit e->textEdited(text);
    }
    // Once the dialog is up: clicks the buttons in order, then `end`.
    static void Click(std::vector<int> buttons, int end)
    {
        Script({[=](QWidget* w) {
            auto* dlg = dynamic_cast<CCrossfadeDlg*>(w);
            if (!dlg)
                return false;
            for (int id : buttons)
                qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click();
            QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(end)), &QAbstractButton::click);
            return true;
        }});
    }
};

TEST_F(CrossfadeDlgTest, OkKeepsTheShapeAndTheLength)
{
    const int32_t undo = vip->pi_UndoCount;
    Click({141, 509}, IDOK);  // fade-in "Exp.", length + step 1
    EXPECT_EQ(OpenCrossfadeEditor(vip), 1);
    EXPECT_EQ(right->pl_FadeInKind, 100);
    EXPECT_EQ(right->pl_FadeIn, 1400);
    EXPECT_EQ(left->pl_FadeOut, 1400);
    EXPECT_TRUE(right->pl_ObjFlags & 0x100);
    EXPECT_EQ(vip->pi_UndoCount, undo + 1);
    EXPECT_EQ(CheckVipInvariants(), "");
}

TEST_F(CrossfadeDlgTest, CancelPutsTheObjectsBack)
{
    Click({153, 508, 512}, IDCANCEL);
    EXPECT_EQ(OpenCrossfadeEditor(vip), 0);
    EXPECT_EQ(right->pl_Start, 19000);
    EXPECT_EQ(right->pl_FadeIn, 1000);
    EXPECT_EQ(left->pl_End, 20000);
    EXPECT_EQ(left->pl_FadeOut, 1000);
    EXPECT_EQ(left->pl_FadeOutKind, 0);
    EXPECT_EQ(CheckVipInvariants(), "");
}

// The fade-in slider and number field follow each other; a length typed in milliseconds and
// confirmed with OK (the field not left) becomes the crossfade's length.
TEST_F(CrossfadeDlgTest, SliderKindAndMillisecondLength)
{
    int fieldAfterSlider = 0;
    int sliderAfterField = 0;
    QString samplesShown;
    QSize previewSize;
    int dialogHeight = 0;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CCrossfadeDlg*>(w);
        if (!dlg)
            return false;
        samplesShown = dlg->GetDlgItemText(TimeFieldsFirst.samples);
        previewSize = dlg->PreviewRect().size();
        dialogHeight = dlg->height();
        auto* slider = qobject_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_XF_IN_SLIDER));
        slider->setValue(100 + 40);
        fieldAfterSlider = dlg->GetDlgItemInt(IDC_XF_IN_KIND);
        Type(dlg, IDC_XF_OUT_KIND, QStringLiteral("-30"));
        sliderAfterField = qobject_cast<QAbstractSlider*>(dlg->GetDlgItem(IDC_XF_OUT_SLIDER))->value();
        // 50 ms at 44.1 kHz: 2205 samples.
        Type(dlg, TimeFieldsFirst.milliseconds, QStringLiteral("50 ms"));
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    EXPECT_EQ(OpenCrossfadeEditor(vip), 1);
    EXPECT_EQ(samplesShown, QStringLiteral("1.000"));
    EXPECT_EQ(previewSize, QSize(360, 150));
    EXPECT_GE(dialogHeight, kCrossfadeMinHeight);
    EXPECT_EQ(fieldAfterSlider, 40);
    EXPECT_EQ(sliderAfterField, 70);
    EXPECT_EQ(right->pl_FadeInKind, 40);
    EXPECT_EQ(left->pl_FadeOutKind, -30);
    EXPECT_EQ(right->pl_FadeIn, 2205);
    EXPECT_EQ(left->pl_FadeOut, 2205);
    EXPECT_EQ(CheckVipInvariants(), "");
}

} // namespace
