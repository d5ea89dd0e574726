// Dialogs from templates in dialog units, and data exchange with the framework's German
// validation messages.
#include "platform/testing/TestUiBridge.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each edge is scaled and rounded by itself, and the size is the difference between the rounded
// edges. Scaling the width directly would differ by a pixel: 171*6/4 = 256.5 rounds to 257, while
// the edges give 267 - 11 = 256.
TEST(DialogUnits, MapsEdgesWithTheBaseUnits)
{
    struct Case {
        QRect du;
        QSize base;
        QRect px;
    };
    // Across, a unit is a quarter of the base width; down, it is an eighth of the base height. In
    // the second row the top is 7*13/8 = 11.375 -> 11 and the bottom 21*13/8 = 34.125 -> 34, so
    // the height is 23.
    const Case cases[] = {
        {{0, 0, 4, 8}, {6, 13}, {0, 0, 6, 13}},
        {{7, 7, 171, 14}, {6, 13}, {11, 11, 256, 23}},  // 7*6/4 = 10.5 -> 11; 178*6/4 = 267
        {{7, 7, 171, 14}, {7, 13}, {12, 11, 300, 23}},
        {{0, 0, 186, 55}, {7, 13}, {0, 0, 326, 89}},
        {{1, 1, 1, 1}, {8, 16}, {2, 2, 2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapDialogRect(c.du, c.base), c.px) << c.du.x() << "," << c.du.y() << " " << c.du.width();
}

TEST(DialogUnits, BaseUnitsComeFromTheFontMetrics)
{
    QFont f = QApplication::font();
    f.setPointSize(8);
    const QSize base = DialogBaseUnits(f);
    const QFontMetrics fm(f);
    EXPECT_EQ(base.height(), fm.height());
    // The width is the average over the 52 letters of both cases, as a whole number of pixels. The
    // tolerance of 0.51 leaves room for rounding in either direction, but not for being a full
    // pixel off.
    EXPECT_NEAR(base.width(), fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0, 0.51);
    // A bigger font gives bigger units, so dialogs grow with the text.
    f.setPointSize(16);
    EXPECT_GT(DialogBaseUnits(f).height(), base.height());
}

// The pre-roll dialog's shape: an edit with an integer member limited to 0..100000.
const DialogTemplate kTemplate = {
    1668, "Setzt Zeit", 150, 60,
    {
        {DlgControl::Label, -1, "Millisekunden:", 7, 9, 50, 8, 0},
        {DlgControl::Edit, 205, "", 60, 7, 50, 12, 0},
        {DlgControl::DefPushButton, IDOK, "OK", 7, 40, 50, 14, 0},
        {DlgControl::PushButton, IDCANCEL, "Abbruch", 60, 40, 50, 14, 0},
        {DlgControl::RadioButton, 301, "A", 7, 25, 20, 10, DS_GROUP},
        {DlgControl::RadioButton, 302, "B", 30, 25, 20, 10, 0},
        {DlgControl::PushButton, 57670, "&Hilfe", 113, 40, 30, 14, 0},
    },
};

// The one exchange function serves both directions: Create fills the controls from the members,
// and OnOK reads the edit back into m_ms and validates it.
struct TimeDlg : CDialog {
    TimeDlg() : CDialog(kTemplate) {}
    int m_ms = 0;
    // An index counted from 0 within the radio group that starts at 301, so 1 stands for button
    // 302.
    int m_choice = 1;
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 205, m_ms);
        // Has to follow the DDX_Text of the same member: the range is checked on the value just
        // moved into m_ms.
        DDV_MinMaxInt(dx, m_ms, 0, 100000);
        DDX_Radio(dx, 301, m_choice);
    }
};

