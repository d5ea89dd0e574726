/*
 * Asks a question with two or three buttons whose captions the caller supplies. The templates give
 * only a starting layout; on opening, each dialog sets its texts and then lets the shared helpers
 * wrap the question and fit the button row. That order matters, because the fitting measures the
 * captions already set.
 */
#include "shell/ui/dialogs/Questions.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

void WrapText(CDialog* dlg)
{
    // Questions are sentences: they wrap inside the text box instead of widening the dialog.
    if (auto* label = qobject_cast<QLabel*>(dlg->GetDlgItem(IDC_ASK_TEXT))) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
    }
}

// The captions are the caller's ("Nicht mehr anzeigen", "Öffnen mit Schreibschutz"), longer than
// the template's "OK" its buttons were sized for: each button takes the width its caption needs,
// the row stays centred with the template's gaps, and the dialog widens when the row needs it.
void FitButtonRow(CDialog* dlg, std::initializer_list<int> ids)
{
    // The ids must come in left-to-right order: gap and margin are taken from the first buttons,
    // and the row is laid out in this sequence.
    std::vector<QAbstractButton*> buttons;
    for (int id : ids)
        if (auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)))
            buttons.push_back(b);
    if (buttons.empty())
        return;
    int gap = 0;
    // QRect::right() is left + width - 1, hence the extra -1: a button at 38, 50 wide, and the
    // next at 104 give 104 - 87 - 1 = 16.
    if (buttons.size() > 1)
        gap = std::max(4, buttons[1]->geometry().left() - buttons[0]->geometry().right() - 1);
    int row = gap * int(buttons.size() - 1);
    std::vector<int> widths;
    for (QAbstractButton* b : buttons) {
        const int needed = b->fontMetrics().horizontalAdvance(b->text()) + 2 * b->fontMetrics().averageCharWidth() + 8;
        // A button grows for a long caption but never falls below its template width.
        widths.push_back(std::max(b->geometry().width(), std::max(needed, b->sizeHint().width())));
        row += widths.back();
    }
    const int margin = buttons.front()->geometry().left();
    int width = dlg->width();
    // The dialog widens only when the side margin would drop below 12, or below the template's
    // margin if that is smaller. At width 192, buttons of 100 and 60 with gap 16 make a row of
    // 176; 176 + 24 = 200 is the new width, and the buttons start at 12 and 128.
    if (row + 2 * std::min(margin, 12) > width) {
        width = row + 2 * std::min(margin, 12);
        dlg->setFixedSize(width, dlg->height());
        if (QWidget* text = dlg->GetDlgItem(IDC_ASK_TEXT)) {
            QRect r = text->geometry();
            // Keeps the left edge and leaves the same margin on the right, so the centred question
            // stays in the middle of the widened dialog.
            r.setWidth(width - 2 * r.left());
            text->setGeometry(r);
        }
    }
    int x = (width - row) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        QRect r = buttons[i]->geometry();
        r.moveLeft(x);
        r.setWidth(widths[i]);
        buttons[i]->setGeometry(r);
        x += widths[i] + gap;
    }
}

} // namespace

DialogTemplate AskDlg2Template()
{
    DialogTemplate t;
    t.id = IDD_ASK2;
    t.caption = QString::fromUtf8("Zubrano");
    t.cx = 192;
    t.cy = 76;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::LabelCenter, IDC_ASK_TEXT, QString(), 4, 4, 185, 50, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 38, 57, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 104, 57, 50, 14, 0},
    };
    return t;
}

DialogTemplate AskDlg3Template()
{
    DialogTemplate t;
    t.id = IDD_ASK3;
    t.caption = QString::fromUtf8("Zubrano");
    t.cx = 248;
    t.cy = 68;
    t.style = DLG_SYSMENU | DLG_CENTER;
    t.items = {
        {DlgControl::LabelCenter, IDC_ASK_TEXT, QString(), 4, 4, 240, 40, 0},
        {DlgControl::DefPushButton, IDOK, QString::fromUtf8("OK"), 24, 49, 50, 14, DS_GROUP},
        {DlgControl::PushButton, IDIGNORE, QString::fromUtf8("Ignorieren"), 99, 49, 50, 14, 0},
        {DlgControl::PushButton, IDCANCEL, QString::fromUtf8("Abbruch"), 174, 49, 50, 14, 0},
    };
    return t;
}

CAskDlg2::CAskDlg2(const QString& text, const QString& caption1, const QString& caption2,
                   CWnd* parent)
    : CDialog(AskDlg2Template(), parent), m_Text(text), m_Caption1(caption1), m_Caption2(caption2)
{
}

bool CAskDlg2::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ASK_TEXT, m_Text);
    SetDlgItemText(IDOK, m_Caption1);
    SetDlgItemText(IDCANCEL, m_Caption2);
    WrapText(this);
    FitButtonRow(this, {IDOK, IDCANCEL});
    return true;
}

CAskDlg3::CAskDlg3(const QString& text, const QString& caption1, const QString& caption2,
                   const QString& caption5, CWnd* parent)
    : CDialog(AskDlg3Template(), parent), m_Text(text), m_Caption1(caption1), m_Caption2(caption2),
      m_Caption5(caption5)
{
    // The third button needs its own handler to close the dialog; DoModal then returns IDIGNORE.
    AddCommand(IDIGNORE, [this] { EndDialog(IDIGNORE); });
}

bool CAskDlg3::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ASK_TEXT, m_Text);
    SetDlgItemText(IDOK, m_Caption1);
    SetDlgItemText(IDCANCEL, m_Caption2);
    SetDlgItemText(IDIGNORE, m_Caption5);
    WrapText(this);
    // Follows the row on screen, with IDIGNORE in the middle, although its caption is the
    // constructor's last.
    FitButtonRow(this, {IDOK, IDIGNORE, IDCANCEL});
    return true;
}
