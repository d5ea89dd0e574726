#include "shell/CommandLine.h"

#include "platform/Files.h"
#include "store/Projekt.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

constexpr char kRegionPrefix[] = "/REGION:";
constexpr size_t kRegionPrefixLength = sizeof kRegionPrefix - 1;

// atol without its undefined overflow: the value saturates at the 64-bit ends.
int64_t ReadDecimal(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v > (INT64_MAX - 9) / 10) {
            v = INT64_MAX;
            break;
        }
        v = v * 10 + (*p - '0');
    }
    return negative ? -v : v;
}

} // namespace

bool CommandLineOpensNothing(const std::vector<std::string>& args)
{
    if (args.empty())
        return true;
    const std::string& first = args[0];
    if (first.size() < 2 || (first[1] != 'e' && first[1] != 'E'))
        return false;
    if (first[0] == '-')
        return true;
    if (first[0] != '/')
        return false;
    // On this platform a path may begin with '/' too: "/etc/a.wav" or an existing "/e.wav" is a
    // file to open, not the switch.
    if (first.find('/', 1) != std::string::npos)
        return false;
    std::error_code ec;
    return !std::filesystem::exists(first, ec);
}

bool ParseRegionArgument(const std::string& arg, int64_t* start, int64_t* length)
{
    if (arg.size() < kRegionPrefixLength)
        return false;
    for (size_t i = 0; i < kRegionPrefixLength; ++i)
        if (std::toupper(static_cast<unsigned char>(arg[i])) != kRegionPrefix[i])
            return false;
    *start = ReadDecimal(arg.c_str() + kRegionPrefixLength);
    size_t comma = arg.find(',', kRegionPrefixLength);
    *length = comma == std::string::npos ? 0 : ReadDecimal(arg.c_str() + comma + 1);
    return true;
}

void FitRegionToProjekt(int32_t projectLength, int64_t start, int64_t length, int32_t* left,
                        int32_t* right)
{
    const int64_t L = projectLength > 0 ? projectLength : 0;
    // A negative start would put the range before the project's first sample.
    if (start >= L || start < 0)
        start = 0;
    if (length <= 0 || start + length > L)
        length = L - start;
    *left = static_cast<int32_t>(start);
    *right = static_cast<int32_t>(start + length);
}

std::string ExpandLongFileName(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    // The parts that exist as they are spelled on disk, as the desktop may hand a name over in
    // another letter case.
    return FileResolveCase(p.lexically_normal().generic_string().c_str());
}

int ProcessCommandLine(const std::vector<std::string>& args, const CommandLineActions& actions)
{
    if (CommandLineOpensNothing(args))
        return 0;
    int opened = 0;
    ProjektInfo* current = nullptr;
    for (const std::string& arg : args) {
        int64_t start = 0;
        int64_t length = 0;
        if (current && ParseRegionArgument(arg, &start, &length)) {
            int32_t left = 0;
            int32_t right = 0;
            FitRegionToProjekt(current->pi_Length, start, length, &left, &right);
            current->pi_RangeInfo.ri_Left = left;
            current->pi_RangeInfo.ri_Right = right;
            if (actions.ShowRange)
                actions.ShowRange(current, left, right);
            continue;
        }
        // Anything else is a file, a "/REGION:" with no project before it included: it fails to
        // open and its opener says so.
        std::string longPath = ExpandLongFileName(arg);
        current = actions.OpenFile ? actions.OpenFile(longPath.c_str()) : nullptr;
        if (current) {
            current->pi_TempFlags |= TMP_FROMOUTSIDE;
            ++opened;
        }
    }
    return opened;
}
