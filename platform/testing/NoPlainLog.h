// The names a writer of a log of its own must never write through: a FIFO, a link to a file
// and a link to nothing. Each is made in turn at `log` and `write` runs (it opens, writes and
// closes the log as the program does); then nothing has reached the FIFO, the FIFO and the
// links are still there, the linked file `other` still holds what it held, and no file was made
// at the end of the dangling link.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

inline void ForEachLogThatIsNoPlainFile(const std::filesystem::path& log, const std::filesystem::path& other,
                                        const std::function<void()>& write)
{
    struct Case {
        const char* what;
        bool fifo, otherThere;
    } cases[] = {{"a FIFO", true, false}, {"a link to a file", false, true}, {"a link to nothing", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        std::filesystem::remove(other);
        if (c.otherThere)
            std::ofstream(other, std::ios::binary) << "mine";
        if (c.fifo)
            ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
        else
            std::filesystem::create_symlink(other, log);
        // A reader on the FIFO, so that nothing waits on it: what it receives was written there.
        const int reader = std::filesystem::is_fifo(log) ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        write();
        if (reader >= 0) {
            char got[64];
            EXPECT_LE(::read(reader, got, sizeof got), 0) << "the log was written into the FIFO";
            ::close(reader);
            EXPECT_TRUE(std::filesystem::is_fifo(log));
        } else {
            EXPECT_TRUE(std::filesystem::is_symlink(log));
            EXPECT_EQ(std::filesystem::exists(other), c.otherThere);
            if (c.otherThere) {
                std::ifstream in(other);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "mine");
            }
        }
    }
    std::filesystem::remove(log);
    std::filesystem::remove(other);
}
