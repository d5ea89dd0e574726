// Every "Hilfe" button of the program's dialogs opens a page of its own: the help book names a
// topic for the dialog, the page exists and carries the anchor the topic points at. A dialog
// whose button fell back on the contents would greet the user with the welcome page.
#include "cd/ui/CDDialogs.h"
#include "cd/ui/CdReadDialogs.h"
#include "edit/ui/CrossfadeDlg.h"
#include "edit/ui/NameDialogs.h"
#include "edit/ui/SilenceDlg.h"
#include "effects/ui/DeclipDlg.h"
#include "effects/ui/Dsp4Dlg.h"
#include "effects/ui/Dsp7Dlg.h"
#include "effects/ui/DynamicsDlg.h"
#include "effects/ui/GeneratorDlg.h"
#include "effects/ui/GraphEqDlg.h"
#include "effects/ui/NormalizeDlg.h"
#include "effects/ui/ParaEqDlg.h"
#include "effects/ui/PlugInDialog.h"
#include "effects/ui/SampleRateDlg.h"
#include "effects/ui/SilenceDlg.h"
#include "effects/ui/TimePitchDlg.h"
#include "mixer/ui/EnhancerDlg.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Help.h"
#include "platform/ui/Resources.h"
#include "shell/ui/commands/ConvertDocCommands.h"
#include "shell/ui/dialogs/CutPlayTimeDlg.h"
#include "spectral/ui/ConvolutionDlg.h"
#include "spectral/ui/ReverbDlg.h"
#include "store/ui/UndoDialogs.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct DialogCase {
    const char* name;
    std::function<DialogTemplate()> make;
};

bool HasHelpButton(const DialogTemplate& t)
{
    for (const DlgItem& item : t.items) {
        if (item.kind != DlgControl::PushButton && item.kind != DlgControl::DefPushButton)
            continue;
        QString text = item.text;
        text.remove(QLatin1Char('&'));
        if (text.trimmed().startsWith(QStringLiteral("Hilfe")))
            return true;
    }
    return false;
}

TEST(HelpPages, EveryHelpButtonOpensAPageOfItsOwn)
{
    ASSERT_TRUE(InitResources());
    const QString folder = GetResourceFolder() + "/de/help";
    HelpBook book;
    ASSERT_TRUE(book.Load(folder));

    const std::vector<DialogCase> dialogs = {
        {"Normalisierung", NormalizeDlgTemplate},
        {"Parametrischer Equalizer", ParaEqDlgTemplate},
        {"5 Band Equalizer", GraphEqDlgTemplate},
        {"Kompressor", DynamicsDlgTemplate},
        {"DSP 4", Dsp4DlgTemplate},
        {"DSP 7", Dsp7DlgTemplate},
        {"Declipping", DeclipDlgTemplate},
        {"Waveform Generator", GeneratorDlgTemplate},
        {"Stille", RemoveSilenceDlgTemplate},
        {"Marker nach Stille", SilenceDlgTemplate},
        {"Time/Pitch", TimePitchDlgTemplate},
        {"Samplerate", SampleRateDlgTemplate},
        {"DirectX Plug-Ins", DxPlugInDlgTemplate},
        {"Hall", ReverbDlgTemplate},
        {"Faltung", ConvolutionDlgTemplate},
        {"Stereo-Enhancer", EnhancerDlgTemplate},
        {"Crossfade", CrossfadeDlgTemplate},
        {"Markername", [] { return EntryNameDlgTemplate(IDD_MARKERNAME); }},
        {"Bereichsname", [] { return EntryNameDlgTemplate(IDD_RANGENAME); }},
        {"Objektname", [] { return EntryNameDlgTemplate(IDD_OBJECTNAME); }},
        {"Schnitt-Zeit", CutPlayTimeDlgTemplate},
        {"Bitauflösung", BitResolutionDialogTemplate},
        {"Speicherformat", SaveFormatDialogTemplate},
        {"Undo-Optionen", UndoOptionsDlgTemplate},
        {"Undo-Liste", UndoHistoryDlgTemplate},
        {"CD-Pause", StartPauseDlgTemplate},
        {"CD-Optionen", CDDiskOptionsDlgTemplate},
        {"SCSI-Konfiguration", ScsiDriveConfigTemplate},
        {"SCSI-Laufwerke", ScsiDriveListTemplate},
        {"CD-Tracks", CDTrackListTemplate},
        {"Audio kopieren", CopyAudioTemplate},
    };
    int withButton = 0;
    for (const DialogCase& c : dialogs) {
        SCOPED_TRACE(c.name);
        const DialogTemplate t = c.make();
        if (!HasHelpButton(t))
            continue;
        ++withButton;
        ASSERT_TRUE(book.HasDialogTopic(t.id)) << "dialog " << t.id << " has no page: its button opens the contents";
        const QString topic = book.TopicForDialog(t.id);
        const QString page = topic.section('#', 0, 0);
        const QString anchor = topic.section('#', 1);
        ASSERT_TRUE(book.HasPage(page)) << topic.toStdString();
        if (anchor.isEmpty())
            continue;
        QFile f(folder + "/" + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("name=\"" + anchor + "\"")) << topic.toStdString();
    }
    EXPECT_GE(withButton, 20);

    // The tools whose help the user asked for have their button; the silence dialog the menu
    // opens ("Marker nach Stille...") as well as the one behind the command no menu offers.
    for (const DialogCase& c : {DialogCase{"DSP 7", Dsp7DlgTemplate}, DialogCase{"Generator", GeneratorDlgTemplate},
                                DialogCase{"Stille", RemoveSilenceDlgTemplate},
                                DialogCase{"Marker nach Stille", SilenceDlgTemplate}})
        EXPECT_TRUE(HasHelpButton(c.make())) << c.name;
}

