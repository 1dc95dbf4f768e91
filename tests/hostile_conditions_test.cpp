// The three programs under conditions a user's machine can impose: too little
// memory or too few processes for threads, files they may not replace, a file
// a running dialogue holds, hard and dangling links, a file size limit, and
// signals while an output file is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "results/output_file.h"
#include "support/run_program.h"
#include "support/terminal.h"
#include "support/text.h"
#include "support/worked_examples.h"

namespace tamrel {
namespace {

using testing::file_text;
using testing::program_input;
using testing::program_options;
using testing::program_run;
using testing::run_program;
using testing::scratch_directory;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

namespace fs = std::filesystem;

// A program's binary copied where any user may run it, in a directory any
// user may write: the build tree may lie where the user nobody cannot go.
struct open_directory {
    scratch_directory dir;
    open_directory() { fs::permissions(dir.path, fs::perms::all); }
    std::string program(const char* binary) const {
        const fs::path copy = dir.path / fs::path(binary).filename();
        if (!fs::exists(copy)) fs::copy_file(binary, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy.string();
    }
};

// A companion on a terminal with its progress line shown from the start
// (TAMREL_PROGRESS_AFTER_MS=0), so that the line of each kind of work is seen
// however fast the work has become.
struct terminal_at_once {
    testing::terminal_session session;
    terminal_at_once(const std::string& program, const fs::path& dir, std::vector<std::string> arguments)
        : session("/usr/bin/env", dir, with_env(program, std::move(arguments))) {}
    static std::vector<std::string> with_env(const std::string& program, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"TAMREL_PROGRESS_AFTER_MS=0", program});
        return arguments;
    }
};

program_run run_with(const std::string& program, const fs::path& dir, std::vector<std::string> arguments,
                     program_options options = {}, const std::string& input = "") {
    options.arguments = std::move(arguments);
    if (options.stderr_path.empty()) options.capture_stderr = true;
    return run_program(program, dir, program_input{input}, options);
}

// The names in dir other than those given: what a run left behind.
std::vector<std::string> left_behind(const fs::path& dir, std::initializer_list<std::string> known) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

// Plan: with no room for helper threads (too little address space for their
// stacks; one process allowed to the user), each program works on the threads
// it has, down to its own alone, and gives the same bytes.
TEST(HostileConditions, ThreadsThatCannotStartChangeNothing) {
    if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit allows";
    open_directory dir;
    const std::string plan = dir.program(TAMREL_PLAN_BINARY), plot = dir.program(TAMREL_PLOT_BINARY),
                      dialogue = dir.program(TAMREL_BINARY);
    std::ofstream(dir.dir.path / "big.inp") << "big\n2000000000\n1000000\n500\n0.0005\ny\n0.0004\nn\nn\n";
    bool could_not_start = false;
    struct run_case {
        std::string program;
        std::vector<std::string> arguments;
        std::string input, output;
    } const cases[] = {
        {plan, {"curve", "--lot", "2000000000", "--sample", "1000000", "--accept", "500", "--points", "200"}, "", ""},
        {plan, {"assess", "--lot", "2000000000", "--sample", "1000000000", "--accept", "500000000"}, "", ""},
        {plot, {"--plan", "2000000000,1000000,500", "-o", "big.svg"}, "", "big.svg"},
        {dialogue, {}, "b\nbig\n", "big.csv"},
    };
    for (const run_case& c : cases) {
        const program_run free_run = run_with(c.program, dir.dir.path, c.arguments, {}, c.input);
        ASSERT_EQ(free_run.status, 0) << free_run.output;
        const std::string free_output = c.output.empty() ? "" : file_text(dir.dir.path / c.output);
        program_options small_memory;
        small_memory.address_space_limit = 100ul << 20;
        // One process for a user of its own, whom no other test (or program
        // of the machine) runs as: the limit then counts this run alone.
        program_options one_process;
        one_process.process_limit = 1;
        one_process.as_ordinary_user = true;
        one_process.user_id = 60000 + static_cast<unsigned>(::getpid()) % 5000;
        for (const program_options& limited : {small_memory, one_process}) {
            if (!c.output.empty()) fs::remove(dir.dir.path / c.output);
            const program_run run = run_with(c.program, dir.dir.path, c.arguments, limited, c.input);
            const std::string what = c.program + " " + (c.arguments.empty() ? "" : c.arguments[0]);
            // The program could not even start (not root: the limit counts
            // this user's other processes); the other checks go on.
            if (run.status == 127 && limited.process_limit > 0) {
                could_not_start = true;
                continue;
            }
            EXPECT_EQ(run.status, 0) << what << "\n" << run.output;
            EXPECT_EQ(run.output, free_run.output) << what;
            if (!c.output.empty()) {
                EXPECT_EQ(file_text(dir.dir.path / c.output), free_output) << what;
            }
        }
    }
    if (could_not_start) GTEST_SKIP() << "one process was too few to start under this user: that limit went unchecked";
}

// Plan: a PNG is drawn under a limit of 1 GB of address space (the rendering
// library's threads, each with an allocator arena of its own, died there 8
// runs in 8), and a raster past 64 million pixels is refused with the
// resolution that fits.
TEST(HostileConditions, PicturesUnderALimitOfAddressSpace) {
    if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit allows";
    scratch_directory dir;
    program_options limited;
    limited.address_space_limit = 1ul << 30;
    for (int run_number = 0; run_number < 4; ++run_number) {
        const program_run run = run_with(TAMREL_PLOT_BINARY, dir.path, {"--plan", "500,100,0", "-o", "x.png"}, limited);
        EXPECT_EQ(run.status, 0) << run.output;
    }
    std::vector<std::string> many;
    for (int i = 1; i <= 64; ++i) {
        many.push_back("--plan");
        many.push_back("500," + std::to_string(i + 5) + "," + std::to_string(i % 3));
    }
    for (const char* word : {"-o", "big.png", "--dpi", "600"}) many.push_back(word);
    const program_run big = run_with(TAMREL_PLOT_BINARY, dir.path, many);
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.output,
              "tamrel-plot: cannot make the PNG image: 6,250 \u00d7 15,263 pixels are more than 64,000,000: at most "
              "--dpi 491 for this picture\n");
    EXPECT_FALSE(fs::exists(dir.path / "big.png"));
    many.back() = "491";
    EXPECT_EQ(run_with(TAMREL_PLOT_BINARY, dir.path, many).status, 0);
}

