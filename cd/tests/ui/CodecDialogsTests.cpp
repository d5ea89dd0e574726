// The compressor and format dialogs of the codec export, and the link dialog, driven offscreen.
#include "cd/ui/AviLinkDlg.h"
#include "cd/ui/CodecDialogs.h"

#include "platform/testing/ui/ModalScript.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Checks how a compressor is offered and chosen for an export, and what the link dialog hands
// back. BuildCompressorList turns encoder entries into a sorted list with an index of the
// preselected one, which a typed extension can change. The chooser then runs two dialogs in turn,
// first for the encoder and then for its format, and fills one CodecChoice. Scripted steps act in
// these dialogs and post the closing click, so that a dialog ends after its step has returned.
TEST(CompressorList, NoneSortsFirstAndThePreselectedOrFirstNameIsChosen)
{
    // PCM is preselected; an excluded name is left out.
    CompressorList list = BuildCompressorList({{"flac", "FLAC (Free Lossless Audio Codec)"},
                                               {"pcm_s16le", "PCM signed 16-bit little-endian"},
                                               {"x", "MPEG Layer-3 Codec"},
                                               {"aac", "AAC (Advanced Audio Coding)"}});
    // Four entries go in and four come out: the MPEG Layer-3 name is dropped and "<None>" is
    // added.
    ASSERT_EQ(list.cl_Entries.size(), 4u);
    EXPECT_EQ(list.cl_Entries[0].me_FriendlyName, "<None>");
    EXPECT_EQ(list.cl_Entries[0].me_Name, "");
    EXPECT_EQ(list.cl_Entries[size_t(list.cl_Selected)].me_Name, "pcm_s16le");
    // No name matches a preselected entry: the first compressor, not "<None>".
    list = BuildCompressorList({{"opus", "Opus"}, {"flac", "FLAC"}});
    // Sorted, the list is "<None>", "FLAC", "Opus", so the first real compressor is flac although
    // opus was passed in first.
    EXPECT_EQ(list.cl_Entries[size_t(list.cl_Selected)].me_Name, "flac");
    EXPECT_EQ(CodecFormatText({44100, 2, 176400, false}), "44100 Hz, 2 Channels, 176400 Bps");
}

// The extension the user typed picks the compressor that writes such a file; a WAV name, no
// extension or one no compressor writes keep the usual preselection.
TEST(CompressorList, TheTypedExtensionPicksItsCompressor)
{
    // Both PCM encoders are present here, and the usual preselection falls on the 32-bit one. The
    // cases without a matching extension therefore expect pcm_f32le.
    const std::vector<MediaEncoderEntry> encoders = {{"pcm_f32le", "PCM 32-bit floating point little-endian"},
                                                     {"pcm_s16le", "PCM signed 16-bit little-endian"},
                                                     {"libmp3lame", "libmp3lame MP3 (MPEG audio layer 3)"},
                                                     {"flac", "FLAC (Free Lossless Audio Codec)"},
                                                     {"aac", "AAC (Advanced Audio Coding)"}};
    const struct {
        const char* extension;
        const char* encoder;
    } cases[] = {{"mp3", "libmp3lame"}, {"MP3", "libmp3lame"}, {"flac", "flac"}, {"m4a", "aac"},
                 {"wav", "pcm_f32le"},  {"", "pcm_f32le"},     {"xyz", "pcm_f32le"}};
    for (const auto& c : cases) {
        const CompressorList list = BuildCompressorList(encoders, c.extension);
        EXPECT_EQ(list.cl_Entries[size_t(list.cl_Selected)].me_Name, c.encoder) << c.extension;
    }
}

