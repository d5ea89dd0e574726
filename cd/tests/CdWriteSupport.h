#pragma once
// Shared by the CD writing tests: the program's German string table loaded from the source
// tree, a scripted write UI, and the samples of a BIN image.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BuildPaths.h"
#include "cd/burn/CdDoc.h"
#include "cd/burn/CdrDevice.h"
#include "cd/burn/EngineMessages.h"
#include "platform/StringTable.h"

// Registers every text of resources/de/strings.txt.
inline void LoadProgramStrings()
{
    std::ifstream in(std::string(ZUB_SOURCE_DIR) + "/resources/de/strings.txt");
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos || tab == 0)
            continue;
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char c = line[++i];
                text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                text += line[i];
            }
        }
        RegisterString(std::stoi(line.substr(0, tab)), text);
    }
}

// The write settings and progress a test chooses.
class ScriptedCdUi : public CdWriteUi {
public:
    int32_t copies = 1;
    int32_t simulate = 0;
    bool settingsOk = true;
    int settingsAsked = 0;
    std::vector<std::string> statusTexts;
    std::vector<ResultLines::Line> results;
    // The program's route of the engine's messages, as its wiring installs it.
    ScriptedCdUi() { SetEngineMessageRoute({&CResult::MsgCBFunc, "Zubrano"}); }
    ~ScriptedCdUi() override { SetEngineMessageRoute({}); }
    class Sink : public ResultLines {
    public:
        explicit Sink(ScriptedCdUi* ui) : m_ui(ui) {}
        ~Sink() override { m_ui->results.insert(m_ui->results.end(), lines.begin(), lines.end()); }

    private:
        ScriptedCdUi* m_ui;
    };
    bool WriteSettings(CCDRDevice&, int32_t* speed, int32_t* c, int32_t* s) override
    {
        ++settingsAsked;
        *speed = 0;
        *c = copies;
        *s = simulate;
        return settingsOk;
    }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    std::unique_ptr<EngineResultsSink> CreateResultsWindow() override { return std::make_unique<Sink>(this); }
    bool ResultsContain(const std::string& part) const
    {
        for (const auto& l : results)
            if (l.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a program with its arguments (no shell) in a folder (empty: this one), its output thrown
// away; its exit status, or -1 when it could not run.
inline int RunProgram(const std::vector<std::string>& args, const std::string& workdir = std::string())
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        if (!workdir.empty() && chdir(workdir.c_str()) != 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