// Plan: -o refuses a file that this user may not write, and one that a running
// dialogue holds, leaving either as it was.
TEST(HostileConditions, OutputFilesTheUserMayNotReplace) {
    open_directory dir;
    const std::string plan = dir.program(TAMREL_PLAN_BINARY), plot = dir.program(TAMREL_PLOT_BINARY);
    std::ofstream(dir.dir.path / "lot7.csv") << testing::example_file;
    const std::vector<std::string> curve = {"curve", "--lot", "500", "--sample", "100", "--accept", "0"};
    program_options ordinary;
    ordinary.as_ordinary_user = true;

    struct refusal {
        std::string program;
        std::vector<std::string> arguments;
        std::string file, message;
    } const read_only[] = {
        {plan, {"-o", "ro.csv"}, "ro.csv", "tamrel-plan: cannot write ro.csv: Permission denied\n"},
        {plot, {"lot7.csv", "-o", "ro.svg"}, "ro.svg", "tamrel-plot: cannot write ro.svg: Permission denied\n"},
    };
    for (const refusal& c : read_only) {
        const fs::path file = dir.dir.path / c.file;
        std::ofstream(file) << "kept";
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The user's own read-only file (run as nobody, when this is root).
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), testing::ordinary_user_id, testing::ordinary_group_id), 0);
        }
        std::vector<std::string> arguments = c.program == plan ? curve : std::vector<std::string>{};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const program_run run = run_with(c.program, dir.dir.path, arguments, ordinary);
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.output.substr(run.output.find("tamrel-")), c.message) << run.output;
        EXPECT_EQ(file_text(file), "kept");
    }

    // The lock that the dialogue takes on its result file (and any Tamrel run
    // on the file it writes: here a picture).
    const fs::path held = dir.dir.path / "held.csv", held_picture = dir.dir.path / "held.svg";
    std::ofstream(held) << "the dialogue's records";
    std::ofstream(held_picture) << "a picture being written";
    const int fd = ::open(held.c_str(), O_RDONLY), picture_fd = ::open(held_picture.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_GE(picture_fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_EQ(::flock(picture_fd, LOCK_EX), 0);
    std::vector<std::string> arguments = curve;
    arguments.insert(arguments.end(), {"-o", "held.csv"});
    const program_run plan_run = run_with(plan, dir.dir.path, arguments);
    const program_run plot_run = run_with(plot, dir.dir.path, {"--plan", "500,100,0", "-o", "held.svg"});
    ::close(fd);
    ::close(picture_fd);
    EXPECT_EQ(plan_run.status, 1);
    EXPECT_EQ(plan_run.output.substr(plan_run.output.find("tamrel-plan: ")),
              "tamrel-plan: cannot write held.csv: it is in use by another Tamrel run\n");
    EXPECT_EQ(plot_run.status, 1);
    EXPECT_EQ(plot_run.output, "tamrel-plot: cannot write held.svg: it is in use by another Tamrel run\n");
    EXPECT_EQ(file_text(held), "the dialogue's records");
    EXPECT_EQ(file_text(held_picture), "a picture being written");
    // Once the dialogue has ended, the file is replaced.
    EXPECT_EQ(run_with(plan, dir.dir.path, arguments).status, 0);
    EXPECT_NE(file_text(held), "the dialogue's records");
}

// Plan: past a file size limit (a full disk at a chosen byte) a write fails
// with the system's reason and status 1: a file with a second link keeps its
// old text whole, a new file is not made, and no temporary file is left.
TEST(HostileConditions, AFileSizeLimitLeavesEveryFileWhole) {
    scratch_directory dir;
    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    std::ofstream(dir.path / "old.svg") << "the old picture";
    fs::create_hard_link(dir.path / "old.svg", dir.path / "second.svg");
    program_options limited;
    limited.file_size_limit = 16384;  // a picture takes about 30,000 bytes

    const program_run linked = run_with(TAMREL_PLOT_BINARY, dir.path, {"lot7.csv", "-o", "old.svg"}, limited);
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.output, "tamrel-plot: cannot write old.svg: File too large\n");
    EXPECT_EQ(file_text(dir.path / "old.svg"), "the old picture");
    EXPECT_TRUE(fs::equivalent(dir.path / "old.svg", dir.path / "second.svg"));

    const program_run fresh = run_with(TAMREL_PLOT_BINARY, dir.path, {"lot7.csv", "-o", "new.svg"}, limited);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.output, "tamrel-plot: cannot write new.svg: File too large\n");
    const program_run curve = run_with(TAMREL_PLAN_BINARY, dir.path,
                                       {"curve", "--lot", "1000000", "--sample", "1000", "--accept", "10", "--points",
                                        "1000", "-o", "new.csv"},
                                       limited);
    EXPECT_EQ(curve.status, 1);
    EXPECT_EQ(curve.output.substr(curve.output.find("tamrel-plan: ")), "tamrel-plan: cannot write new.csv: File too large\n");
    EXPECT_EQ(left_behind(dir.path, {"lot7.csv", "old.svg", "second.svg"}), std::vector<std::string>{});

    // With room, the linked file gets the whole picture under both names.
    EXPECT_EQ(run_with(TAMREL_PLOT_BINARY, dir.path, {"lot7.csv", "-o", "old.svg"}).status, 0);
    EXPECT_EQ(file_text(dir.path / "second.svg").rfind("<?xml", 0), 0u);
    EXPECT_EQ(file_text(dir.path / "second.svg"), file_text(dir.path / "old.svg"));
}