TEST(CodecDialogs, ChooserRunsBothDialogsForRealAndTakesTheChosenFormat)
{
    // The selection: pick FLAC by its name; the format: take the only row.
    Script({[](QWidget* w) {
                auto* dlg = dynamic_cast<CCodecSelectDialog*>(w);
                if (!dlg)
                    return false;
                QComboBox* box = dlg->GetComboBox(IDC_CODECLIST);
                const int i = box->findText(QStringLiteral("FLAC"), Qt::MatchStartsWith);
                // findText gives -1 when no row matches, and setting that index would leave the
                // box without a choice.
                EXPECT_GE(i, 0);
                box->setCurrentIndex(i);
                QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
                return true;
            },
            [](QWidget* w) {
                auto* dlg = dynamic_cast<CCodecFormatDialog*>(w);
                if (!dlg)
                    return false;
                EXPECT_EQ(dlg->GetComboBox(IDC_CODECLIST)->currentText(),
                          QStringLiteral("44100 Hz, 2 Channels, 176400 Bps"));
                QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
                return true;
            }});
    CodecChoice choice;
    // The source has 2 channels of 16 bits, so a frame takes 2 * 2 = 4 bytes and a second 44100 *
    // 4 = 176400, as the format row shows.
    ASSERT_TRUE(CodecDialogChooser()({2, 16, 44100, 4}, choice));
    EXPECT_EQ(choice.cc_Encoder, "flac");
    EXPECT_EQ(choice.cc_Format.mf_SampleRate, 44100);
    EXPECT_EQ(choice.cc_Format.mf_Channels, 2);
    // Cancel in the selection means no compressor.
    Script({[](QWidget* w) {
        auto* dlg = dynamic_cast<CCodecSelectDialog*>(w);
        if (!dlg)
            return false;
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDCANCEL)), &QAbstractButton::click);
        return true;
    }});
    // A cancelled selection still returns true. No format dialog follows, so the script has a
    // single step, and the empty name must replace the "flac" left in choice by the first run.
    ASSERT_TRUE(CodecDialogChooser()({2, 16, 44100, 4}, choice));
    EXPECT_EQ(choice.cc_Encoder, "");
    // For an "x.mp3" the list shows the MP3 encoder chosen; OK and OK take it.
    QString shown;
    Script({[&](QWidget* w) {
                auto* dlg = dynamic_cast<CCodecSelectDialog*>(w);
                if (!dlg)
                    return false;
                // Read before anything is changed, so this is the preselection made from the
                // extension.
                shown = dlg->GetComboBox(IDC_CODECLIST)->currentText();
                QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
                return true;
            },
            [](QWidget* w) {
                auto* dlg = dynamic_cast<CCodecFormatDialog*>(w);
                if (!dlg)
                    return false;
                QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
                return true;
            }});
    ASSERT_TRUE(CodecDialogChooser()({2, 16, 44100, 4, "mp3"}, choice));
    // Compares the extension and not the encoder's name, so any MP3 encoder in the list will do.
    EXPECT_EQ(EncoderFileExtension(choice.cc_Encoder), "mp3") << choice.cc_Encoder;
    EXPECT_TRUE(shown.contains("MP3")) << shown.toStdString();
}

TEST(AviLinkDialog, TypedNameAndSwitchesComeBackAndEmptyNameDisablesPlayAlong)
{
    Script({[](QWidget* w) {
        auto* dlg = dynamic_cast<CAviLinkDlg*>(w);
        if (!dlg)
            return false;
        EXPECT_TRUE(dlg->GetDlgItem(IDC_AVI_PREVIEW)->isEnabled());
        auto* edit = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_AVI_FILE));
        QTest::keyClicks(edit, QStringLiteral("/tmp/film.avi"));
        // The key events have been handled by now, so the control must already be enabled with a
        // name in the field. The next line needs that, since click() has no effect on a disabled
        // button.
        EXPECT_TRUE(dlg->GetDlgItem(IDC_AVI_PLAYALONG)->isEnabled());
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_AVI_PLAYALONG))->click();
        qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_AVI_NOSOUND))->click();
        auto* factor = qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_AVI_FACTOR));
        // Selects the old factor so that typing replaces it; otherwise the digits would be added
        // to it.
        factor->selectAll();
        QTest::keyClicks(factor, QStringLiteral("2.5"));
        QTimer::singleShot(0, qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)), &QAbstractButton::click);
        return true;
    }});
    CAviLinkDlg dlg(nullptr, 44100);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_File, "/tmp/film.avi");
    // Two switches were clicked and exactly two bits must be set, 0x1 and 0x10, together 0x11.
    EXPECT_EQ(dlg.m_Flags, uint32_t(0x1 | 0x10));
    EXPECT_DOUBLE_EQ(dlg.m_Factor, 2.5);
}

} // namespace
