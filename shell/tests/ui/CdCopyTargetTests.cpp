// The CD track copy onto a name that is taken, through the real file dialog and the real
// question: the name typed and Return pressed as a user does, then the question answered by
// Escape (the old file stays) and by "Überschreiben" (the whole copy takes its place).
#include "cd/read/CdExtract.h"
#include "platform/StringTable.h"
#include "platform/UiBridge.h"
#include "platform/testing/CdImages.h"
#include "platform/testing/ui/ModalScript.h"
#include "platform/ui/Wnd.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/UiBridgeQt.h"
#include "shell/ui/dialogs/FileDialogs.h"
#include "shell/ui/dialogs/Questions.h"
#include "store/testing/WavTestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Types `typed` over the proposed name in the file dialog's name field and presses Return.
ModalStep TypeNameAndReturn(const QString& typed, QString* proposed)
{
    return [typed, proposed](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // The dialog selects the proposed file again once its folder has been read: wait for it.
        if (auto* model = dlg->findChild<QFileSystemModel*>()) {
            const QModelIndex root = model->index(dlg->directory().absolutePath());
            for (int i = 0; i < 500 && (model->canFetchMore(root) || model->rowCount(root) == 0); ++i)
                QTest::qWait(10);
        }
        QApplication::processEvents();
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dlg->reject();
            return true;
        }
        *proposed = edit->text();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
        return true;
    };
}

// Answers the two-button question: Escape, or its first button ("Überschreiben").
ModalStep AnswerReplaceQuestion(bool replace, QString* text, QStringList* buttons)
{
    return [replace, text, buttons](QWidget* w) {
        auto* dlg = dynamic_cast<CDialog*>(w);
        auto* label = dlg ? qobject_cast<QLabel*>(dlg->GetDlgItem(IDC_ASK_TEXT)) : nullptr;
        if (!label || !dlg->isVisible())
            return false;
        *text = label->text();
        for (int id : {IDOK, IDCANCEL})
            if (auto* b = qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)))
                *buttons << b->text();
        if (replace)
            QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        else
            QTimer::singleShot(0, dlg, [dlg] { QTest::keyClick(dlg, Qt::Key_Escape); });
        return true;
    };
}

class CdCopyTargetTest : public ProjektWindowFixture {};

TEST_F(CdCopyTargetTest, ATakenNameTypedAndReturnedIsReplacedOnlyAfterTheQuestion)
{
    RegisterString(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?");
    RegisterString(333, "Überschreiben");
    RegisterString(61368, "Abbruch");
    const cdimage::Image image = cdimage::MakeImage(dir.string(), {75, 75});
    const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 't', 'a', 'k', 'e'};
    wavtest::WriteFile(dir / "1.WAV", old);
    const std::string target = (dir / "1.WAV").string();
    CdDriveEntry drive;
    drive.info = NewDriveRecord();
    drive.info.di_HostAdapter = kImageHostAdapter;
    drive.source = image.cue;
    TrackCopyCounter = 1;

    QtUiBridge bridge;
    ScopedUiBridge useQt(bridge);
    CZubFileDialog::SetTestAnswer(nullptr);

    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Überschreiben" : "Escape");
        QString proposed, question;
        QStringList buttons;
        Script({TypeNameAndReturn("1", &proposed), AnswerReplaceQuestion(replace, &question, &buttons)});
        CSCSICD cd(drive);
        const int result = CopySelectedTracks(cd, 2, {0, 1}, nullptr, nullptr);
        QApplication::processEvents();
        // The proposal passed over the name that is taken.
        EXPECT_EQ(proposed, "2.WAV");
        EXPECT_EQ(question.toStdString(),
                  "Das Projekt\n" + target + "\nexistiert bereits!\nSoll es überschrieben werden?");
        EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("Überschreiben"), "Abbruch"}));
        const std::vector<uint8_t> now = wavtest::ReadFile(target);
        if (!replace) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(now, old);
        } else {
            EXPECT_EQ(result, 1);
            ASSERT_EQ(now.size(), 44 + image.bytes.size());
            EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), now.begin() + 44));
        }
    }
}

} // namespace