// Plan: a companion whose standard output cannot be written (a full device, a
// file size limit) says so and ends with status 1, for a report, --help and
// --version alike; its message goes to standard error.
TEST(HostileConditions, ACompanionsStandardOutputThatCannotBeWritten) {
    scratch_directory dir;
    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    const std::vector<std::string> curve{"curve", "--lot", "1000000", "--sample", "1000", "--accept", "10", "--points",
                                         "1000"};
    struct case_of {
        const char* binary;
        std::vector<std::string> arguments;
        const char* program;
    };
    const case_of cases[] = {
        {TAMREL_PLAN_BINARY, curve, "tamrel-plan"},
        {TAMREL_PLAN_BINARY, {"--help"}, "tamrel-plan"},
        {TAMREL_PLAN_BINARY, {"design", "--version"}, "tamrel-plan"},
        {TAMREL_PLOT_BINARY, {"--help"}, "tamrel-plot"},
        {TAMREL_PLOT_BINARY, {"--version"}, "tamrel-plot"},
    };
    for (const case_of& c : cases) {
        program_options full;
        full.stdout_path = "/dev/full";
        full.stderr_path = (dir.path / "err.txt").string();
        const program_run run = run_with(c.binary, dir.path, c.arguments, full);
        EXPECT_EQ(run.status, 1) << c.arguments[0];
        EXPECT_EQ(file_text(dir.path / "err.txt"),
                  std::string(c.program) + ": cannot write the output: No space left on device\n")
            << c.arguments[0];
    }
    // Past a file size limit: the table cut short, and said.
    program_options limited;
    limited.file_size_limit = 4096;
    std::ofstream(dir.path / "table.txt");
    limited.stdout_path = (dir.path / "table.txt").string();
    limited.stderr_path = (dir.path / "err.txt").string();
    const program_run cut = run_with(TAMREL_PLAN_BINARY, dir.path, curve, limited);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(file_text(dir.path / "err.txt"), "tamrel-plan: cannot write the output: File too large\n");
    EXPECT_EQ(fs::file_size(dir.path / "table.txt"), 4096u);
}