// A dialog's page says what its command needs: the silence-marker dialog's section names the
// range it searches and quotes the message the command gives without one (string 61266); it
// never sends the user to the cursor.
TEST(HelpPages, TheSilenceMarkerPageSaysTheCommandNeedsARange)
{
    ASSERT_TRUE(InitResources());
    const QString folder = GetResourceFolder() + "/de/help";
    HelpBook book;
    ASSERT_TRUE(book.Load(folder));
    const QString topic = book.TopicForDialog(SilenceDlgTemplate().id);
    QFile f(folder + "/" + topic.section('#', 0, 0));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << topic.toStdString();
    const QString page = QString::fromUtf8(f.readAll());
    const qsizetype from = page.indexOf("name=\"" + topic.section('#', 1) + "\"");
    ASSERT_GE(from, 0) << topic.toStdString();
    const QString section = page.mid(from, page.indexOf("<h2", from) - from);
    ResourceSet de;
    ASSERT_TRUE(de.LoadFromFolder(folder.section('/', 0, -2)));
    EXPECT_TRUE(section.contains(de.m_strings[61266])) << section.toStdString();
    EXPECT_TRUE(section.contains("markierten Bereich")) << section.toStdString();
    EXPECT_FALSE(section.contains("ab dem Cursor")) << section.toStdString();
}

// The pages are German throughout: no English sentence of the status texts glued into a table.
TEST(HelpPages, ThePagesSpeakGerman)
{
    ASSERT_TRUE(InitResources());
    const QString folder = GetResourceFolder() + "/de/help";
    HelpBook book;
    ASSERT_TRUE(book.Load(folder));
    const QRegularExpression english(QStringLiteral("\\b(the|The|comes from|are not|is not)\\b"));
    for (const HelpContentsEntry& e : book.Contents()) {
        if (e.file.isEmpty())
            continue;
        QFile f(folder + "/" + e.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << e.file.toStdString();
        QString text = QString::fromUtf8(f.readAll());
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        const QRegularExpressionMatch m = english.match(text);
        EXPECT_FALSE(m.hasMatch()) << e.file.toStdString() << ": …"
                                   << text.mid(std::max<qsizetype>(0, m.capturedStart() - 40), 90).toStdString();
    }
}

} // namespace
