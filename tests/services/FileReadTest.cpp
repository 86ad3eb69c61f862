/*
 * Checks readRegularFile, which sorts a path into read, missing or refused and gives a reason for
 * the last two, and sizeText, which words the size limit in such reasons. Each case is a real
 * path, so the file system itself supplies the folder, device, FIFO and oversized file.
 */
#include "engine/FileRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

using engine::FileRead;

// Outside input is refused by what it is, before any of it is read: a device, a FIFO or a huge
// file never makes the reader run on.
TEST(FileRead, ReadsOnlyRegularFilesUpToTheLimit) {
    TempDir dir;
    const std::string small = dir.write("small.txt", "#BPM 120\n");
    const std::string exact = dir.write("exact.txt", std::string(64, 'x'));
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
    const std::string fifo = dir.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 100 MB that takes no room: a sparse file.
    const std::string huge = dir.write("huge.bms", "");
    ASSERT_EQ(::truncate(huge.c_str(), 100'000'000), 0);
    struct Case {
        std::string path;
        size_t limit;
        FileRead result;
        std::string text, reason;
    };
    // The limit is inclusive: 64 bytes pass at 64 and are refused at 63.
    for (const Case& c : {
             Case{small, 64, FileRead::Read, "#BPM 120\n", ""},
             Case{exact, 64, FileRead::Read, std::string(64, 'x'), ""},
             Case{exact, 63, FileRead::Refused, "", "is larger than 63 bytes"},
             Case{dir.path() + "none.txt", 64, FileRead::Missing, "", "cannot be found"},
             Case{dir.path() + "small.txt/below", 64, FileRead::Missing, "", "cannot be found"},
             Case{dir.path(), 64, FileRead::Refused, "", "is a folder, not a file"},
             Case{"/dev/zero", 16 << 20, FileRead::Refused, "", "is not a regular file"},
             Case{fifo, 16 << 20, FileRead::Refused, "", "is not a regular file"},
             Case{huge, 16 << 20, FileRead::Refused, "", "is larger than 16 MiB"},
         }) {
        SCOPED_TRACE(c.path);
        // Starts filled to show that a missing or refused file also clears the text.
        std::string text = "left over";
        std::string reason;
        EXPECT_EQ(engine::readRegularFile(c.path, c.limit, text, &reason), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(FileRead, SizesAreWrittenAsPeopleReadThem) {
    // Units are binary: 16 << 20 is 16 * 1024 * 1024, while 1000 falls short of 1 KiB and stays in
    // bytes.
    EXPECT_EQ(engine::sizeText(16 << 20), "16 MiB");
    EXPECT_EQ(engine::sizeText(512 << 10), "512 KiB");
    EXPECT_EQ(engine::sizeText(1000), "1000 bytes");
}

}  // namespace