// Plan: the dialogue's console redirected to a file that reaches the file size
// limit is a failed write, reported by the exit status, not an end by SIGXFSZ.
TEST(HostileConditions, TheDialoguesConsoleAtAFileSizeLimit) {
    scratch_directory dir;
    std::ofstream(dir.path / "console.txt");
    program_options limited;
    limited.file_size_limit = 1000;  // the banner alone is longer
    limited.stdout_path = (dir.path / "console.txt").string();
    const program_run run = run_program(TAMREL_BINARY, dir.path, program_input{"k\n\n\n\n\nn\nn\n"}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fs::file_size(dir.path / "console.txt"), 1000u);
    EXPECT_EQ(file_text(dir.path / "tamrel.csv"), testing::default_run_file);
}

// Plan: a symbolic link to a file not yet there makes that file, as the
// shell's > does; the link stays a link.
TEST(HostileConditions, ALinkToAMissingFileMakesIt) {
    scratch_directory dir;
    std::ofstream(dir.path / "lot7.csv") << testing::example_file;
    fs::create_directory(dir.path / "pictures");
    fs::create_symlink("pictures/nowhere.svg", dir.path / "link.svg");
    fs::create_symlink("link.svg", dir.path / "link2.svg");  // a chain of two
    const program_run run = run_with(TAMREL_PLOT_BINARY, dir.path, {"lot7.csv", "-o", "link2.svg"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.svg"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link2.svg"));
    EXPECT_EQ(file_text(dir.path / "pictures" / "nowhere.svg").rfind("<?xml", 0), 0u);
    EXPECT_EQ(left_behind(dir.path / "pictures", {"nowhere.svg"}), std::vector<std::string>{});

    fs::create_symlink("missing/dir/x.svg", dir.path / "lost.svg");
    const program_run lost = run_with(TAMREL_PLOT_BINARY, dir.path, {"lot7.csv", "-o", "lost.svg"});
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.output, "tamrel-plot: cannot create a file beside lost.svg: No such file or directory\n");
}

// Plan: a signal that ends the program while the temporary file is written
// removes it; one that the caller set to be ignored stays ignored, and the
// file is written whole. (A child writes a large text, so that the signal,
// sent when the temporary file appears, lands inside the write.)
TEST(HostileConditions, SignalsDuringAWriteLeaveNoTemporaryFile) {
    const std::string text(48u << 20, 'x');
    for (const int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGUSR1, SIGALRM}) {
        for (const bool ignored : {false, true}) {
            scratch_directory dir;
            const fs::path target = dir.path / "out.csv";
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::signal(signal_number, ignored ? SIG_IGN : SIG_DFL);
                std::string error;
                ::_exit(results::write_output_file(target.string(), text, error) ? 0 : 1);
            }
            // Wait for the temporary file, then signal.
            bool seen = false;
            for (int i = 0; i < 200000 && !seen; ++i) {
                for (const auto& entry : fs::directory_iterator(dir.path)) {
                    seen = seen || entry.path().filename().string().rfind(".out.csv.", 0) == 0;
                }
                if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            ::kill(child, signal_number);
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::string what = std::string(strsignal(signal_number)) + (ignored ? " (ignored)" : "");
            EXPECT_TRUE(seen) << what;
            if (ignored) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
                EXPECT_EQ(fs::file_size(target), text.size()) << what;
                EXPECT_EQ(left_behind(dir.path, {"out.csv"}), std::vector<std::string>{}) << what;
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << what;
                EXPECT_EQ(left_behind(dir.path, {}), std::vector<std::string>{}) << what;
            }
        }
    }
}

