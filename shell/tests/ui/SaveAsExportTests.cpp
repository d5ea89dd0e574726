// A WAV file opened in place in its window, saved under a new name and exported as WAV and as
// raw samples through the real file and layout dialogs, with names typed as a user types them.
#include "platform/UiBridge.h"
#include "platform/testing/ui/ModalScript.h"
#include "shell/tests/ui/ProjektWindowFixture.h"
#include "shell/ui/dialogs/FileDialogs.h"
#include "shell/ui/UiBridgeQt.h"
#include "shell/ui/Zub4Doc.h"
#include "store/ExportCommands.h"
#include "store/OpenFiles.h"
#include "store/ui/RawExportDlg.h"
#include "store/testing/WavTestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kSaveAs = 57604;
constexpr unsigned kExportWav = 33003;
constexpr unsigned kExportRaw = 33004;

// Replaces the proposed name in the file dialog's name field with `typed` and accepts.
ModalStep TypeFileName(const QString& typed, QString* proposed)
{
    return [typed, proposed](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        // The dialog selects the proposed file again once its folder has been read, which
        // puts the proposed name back over a name typed before that: wait for the folder.
        if (auto* model = dlg->findChild<QFileSystemModel*>()) {
            const QModelIndex root = model->index(dlg->directory().absolutePath());
            for (int i = 0; i < 500 && (model->canFetchMore(root) || model->rowCount(root) == 0); ++i)
                QTest::qWait(10);
        }
        QApplication::processEvents();
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!edit || !box) {
            dlg->reject();
            return true;
        }
        *proposed = edit->text();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                QTimer::singleShot(0, b, &QAbstractButton::click);
                return true;
            }
        dlg->reject();
        return true;
    };
}

ModalStep ChooseLayout(int choice)
{
    return [choice](QWidget* w) {
        auto* dlg = dynamic_cast<CRawExportDialog*>(w);
        if (!dlg || !dlg->isVisible())
            return false;
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_RAW_EXPORT_CHOICES[choice])),
                          Qt::LeftButton);
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    };
}

class SaveAsExportTest : public ProjektWindowFixture {
protected:
    QSize FrameSize() const override { return {900, 600}; }
};

TEST_F(SaveAsExportTest, AWavInPlaceIsSavedUnderANewNameAndExportedAsWavAndRaw)
{
    wavtest::WriteFile(dir / "Take.wav", wavtest::TestWav(2, 44100, 4000).b);
    ProjektInfo* p = OpenWaveProjekt((dir / "Take.wav").c_str(), 1, OPEN_WAV_IN_PLACE, 1, nullptr);
    QApplication::processEvents();
    ASSERT_NE(p, nullptr) << ui.LastText();
    const std::vector<uint8_t> source = wavtest::ReadFile(dir / "Take.wav");

    QtUiBridge bridge;
    ScopedUiBridge useQt(bridge);
    CZubFileDialog::SetTestAnswer(nullptr);
    AskRawExportLayout = &AskRawExportLayoutOfProgram;
    std::snprintf(Settings.ImportDirectory, SettingsPathMax, "%s", folder.c_str());

    // Save as "Neu": the window now shows the copy, whose WAV holds the same samples.
    QString proposed;
    Script({TypeFileName("Neu", &proposed)});
    ASSERT_TRUE(GetProjektDocument(p)->DispatchOwnMap(kSaveAs, CN_COMMAND, nullptr, false));
    QApplication::processEvents();
    ProjektInfo* copy = nullptr;
    for (ProjektInfo* q : ListItems<ProjektInfo>(SysBase->sb_Projekts))
        if (strcasecmp(q->pi_Name, "Neu.hdp") == 0)
            copy = q;
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(proposed.startsWith("Take")) << proposed.toStdString();
    ASSERT_NE(GetProjektDocument(copy), nullptr);
    ASSERT_TRUE(fs::exists(dir / "Neu.WAV"));
    EXPECT_EQ(wavtest::ReadFile(dir / "Take.wav"), source);

    // Export as WAV, proposed under the project's name.
    Script({TypeFileName("Export", &proposed)});
    ASSERT_TRUE(GetProjektDocument(copy)->DispatchOwnMap(kExportWav, CN_COMMAND, nullptr, false));
    EXPECT_EQ(proposed, "Neu.WAV");
    ASSERT_TRUE(fs::exists(dir / "Export.WAV"));

    // Raw, big-endian words.
    Script({ChooseLayout(1), TypeFileName("Dump.dmp", &proposed)});
    ASSERT_TRUE(GetProjektDocument(copy)->DispatchOwnMap(kExportRaw, CN_COMMAND, nullptr, false));
    EXPECT_EQ(proposed, "Neu.DMP");
    const std::vector<uint8_t> dump = wavtest::ReadFile(dir / "Dump.dmp");
    ASSERT_EQ(dump.size(), 4000u * 4);
    const std::vector<uint8_t> wav = wavtest::ReadFile(dir / "Export.WAV");
    // The first frame of the test signal: -32768 left, 32767 right.
    EXPECT_EQ(std::vector<uint8_t>(dump.begin(), dump.begin() + 4), (std::vector<uint8_t>{0x80, 0x00, 0x7F, 0xFF}));
    EXPECT_NE(std::search(wav.begin(), wav.end(), source.end() - 16, source.end()), wav.end());
    AskRawExportLayout = nullptr;
}

} // namespace
