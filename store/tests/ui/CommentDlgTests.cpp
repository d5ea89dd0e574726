// The project comment: shown from its file, switches into the flags, a changed text replaces
// the file whole, Escape never closes.
#include "platform/testing/KillPoints.h"
#include "store/ui/CommentDlg.h"

#include "platform/StringTable.h"
#include "platform/testing/ui/ModalScript.h"
#include "store/Projekt.h"
#include "store/testing/StoreFixture.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTimer>

#include <fstream>

namespace {

// Each test builds its own project through MakeProject, since reading and writing a comment need
// only the project's directory and name.
class CommentDialog : public StoreFixture {
protected:
    // Creates an in-memory project called Song.RAP in the fixture's folder, which puts its comment
    // at folder + "Song.ASC". The result can be null, so the tests assert it before use.
    ProjektInfo* MakeProject()
    {
        NewProjektInfo r{};
        r.np_Length = 1000;
        r.np_Bits = 16;
        r.np_Flags = MEM_RAM;
        r.np_Count = 1;
        r.np_Name = "Song.RAP";
        r.np_Directory = folder.c_str();
        r.np_Kind = PK_WAVE;
        r.np_SampleRate = 44100;
        return CreateProjekt(&r);
    }
};

TEST_F(CommentDialog, ShowsEditsAndStoresTheComment)
{
    // The dialog uses this string as a printf pattern whose %s takes the project's file name. The
    // umlaut also checks that the title is decoded as UTF-8.
    RegisterString(IdsCommentTitle, "Text Kommentar für %s");
    ProjektInfo* p = MakeProject();
    ASSERT_NE(p, nullptr);
    const std::string path = CommentPathOf(p);
    ASSERT_EQ(path, folder + "Song.ASC");
    {
        std::ofstream out(path, std::ios::binary);
        // The zero byte in the middle ends the comment: "rest" must not be shown, and it must be
        // gone from the file after the save.
        out << "Take 3" << '\0' << "rest";
    }
    p->pi_ProjektFlags |= kCommentShowOnOpen;
    QString shown, title;
    bool stillOpen = false;
    Script({[&](QWidget* w) {
        auto* dlg = dynamic_cast<CCommentDlg*>(w);
        if (!dlg)
            return false;
        auto* edit = qobject_cast<QPlainTextEdit*>(dlg->GetDlgItem(IDC_COMMENT_TEXT));
        shown = edit->toPlainText();
        title = dlg->windowTitle();
        // Stands for Escape. The dialog has to stay visible, because the step goes on editing in
        // it.
        dlg->reject();
        stillOpen = dlg->isVisible();
        edit->selectAll();
        edit->insertPlainText("Take 4, final");  // as typed: the text counts as changed
        dlg->CheckDlgButton(IDC_COMMENT_SHOW, 0);
        dlg->CheckDlgButton(IDC_COMMENT_PROTECT, 1);
        // Queued, so that this step can return before OK ends the dialog.
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    EXPECT_EQ(EditProjektComment(p), IDOK);
    EXPECT_EQ(shown, QStringLiteral("Take 3"));
    EXPECT_EQ(title, QStringLiteral("Text Kommentar für Song.RAP"));
    EXPECT_TRUE(stillOpen);
    // Masking both bits checks two changes at once: the show bit was set and is now cleared, the
    // protect bit was clear and is now set.
    EXPECT_EQ(p->pi_ProjektFlags & (kCommentShowOnOpen | kCommentProtected), kCommentProtected);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 13 characters and the closing zero make 14 bytes; nothing of the earlier 11 bytes is left
    // behind.
    EXPECT_EQ(bytes, std::string("Take 4, final") + '\0');
    EXPECT_EQ(ReadProjektComment(p), "Take 4, final");
    EXPECT_TRUE(TemporaryFilesIn(std::filesystem::path(path).parent_path().string()).empty());
}

TEST_F(CommentDialog, ALongTextIsCutAndAMissingFileIsEmpty)
{
    ProjektInfo* p = MakeProject();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ReadProjektComment(p), "");
    // The writer keeps 31999 characters and adds a zero, 32000 bytes in all, which is just what
    // the reader takes in.
    ASSERT_EQ(WriteProjektComment(p, std::string(40000, 'x')), 1);
    EXPECT_EQ(ReadProjektComment(p), std::string(31999, 'x'));
}

} // namespace
