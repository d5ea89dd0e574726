// How a whole file is replaced: every file the program writes whole over an older one (a WAV
// export, a project file, a settings file, a preset, a comment, an AVI copy) goes through
// FileReplacement, so that at every moment the target's name holds either the old file or the
// complete new one, also after a kill or a power cut.
//
// The steps: the new file is written under a temporary name beside the target, forced onto the
// disk, renamed over the target, and the folder's entry is forced onto the disk too. Every
// temporary file the program makes beside a user's file has one spelling, ".~sav<pid>-<n>_<the
// target's name>" (the process id and a count of this process's temporary names, so two programs
// or two threads writing the same target never share a temporary file): a replacement's, and the
// files of a new project made whole under a temporary name before it takes the place of the
// files of its name (each of its files is then the temporary name of the file it replaces). The
// name begins with a dot: the folder's views hide it. Names of earlier versions,
// "<target>.<pid>-<n>~sav", are still known for the clean-up. While a replacement is under way
// its temporary name is noted in the scratch
// list (when the store has named one), and the start-up clean-up removes what a killed program
// left: by the list, and by RemoveStaleReplacements for the folders the program writes before
// it has a list (the settings folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct OsFile;

// The beginning of every temporary name, and the end of those of earlier versions.
inline constexpr char kReplacementPrefix[] = ".~sav";
inline constexpr char kReplacementSuffix[] = "~sav";

class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement(); // an uncommitted replacement is abandoned
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Picks the temporary name beside `target` and notes it in the scratch list. False (and
    // FileLastError) when there is no target, or it is a folder or read-only: the user's
    // protection holds before anything is written.
    bool Begin(const char* target);
    // Creates the temporary file for writing through the file layer; null on failure. The
    // handle stays the replacement's: Commit and Abort close it.
    OsFile* Create();
    // For writers that make the file by its name themselves (a decoder, a stream): the
    // temporary name to write. Commit forces it onto the disk all the same.
    const std::string& TempPath() const { return m_temp; }
    const std::string& Target() const { return m_target; }
    // Forces the new file onto the disk and closes it, without putting it in place yet: a step
    // that replaces several files readies them all before the first one is put in place, so a
    // full disk changes none of them. 1, or 0 with the temporary file gone.
    int Ready();
    // Forces the new file onto the disk (unless it is ready) and puts it in the target's place (taking over the
    // old file's permissions), then forces the folder. 1, or 0 with the temporary file gone
    // and the target as it was.
    int Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Abort();
    // Readies the new file (as Ready) and hands its temporary name over to a caller that puts
    // several files in place as one step (store/Internal.h PlaceAsOneStep): the replacement
    // forgets it and no longer removes it. "" (and the temporary file gone) when it failed.
    std::string HandOver();

private:
    void Release();
    std::string m_target;
    std::string m_temp;
    OsFile* m_file = nullptr;
    bool m_ready = false;
};

// The same steps for writers that keep their own handle on the temporary file (the store's
// mapped files): BeginReplacementName gives the temporary name beside `target` and notes it
// ("" when refused, as Begin); the writer makes the file, forces it onto the disk and closes
// it; FinishReplacement puts it in the target's place (1), or removes it and leaves the target
// as it was (0); AbandonReplacement removes it.
std::string BeginReplacementName(const char* target);
int FinishReplacement(const char* temp, const char* target);
void AbandonReplacement(const char* temp);

// Replaces `target` by `size` bytes in one step (the whole of FileReplacement). 1 or 0.
int ReplaceFileWhole(const char* target, const void* data, int64_t size);

// A new temporary name for the file name `name` (without its folder), in the one spelling.
std::string ReplacementTempFileName(std::string_view name);
// Whether a file name (without its folder) is a temporary name of the program's (or one of
// earlier versions).
bool IsReplacementTempName(std::string_view name);
// The name of the file a temporary name (without its folder) stands for; empty when it is none
// in the one spelling.
std::string_view ReplacedFileName(std::string_view name);
// Whether a file name is a temporary name for the file named `target` (both without their
// folder), the target's name matched without case.
bool IsReplacementTempNameOf(std::string_view name, std::string_view target);
// Removes the temporary files of replacements in `folder` (not below it) whose program no
// longer runs. Returns how many went.
int RemoveStaleReplacements(const char* folder);

// One line of the scratch list or of a placement plan: "<kind> <path>", the kind a capital
// letter. A path with a line end or a carriage return in it (a folder "x<newline>y") is
// written under the kind's small letter, with '%', line ends and carriage returns as '%' and
// two hex digits; every other path as it is, as earlier versions wrote it. ListLine gives the
// line without its end; ReadListLine reads one back (the kind as its capital letter): false for
// a line of neither form.
std::string ListLine(char kind, std::string_view path);
bool ReadListLine(std::string_view line, char* kind, std::string* path);

// The scratch list: the file in which the program notes the files it makes beside the user's
// and removes itself when all goes well, so a program killed before then does not leave them
// for good. Lines are "<kind> <path>" ('F' a file; other kinds are the store's). The store
// names the list once it has made its private folder; before that (and with null) nothing
// is noted.
void SetScratchList(const char* listPath);
std::string ScratchList();
void ScratchListNote(char kind, const char* path);
// Takes the file's `kind` line out of the list, with the lines of kind `follower` right behind
// it (0: none), which belong to it (the list is replaced whole); a list that names nothing
// more is removed.
void ScratchListForget(const char* path, char kind = 'F', char follower = 0);
// Takes the 'F' lines of all these files out of the list in one replacement of it.
void ScratchListForgetFiles(const std::vector<std::string>& paths);
