// Data that must never be lost or corrupted, through the real programs: full
// disks, result names that are the batch file, two runs on one file, no file
// at all, FIFOs, and tamrel-plot's picture over what already exists.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/run_program.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::count_of;
using testing::ends_with;
using testing::file_text;
using testing::program_input;
using testing::program_options;
using testing::program_run;
using testing::run_program;
using testing::scratch_directory;

const std::string farewell = "\n\nExiting Tamrel...\n\n";

// A batch run of many points, and the file it writes when nothing goes wrong.
std::string long_batch() {
    std::string batch = "long\n500\n100\n0\n";
    for (int i = 0; i < 40; ++i) batch += "0.0" + std::to_string(1 + i % 9) + "\ny\n";
    return batch + "0.5\nn\nn\n";
}

std::string full_run_file() {
    scratch_directory dir;
    std::ofstream(dir.path / "long.inp") << long_batch();
    EXPECT_EQ(run_program(TAMREL_BINARY, dir.path, "b\nlong\n").status, 0);
    return file_text(dir.path / "long.csv");
}

// The file ends where a record ends: it is a prefix of the full one, and the
// full one goes on there with a record's line break, or ends.
void expect_whole_records(const std::string& part, const std::string& full, const std::string& where) {
    ASSERT_LE(part.size(), full.size()) << where;
    EXPECT_EQ(full.compare(0, part.size(), part), 0) << where;
    if (part.size() < full.size()) {
        EXPECT_EQ(full[part.size()], '\n') << where << ": the file ends inside a record";
    }
}

// Plan: the disk fills at every byte of the file in turn (a file-size limit
// makes the write that crosses it fail): the file ends at the last whole
// record, the warning comes once on a line of its own, and the status is 1.
TEST(DataSafety, AFullDiskLeavesWholeRecords) {
    const std::string full = full_run_file();
    ASSERT_GT(full.size(), 1000u);
    for (unsigned long limit = 1; limit < full.size(); limit += limit < 300 ? 7 : 61) {
        scratch_directory dir;
        std::ofstream(dir.path / "long.inp") << long_batch();
        program_options options;
        options.file_size_limit = limit;
        const program_run run = run_program(TAMREL_BINARY, dir.path, program_input{"b\nlong\n"}, options);
        const std::string where = "full at byte " + std::to_string(limit);
        EXPECT_EQ(run.status, 1) << where;
        expect_whole_records(file_text(dir.path / "long.csv"), full, where);
        // Once, and on a line of its own: the echo lines end without one.
        const std::string warning = "\n\tCannot write to Output filename : long.csv\n";
        EXPECT_EQ(count_of(run.output, warning), 1u) << where;
        EXPECT_EQ(count_of(run.output, "Cannot write"), 1u) << where;
        EXPECT_TRUE(ends_with(run.output, farewell)) << where;
    }
}

