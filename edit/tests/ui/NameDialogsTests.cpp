// The name dialogs of markers, ranges and objects: preset, focus, length limit, OK and Cancel.
#include "edit/ui/NameDialogs.h"

#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// What the dialog showed when it came up.
struct Seen {
    QString caption;
    QString preset;
    int maxLength = 0;
    bool editHasFocus = false;
    bool hasHelp = false;
};

// Once the name dialog is up: notes what it shows, types text (unless null) and clicks button.
void Answer(const QString& text, int button, Seen* seen)
{
    Script({[=](QWidget* w) {
        auto* dlg = dynamic_cast<CEntryNameDlg*>(w);
        if (!dlg)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_ENTRYNAME));
        seen->caption = dlg->windowTitle();
        seen->preset = edit->text();
        seen->maxLength = edit->maxLength();
        seen->editHasFocus = dlg->focusWidget() == edit;
        seen->hasHelp = dlg->GetDlgItem(57670) != nullptr;
        if (!text.isNull())
            edit->setText(text);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(button)), &QAbstractButton::click);
        return true;
    }});
}

TEST(NameDialogs, OkGivesTheNameCancelKeepsThePreset)
{
    char text[32] = "Marker";
    Seen seen;
    Answer(QString::fromUtf8("Refrain 2"), IDOK, &seen);
    EXPECT_EQ(AskNameDialog(119, text, sizeof text), 1);
    EXPECT_STREQ(text, "Refrain 2");
    EXPECT_EQ(seen.caption, QString::fromUtf8("Name für Marker..."));
    EXPECT_EQ(seen.preset, QStringLiteral("Marker"));
    EXPECT_EQ(seen.maxLength, 29);
    EXPECT_TRUE(seen.editHasFocus);
    EXPECT_FALSE(seen.hasHelp);

    std::strcpy(text, "Bereich");
    Answer(QStringLiteral("x"), IDCANCEL, &seen);
    EXPECT_EQ(AskNameDialog(120, text, sizeof text), 0);
    EXPECT_STREQ(text, "Bereich");
    EXPECT_EQ(seen.caption, QString::fromUtf8("Name für Bereich..."));

    std::strcpy(text, "Objekt");
    Answer(QString(), IDOK, &seen);
    EXPECT_EQ(AskNameDialog(121, text, sizeof text), 1);
    EXPECT_STREQ(text, "Objekt");
    EXPECT_EQ(seen.caption, QString::fromUtf8("Name für Objekt(e)..."));
    EXPECT_TRUE(seen.hasHelp);
}

TEST(NameDialogs, ANameIsCutToWholeCharactersThatFit)
{
    // 29 characters of two bytes each do not fit 31 bytes: whole characters only.
    char text[32] = "";
    Seen seen;
    Answer(QString(40, QChar(0x00E4)), IDOK, &seen);
    ASSERT_EQ(AskNameDialog(121, text, sizeof text), 1);
    EXPECT_EQ(std::strlen(text), 30u);
    EXPECT_EQ(QString::fromUtf8(text), QString(15, QChar(0x00E4)));
}

} // namespace
