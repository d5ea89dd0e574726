#include "shell/ui/ShellFileType.h"

#include "platform/ui/DocView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString DataHome()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + "/.local/share";
    return home;
}

// The MIME name derived from the type id: "Zubra3.Document" -> "application/x-zubra3-document".
QString MimeNameFor(const QString& typeId)
{
    QString name = typeId.toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = '-';
    return "application/x-" + name;
}

QString XmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Writes text to path unless the file already holds it; returns 1 when the file now holds it
// and sets changed when it was written.
int WriteIfChanged(const QString& path, const QByteArray& text, bool& changed)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return 1;
    current.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return 0;
    changed = true;
    return 1;
}

// Desktop entries quote arguments with double quotes; a program path with blanks or quotes
// must not split into several arguments.
QString DesktopQuoted(const QString& path)
{
    QString quoted = path;
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('`', "\\`").replace('$', "\\$");
    return '"' + quoted + '"';
}

// The tool run last; it runs beside the program until FinishMimeDatabaseUpdate.
QProcess* g_mimeTool = nullptr;

void StartMimeDatabaseTool(const QString& mimeFolder)
{
    const QString tool = QStandardPaths::findExecutable("update-mime-database");
    if (tool.isEmpty() || !QCoreApplication::instance())
        return;
    static const bool finishWithTheApplication = [] {
        qAddPostRoutine(&FinishMimeDatabaseUpdate);
        return true;
    }();
    (void)finishWithTheApplication;
    // One rebuild at a time: the one before has to end before the next reads the packages.
    FinishMimeDatabaseUpdate();
    g_mimeTool = new QProcess;
    g_mimeTool->setProcessChannelMode(QProcess::ForwardedChannels);
    g_mimeTool->start(tool, {mimeFolder});
}

MimeDatabaseUpdater g_mimeUpdater = &StartMimeDatabaseTool;

} // namespace

void FinishMimeDatabaseUpdate()
{
    if (!g_mimeTool)
        return;
    if (g_mimeTool->state() != QProcess::NotRunning && !g_mimeTool->waitForFinished(30000)) {
        g_mimeTool->kill();
        g_mimeTool->waitForFinished(5000);
    }
    delete g_mimeTool;
    g_mimeTool = nullptr;
}

MimeDatabaseUpdater SetMimeDatabaseUpdater(MimeDatabaseUpdater updater)
{
    MimeDatabaseUpdater before = g_mimeUpdater;
    g_mimeUpdater = updater ? updater : &StartMimeDatabaseTool;
    return before;
}

int RegisterShellFileType(const CDocTemplate& docTemplate)
{
    QString typeId, typeName, extension;
    docTemplate.GetDocString(typeId, regFileTypeId);
    docTemplate.GetDocString(typeName, regFileTypeName);
    docTemplate.GetDocString(extension, filterExt);
    return RegisterShellFileType(typeId, typeName, extension);
}

int RegisterShellFileType(const QString& typeId, QString typeName, const QString& extension)
{
    if (typeId.isEmpty())
        return 0;
    if (typeName.isEmpty())
        typeName = typeId;

    const QString mimeName = MimeNameFor(typeId);
    const QString data = DataHome();
    bool mimeChanged = false;
    bool changed = false;

    // The extension goes to our type only when no other type has it already.
    if (!extension.isEmpty()) {
        const QString pattern = "*" + extension.toLower();
        QMimeDatabase mime;
        const QMimeType owner = mime.mimeTypeForFile("x" + extension.toLower(), QMimeDatabase::MatchExtension);
        const bool ownedByOther = owner.isValid() && !owner.isDefault() && owner.name() != mimeName;
        if (!ownedByOther) {
            const QByteArray xml = QString(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                "  <mime-type type=\"%1\">\n"
                "    <comment>%2</comment>\n"
                "    <glob pattern=\"%3\"/>\n"
                "  </mime-type>\n"
                "</mime-info>\n")
                .arg(mimeName, XmlEscaped(typeName), XmlEscaped(pattern)).toUtf8();
            if (!WriteIfChanged(data + "/mime/packages/zubrano.xml", xml, mimeChanged))
                return 0;
        }
    }

    const QByteArray entry = QString(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Zubrano\n"
        "Comment=%1\n"
        "Exec=%2 %f\n"
        "MimeType=%3;\n"
        "Terminal=false\n"
        "Categories=AudioVideo;Audio;AudioVideoEditing;\n")
        .arg(typeName, DesktopQuoted(QCoreApplication::applicationFilePath()), mimeName).toUtf8();
    if (!WriteIfChanged(data + "/applications/zubrano.desktop", entry, changed))
        return 0;

    // The desktop reads MIME packages through a database built from them; rebuild it when ours
    // changed, without waiting for the tool (and without it when it is not installed).
    if (mimeChanged)
        g_mimeUpdater(data + "/mime");
    return 1;
}