// Plan: the same on a real small file system, where one can be mounted (root).
TEST(DataSafety, ASmallFileSystemLeavesWholeRecords) {
    scratch_directory dir;
    const std::filesystem::path small = dir.path / "small";
    std::filesystem::create_directory(small);
    if (::mount("tamrel-test", small.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    std::string batch = "long\n2000\n100\n3\n";
    for (int i = 0; i < 1200; ++i) batch += "0.0" + std::to_string(1 + i % 9) + "\ny\n";
    batch += "0.5\nn\nn\n";
    std::ofstream(small / "long.inp") << batch;
    program_options options;
    options.stderr_path = (dir.path / "errors").string();
    const program_run run = run_program(TAMREL_BINARY, small, program_input{"b\nlong\n"}, options);
    const std::string part = file_text(small / "long.csv");
    ::umount(small.c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_of(run.output, "\tCannot write to Output filename : long.csv\n"), 1u);
    // Whole records only: it ends with a complete point row, "p,Pa,D,2000".
    ASSERT_FALSE(part.empty());
    const std::string last = part.substr(part.rfind('\n') + 1);
    EXPECT_EQ(count_of(last, ","), 3u) << last;
    EXPECT_EQ(last.find(','), 7u) << last;
    EXPECT_EQ(last.find(',', 8), 15u) << last;
    EXPECT_TRUE(ends_with(last, ",2000")) << last;
    EXPECT_EQ(file_text(dir.path / "errors"), "tamrel: cannot write long.csv: No space left on device\n");
}

// Plan: a result name that is the batch file itself is refused before the
// batch file could be emptied.
TEST(DataSafety, TheBatchFileIsNeverTheResultFile) {
    scratch_directory dir;
    std::ofstream(dir.path / "plan.inp") << "x\n500\n100\n0\n0.05\nn\nn\n";
    std::filesystem::create_symlink("plan.inp", dir.path / "x.csv");
    program_options options;
    options.stderr_path = (dir.path / "errors").string();
    const program_run run = run_program(TAMREL_BINARY, dir.path, program_input{"b\nplan\n"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(file_text(dir.path / "plan.inp"), "x\n500\n100\n0\n0.05\nn\nn\n");
    EXPECT_NE(run.output.find("\tCannot write to Output filename : x.csv\n\t...using default Outfile name : tamrel.csv\n"),
              std::string::npos);
    EXPECT_EQ(file_text(dir.path / "tamrel.csv"), testing::default_run_file);
    EXPECT_EQ(file_text(dir.path / "errors"), "tamrel: cannot create x.csv: it is the batch input file\n");
}

// Plan: while another run holds the result file, a second one leaves it alone
// and says so.
TEST(DataSafety, TwoRunsNeverShareAResultFile) {
    scratch_directory dir;
    std::ofstream(dir.path / "lot.csv") << "the first run's records";
    const int held = ::open((dir.path / "lot.csv").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const program_run run = run_program(TAMREL_BINARY, dir.path, "k\nlot\n\n\n\n\nn\nn\n");
    ::close(held);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(file_text(dir.path / "lot.csv"), "the first run's records");
    EXPECT_NE(run.output.find("\tThe Output file is in use by another Tamrel run: lot.csv\n"
                              "\tCannot write to Output filename : lot.csv\n"
                              "\t...using default Outfile name : tamrel.csv\n"),
              std::string::npos);
    EXPECT_EQ(file_text(dir.path / "tamrel.csv"), testing::default_run_file);
}

// Plan: with no result file at all the run ends with status 1, its console
// text as always, and standard error says why for each name.
TEST(DataSafety, NoResultFileEndsWithStatusOne) {
    scratch_directory dir;
    std::filesystem::create_directory(dir.path / "busy.csv");
    std::filesystem::create_directory(dir.path / "tamrel.csv");
    program_options options;
    options.stderr_path = (dir.path / "errors").string();
    const program_run run = run_program(TAMREL_BINARY, dir.path, program_input{"k\nbusy\n\n\n\n\nn\nn\n"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(ends_with(run.output, farewell));
    EXPECT_EQ(file_text(dir.path / "errors"),
              "tamrel: cannot create busy.csv: Is a directory\ntamrel: cannot create tamrel.csv: Is a directory\n");
}

// Plan: FIFOs never hang the program: a batch FIFO with no writer cannot be
// read, a result FIFO with no reader cannot be created.
TEST(DataSafety, FifosWithNobodyAtTheOtherEnd) {
    scratch_directory dir;
    ASSERT_EQ(::mkfifo((dir.path / "plan.inp").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir.path / "lot.csv").c_str(), 0600), 0);
    program_options options;
    options.kill_after_seconds = 20;  // a hang fails instead of stalling the suite
    options.stderr_path = (dir.path / "errors").string();
    const program_run run =
        run_program(TAMREL_BINARY, dir.path, program_input{"b\nplan\nlot\n\n\n\n\nn\nn\n"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("\tCannot read Batch Input file: plan.inp\n"), std::string::npos);
    EXPECT_NE(run.output.find("\tCannot write to Output filename : lot.csv\n\t...using default Outfile name : tamrel.csv"),
              std::string::npos);
    EXPECT_EQ(file_text(dir.path / "tamrel.csv"), testing::default_run_file);
    const std::string errors = file_text(dir.path / "errors");
    EXPECT_NE(errors.find("tamrel: cannot read plan.inp: no process writes the FIFO\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("tamrel: cannot create lot.csv: no process reads the FIFO\n"), std::string::npos) << errors;
}

// Plan: a FIFO result file whose reader goes away is a failed write (status 1),
// not a silent death by SIGPIPE. The reader takes the FIFO as the run opens
// it and closes it at once; a yes/no answer of 64 MiB then keeps the run busy
// long enough that the next record meets no reader.
TEST(DataSafety, AFifoWhoseReaderGoes) {
    scratch_directory dir;
    const std::filesystem::path fifo = dir.path / "lot.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there before the run starts (so that the run's open finds
    // it), and goes as soon as the run has opened the FIFO: a read then no
    // longer says end of file. It gives up after 30 s, so the test cannot hang.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // not inherited by the run
    ASSERT_GE(fd, 0);
    std::thread reader([fd] {
        char byte;
        for (int waited = 0; waited < 30000 && ::read(fd, &byte, 1) == 0; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    });
    program_options options;
    options.kill_after_seconds = 30;
    const program_run run = run_program(TAMREL_BINARY, dir.path,
                                        program_input{"k\nlot\n\n\n\n\ny", std::size_t{64} << 20, 'x', "\n0.1\nn\nn\n"},
                                        options);
    reader.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_of(run.output, "\tCannot write to Output filename : lot.csv\n"), 1u);
    EXPECT_TRUE(ends_with(run.output, farewell));
}

// tamrel-plot's picture over whatever the name already stands for.
program_run plot(const std::filesystem::path& dir, std::vector<std::string> arguments) {
    program_options options;
    options.arguments = std::move(arguments);
    options.capture_stderr = true;
    options.kill_after_seconds = 20;
    return run_program(TAMREL_PLOT_BINARY, dir, program_input{}, options);
}

TEST(DataSafety, ThePictureReplacesOnlyRegularFiles) {
    scratch_directory dir;
    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    // A private file keeps its mode.
    std::ofstream(dir.path / "private.svg") << "old";
    std::filesystem::permissions(dir.path / "private.svg", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write);
    EXPECT_EQ(plot(dir.path, {"lot7.csv", "-o", "private.svg"}).status, 0);
    EXPECT_EQ(std::filesystem::status(dir.path / "private.svg").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string picture = file_text(dir.path / "private.svg");
    EXPECT_EQ(picture.rfind("<?xml", 0), 0u);

    // Through a symbolic link its target is written; the link stays a link.
    std::ofstream(dir.path / "target.svg") << "old";
    std::filesystem::create_symlink("target.svg", dir.path / "link.svg");
    EXPECT_EQ(plot(dir.path, {"lot7.csv", "-o", "link.svg"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link.svg"));
    EXPECT_EQ(file_text(dir.path / "target.svg"), picture);

    // A hard link keeps seeing the file.
    std::ofstream(dir.path / "one.svg") << "old";
    std::filesystem::create_hard_link(dir.path / "one.svg", dir.path / "two.svg");
    EXPECT_EQ(plot(dir.path, {"lot7.csv", "-o", "one.svg"}).status, 0);
    EXPECT_EQ(file_text(dir.path / "two.svg"), picture);

    // A device is written, never replaced. A private null device where one can
    // be made (root), so that a fault here cannot replace the system's.
    if (::mknod((dir.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(plot(dir.path, {"lot7.csv", "-o", "null"}).status, 0);
        EXPECT_TRUE(std::filesystem::is_character_file(dir.path / "null"));
    }

    // A FIFO is written directly when someone reads it, refused when nobody does.
    ASSERT_EQ(::mkfifo((dir.path / "pipe.svg").c_str(), 0600), 0);
    const auto nobody = plot(dir.path, {"lot7.csv", "-o", "pipe.svg"});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_EQ(nobody.output, "tamrel-plot: cannot write pipe.svg: no process reads the FIFO\n");
    std::string received;
    std::thread reader([&] { received = file_text(dir.path / "pipe.svg"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(plot(dir.path, {"lot7.csv", "-o", "pipe.svg"}).status, 0);
    reader.join();
    EXPECT_EQ(received, picture);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path / "pipe.svg"));
    // No temporary file is left anywhere.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// Plan: a file name with a control character or bytes that are not UTF-8 still
// makes a well-formed picture.
// Plan: a picture's name as long as the file system allows is written: the
// temporary file beside it, ".NAME.XXXXXX", is shortened to fit (it was
// "File name too long" for names of 248 to 255 bytes).
TEST(DataSafety, TheLongestNamesAreWritten) {
    scratch_directory dir;
    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    for (const std::size_t length : {247u, 248u, 255u}) {
        const std::string name = std::string(length - 4, 'a') + ".svg";
        EXPECT_EQ(plot(dir.path, {"lot7.csv", "-o", name}).status, 0) << length;
        EXPECT_EQ(file_text(dir.path / name).rfind("<?xml", 0), 0u) << length;
        // Replacing it goes through the shortened temporary name too.
        EXPECT_EQ(plot(dir.path, {"lot7.csv", "-o", name}).status, 0) << length;
    }
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++names;
    EXPECT_EQ(names, 4u);  // lot7.csv and the three pictures, no temporary file left
}

TEST(DataSafety, OddFileNamesMakeWellFormedPictures) {
    scratch_directory dir;
    const std::string odd = std::string("lot\x01\xff") + ".csv";
    std::ofstream(dir.path / odd) << testing::example_file;
    EXPECT_EQ(plot(dir.path, {odd, "-o", "odd.svg"}).status, 0);
    const std::string svg = file_text(dir.path / "odd.svg");
    EXPECT_NE(svg.find("<title>OC, AOQ and ATI curves of lot\xEF\xBF\xBD\xEF\xBF\xBD.csv</title>"), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
}

}  // namespace
}  // namespace tamrel