// Plan: a file with other links is rewritten in place; a signal that ends the
// process during the rewrite waits until the file is whole, so no name ever
// sees the new text followed by the old one's tail.
TEST(HostileConditions, SignalsDuringAnInPlaceRewriteLeaveTheFileWhole) {
    const std::string old_text(96u << 20, 'x'), text(48u << 20, 'y');
    for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
        scratch_directory dir;
        const fs::path target = dir.path / "out.csv";
        std::ofstream(target) << old_text;
        fs::create_hard_link(target, dir.path / "other.csv");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(signal_number, SIG_DFL);
            std::string error;
            ::_exit(results::write_output_file(target.string(), text, error) ? 0 : 1);
        }
        // Wait for the new text to begin, then signal.
        bool begun = false;
        for (int i = 0; i < 200000 && !begun; ++i) {
            std::ifstream in(target, std::ios::binary);
            begun = in.get() == 'y';
            if (!begun) std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        ::kill(child, signal_number);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string what = strsignal(signal_number);
        EXPECT_TRUE(begun) << what;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << what;
        EXPECT_EQ(fs::file_size(target), text.size()) << what;
        EXPECT_TRUE(fs::equivalent(target, dir.path / "other.csv")) << what;
    }
}

// Plan: long work shows its progress on a terminal, as one line rewritten in
// place and cleared at the end; through a pipe, nothing of it.
TEST(HostileConditions, LongWorkShowsProgressOnATerminalOnly) {
    scratch_directory dir;
    // A least-inspection design by the AOQL that walks thousands of c.
    const std::vector<std::string> arguments = {"design", "--min-ati", "--average", "0.3",
                                                "--lot",  "50000000", "--aoql",    "0.3003"};
    terminal_at_once at_once(TAMREL_PLAN_BINARY, dir.path, arguments);
    testing::terminal_session& terminal = at_once.session;
    ASSERT_EQ(terminal.wait_for_exit(std::chrono::milliseconds(300000)), 0) << terminal.output;
    const std::string shown = terminal.output;
    const std::size_t first = shown.find("\rtamrel-plan: design: c = ");
    ASSERT_NE(first, std::string::npos) << shown;
    // Cleared: blanks over the last text, then the cursor back at the start.
    const std::size_t last = shown.rfind("\rtamrel-plan: design: ");
    const std::size_t cleared = shown.find('\r', last + 1);
    ASSERT_NE(cleared, std::string::npos);
    const std::size_t blanks_end = shown.find('\r', cleared + 1);
    ASSERT_NE(blanks_end, std::string::npos);
    EXPECT_EQ(shown.substr(cleared + 1, blanks_end - cleared - 1),
              std::string(blanks_end - cleared - 1, ' '));
    EXPECT_GE(blanks_end - cleared - 1, cleared - last - 1);

    const program_run piped = run_with(TAMREL_PLAN_BINARY, dir.path, arguments);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output.find("so far"), std::string::npos);
    // What the terminal showed, less the progress, is what the pipe got.
    EXPECT_EQ(shown.substr(0, first) + shown.substr(blanks_end + 1), piped.output);
}

