/*
 * Resolves a program name to a path, rules out missing and non-executable files with their own
 * result codes, and then starts it detached through QProcess.
 */
#include "platform/ui/ProgramStart.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

int StartDetachedProgram(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return 2;
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return 2;
    }
    const QFileInfo info(path);
    // For a missing /a/b/tool the result is 2 if /a/b exists and 3 if it does not.
    if (!info.exists())
        return info.absoluteDir().exists() ? 2 : 3;
    if (info.isDir() || !info.isExecutable())
        return 5;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    // The started program reads end of file at once instead of sharing this process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return 11;
    return 33;
}