TEST(Dialog, ControlsSitAtTheirMappedRectangles)
{
    TimeDlg dlg;
    dlg.Create();
    // The expected rectangle comes from the dialog's own mapping, so the test holds whatever font
    // and base units the machine has.
    const QRect expected = dlg.MapDialogRect(QRect(60, 7, 50, 12));
    ASSERT_NE(dlg.GetDlgItem(205), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(205)->geometry(), expected);
    // QWidget::size() leaves out the window frame, so the template's 150 x 60 units describe the
    // area inside it.
    EXPECT_EQ(dlg.size(), dlg.MapDialogRect(QRect(0, 0, 150, 60)).size());
    EXPECT_EQ(dlg.GetDlgItemText(205), "0") << "OnInitDialog moved the member into the edit";
    EXPECT_EQ(dlg.GetCheckedRadioButton(301, 302), 302);
    ASSERT_NE(dlg.GetDlgItem(57670), nullptr);
    EXPECT_TRUE(dlg.GetDlgItem(57670)->isEnabled()) << "the help book is there: its button works";
    EXPECT_TRUE(dlg.GetDlgItem(IDOK)->isEnabled());
}

// OnOK is called directly, without a modal loop. A refused text must leave the result at 0 and
// show one message, and an accepted one must set IDOK and store the number.
TEST(Dialog, ValidationShowsGermanMessagesAndKeepsTheDialogOpen)
{
    TestUiBridge ui;
    ScopedUiBridge use(ui);
    struct Case {
        const char* text;
        bool ok;
        const char* message;
    };
    // Two kinds of refusal have different messages. 100001 and -1 are numbers outside the limits,
    // so the message names the range. "12a", the empty text and 99999999999, which is too big for
    // a 32-bit int, do not yield a number at all.
    const Case cases[] = {
        {"100000", true, ""},
        {"0", true, ""},
        {" 42 ", true, ""},
        {"100001", false, "Geben Sie bitte eine ganze Zahl zwischen 0 und 100000 ein."},
        {"-1", false, "Geben Sie bitte eine ganze Zahl zwischen 0 und 100000 ein."},
        {"12a", false, "Geben Sie bitte eine ganze Zahl ein."},
        {"", false, "Geben Sie bitte eine ganze Zahl ein."},
        {"99999999999", false, "Geben Sie bitte eine ganze Zahl ein."},
    };
    for (const Case& c : cases) {
        TimeDlg dlg;
        dlg.Create();
        dlg.SetDlgItemText(205, c.text);
        // The bridge collects box texts over all the cases, so each case counts from where the one
        // before it stopped.
        const size_t before = ui.BoxTexts().size();
        dlg.m_nModalResult = 0;
        dlg.OnOK();
        EXPECT_EQ(dlg.m_nModalResult == IDOK, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ui.BoxTexts().size(), before) << c.text;
            // Blanks around the number are accepted: " 42 " arrives in the member as 42.
            EXPECT_EQ(dlg.m_ms, QString(c.text).trimmed().toInt());
        } else {
            // Exactly one box: a text that fails to convert must not be reported a second time by
            // the range check after it.
            ASSERT_EQ(ui.BoxTexts().size(), before + 1) << c.text;
            EXPECT_EQ(ui.BoxTexts().back(), c.message);
        }
    }
}

TEST(Dialog, ButtonsAndEscapeRouteThroughOkAndCancel)
{
    struct Dlg : CDialog {
        // The handler sits on a radio button's id, which shows that the command map is not limited
        // to push buttons.
        Dlg() : CDialog(kTemplate) { AddCommand(302, [this] { ++radio; }); }
        int cancels = 0;
        int radio = 0;
        void OnCancel() override
        {
            ++cancels;
            // The base class ends the modal loop with IDCANCEL; an override that left this call
            // out would keep DoModal from returning.
            CDialog::OnCancel();
        }
    };
    Dlg dlg;
    // DoModal blocks, so the click is queued beforehand and runs once the dialog's event loop
    // turns.
    QTimer::singleShot(0, &dlg, [&] { qobject_cast<QPushButton*>(dlg.GetDlgItem(IDCANCEL))->click(); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.cancels, 1);
    Dlg dlg2;
    // QDialog calls reject() for Escape and for the close box, so calling it here stands for both.
    // The count below shows that it passes through the virtual OnCancel.
    QTimer::singleShot(0, &dlg2, [&] { dlg2.reject(); });
    EXPECT_EQ(dlg2.DoModal(), IDCANCEL) << "Escape and the close box cancel";
    EXPECT_EQ(dlg2.cancels, 1);
    Dlg dlg3;
    QTimer::singleShot(0, &dlg3, [&] {
        // The radio button comes first because the click on OK ends the dialog.
        qobject_cast<QAbstractButton*>(dlg3.GetDlgItem(302))->click();
        qobject_cast<QPushButton*>(dlg3.GetDlgItem(IDOK))->click();
    });
    EXPECT_EQ(dlg3.DoModal(), IDOK);
    EXPECT_EQ(dlg3.radio, 1) << "a control's click reaches the dialog's map";
}

} // namespace