// Plan: every kind of long work shows its progress on a terminal and clears
// it: the double design, the least-inspection double design, the AOQL search
// of a double plan (each ran for seconds in silence). The line shows from the
// start here, so each case only has to reach its first report.
TEST(HostileConditions, EveryLongCommandShowsItsProgress) {
    // The line's own code runs under the sanitizers in the two tests around
    // this one.
    if (sanitized) GTEST_SKIP() << "too slow under the sanitizers";
    scratch_directory dir;
    const struct {
        std::vector<std::string> arguments;
        const char* progress;
    } cases[] = {
        {{"design", "--double", "--lot", "1000", "--aql", "0.01", "--ltpd", "0.03"}, "\rtamrel-plan: design: "},
        {{"design", "--min-ati", "--double", "--average", "0.005", "--lot", "1000", "--aoql", "0.02"},
         "\rtamrel-plan: design: "},
        {{"assess", "--plan", "4000000,66/1/3,66/3"}, "\rtamrel-plan: assess: the AOQL and the largest ASN, "},
    };
    for (const auto& c : cases) {
        terminal_at_once at_once(TAMREL_PLAN_BINARY, dir.path, c.arguments);
        testing::terminal_session& terminal = at_once.session;
        ASSERT_EQ(terminal.wait_for_exit(std::chrono::milliseconds(300000)), 0) << terminal.output;
        const std::string shown = terminal.output;
        const std::size_t first = shown.find(c.progress);
        EXPECT_NE(first, std::string::npos) << c.arguments[0] << ": " << shown.substr(0, 300);
        if (first == std::string::npos) continue;
        // Cleared before the report goes on: blanks, then the cursor at the start.
        const std::size_t last = shown.rfind(std::string(c.progress).substr(0, 14));
        const std::size_t cleared = shown.find('\r', last + 1);
        ASSERT_NE(cleared, std::string::npos) << c.arguments[0];
        const std::size_t blanks_end = shown.find('\r', cleared + 1);
        ASSERT_NE(blanks_end, std::string::npos) << c.arguments[0];
        EXPECT_EQ(shown.substr(cleared + 1, blanks_end - cleared - 1), std::string(blanks_end - cleared - 1, ' '))
            << c.arguments[0];
        const program_run piped = run_with(TAMREL_PLAN_BINARY, dir.path, c.arguments);
        EXPECT_EQ(shown.substr(0, first) + shown.substr(blanks_end + 1), piped.output) << c.arguments[0];
    }
    // tamrel-plot too, while it computes the picture; the picture is the same.
    terminal_at_once at_once(TAMREL_PLOT_BINARY, dir.path, {"--plan", "4000000,66/1/3,66/3", "-o", "a.svg"});
    testing::terminal_session& terminal = at_once.session;
    ASSERT_EQ(terminal.wait_for_exit(std::chrono::milliseconds(300000)), 0) << terminal.output;
    EXPECT_EQ(terminal.output.rfind("\rtamrel-plot: the figures of plan 1 of 1", 0), 0u) << terminal.output;
    EXPECT_TRUE(testing::ends_with(terminal.output, "\r")) << terminal.output;
    EXPECT_EQ(run_with(TAMREL_PLOT_BINARY, dir.path, {"--plan", "4000000,66/1/3,66/3", "-o", "b.svg"}).output, "");
    EXPECT_EQ(file_text(dir.path / "a.svg"), file_text(dir.path / "b.svg"));
}

// Plan: Ctrl-C while the progress line shows clears it before the program
// ends (by SIGINT, as it would have), so no text is left on the terminal. The
// line shows after its first second, as it does for the user: the work, a
// least-inspection double design, runs for minutes.
TEST(HostileConditions, AnInterruptClearsTheProgressLine) {
    scratch_directory dir;
    testing::terminal_session terminal(
        TAMREL_PLAN_BINARY, dir.path,
        {"design", "--min-ati", "--double", "--average", "0.005", "--lot", "50000", "--aoql", "0.01"});
    ASSERT_TRUE(terminal.wait_for("\rtamrel-plan: design: ", 0, std::chrono::milliseconds(60000))) << terminal.output;
    terminal.press_interrupt();
    EXPECT_EQ(terminal.wait_for_exit(std::chrono::milliseconds(10000)), 128 + SIGINT) << terminal.output;
    const std::string shown = terminal.output;
    const std::size_t last = shown.rfind("\rtamrel-plan: design: ");
    ASSERT_NE(last, std::string::npos) << shown;
    // After the last text: its rest, then carriage return, blanks at least as
    // wide, carriage return, and nothing more.
    const std::size_t cleared = shown.find('\r', last + 1);
    ASSERT_NE(cleared, std::string::npos) << shown;
    ASSERT_EQ(shown.back(), '\r') << shown;
    const std::string blanks = shown.substr(cleared + 1, shown.size() - cleared - 2);
    EXPECT_EQ(blanks, std::string(blanks.size(), ' '));
    EXPECT_GE(blanks.size(), cleared - last - 1);
}

}  // namespace
}  // namespace tamrel