namespace {

// Two buttons side by side whose texts are longer than the template's 64 units, a check box, and a
// right-aligned label before an edit: every text fits after building, nothing overlaps that did
// not, and nothing leaves the dialog.
const DialogTemplate kTightTemplate = {
    1700, "Shortcuts", 330, 60,
    {
        {DlgControl::LabelRight, -1, "Ein ziemlich langer Name:", 60, 9, 40, 8, 0},
        {DlgControl::Edit, 210, "", 104, 7, 50, 12, 0},
        {DlgControl::CheckBox, 211, "Neue Spuren mit Hüllkurven anlegen", 160, 7, 60, 10, 0},
        {DlgControl::CheckBox, 214, "Initialisiere Panorama- und Play/Record-Devices für Mono-Wave-Projekte", 200, 25, 120, 10, 0},
        {DlgControl::PushButton, 212, "&Lade Shortcuts...", 194, 40, 64, 14, 0},
        {DlgControl::PushButton, 213, "&Speichere Shortcuts...", 259, 40, 64, 14, 0},
    },
};

struct TightDlg : CDialog {
    TightDlg() : CDialog(kTightTemplate) {}
};

// Gives the least width at which a control's text is whole; kinds without a fixed text, such as
// the edit, give 0. QPushButton must be tried before its base QAbstractButton. A push button is
// measured by its bare text, without the '&' that marks the shortcut, while a check box uses its
// size hint, which also counts the box beside the text.
int Needed(QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<QPushButton*>(w))
        return QFontMetrics(w->font()).horizontalAdvance(b->text().remove('&'));
    if (auto* c = qobject_cast<QAbstractButton*>(w))
        return c->sizeHint().width();
    if (auto* l = qobject_cast<QLabel*>(w))
        return QFontMetrics(w->font()).horizontalAdvance(l->text());
    return 0;
}

} // namespace

TEST(Dialog, TextsTooLongForTheTemplateFitWithoutOverlapping)
{
    QFont large = QApplication::font();
    large.setPointSize(11);
    const QFont before = QApplication::font();
    // The larger font is needed only while Create lays out the controls. It belongs to the whole
    // application, so it is put back right afterwards for the tests that follow.
    QApplication::setFont(large);
    TightDlg dlg;
    dlg.Create();
    QApplication::setFont(before);
    std::vector<QWidget*> controls;
    for (int id : {210, 211, 212, 213, 214})
        controls.push_back(dlg.GetDlgItem(id));
    // The label has the id -1 and is therefore collected by its type instead of by GetDlgItem.
    for (QLabel* l : dlg.findChildren<QLabel*>())
        controls.push_back(l);
    for (QWidget* w : controls) {
        ASSERT_NE(w, nullptr);
        EXPECT_GE(w->width(), Needed(w)) << w->metaObject()->className();
        EXPECT_GE(w->x(), 0);
        EXPECT_LE(w->geometry().right(), dlg.width()) << "the dialog grows for a control at its edge";
        for (QWidget* o : controls)
            if (o != w)
                EXPECT_FALSE(w->geometry().intersects(o->geometry()))
                    << w->metaObject()->className() << " over " << o->metaObject()->className();
    }
}
