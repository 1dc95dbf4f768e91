#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace tamrel::testing {

scratch_directory::scratch_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tamrel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

scratch_directory::~scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

// Hands out the input's bytes piece by piece without ever holding all of them.
struct input_cursor {
    const program_input& input;
    std::string fill_block;
    std::size_t offset = 0;  // bytes already written

    explicit input_cursor(const program_input& in) : input(in), fill_block(std::size_t{1} << 20, in.fill) {}
    std::size_t total() const { return input.prefix.size() + input.fill_count + input.suffix.size(); }
    // The next bytes to write, as a pointer and a length.
    std::pair<const char*, std::size_t> next() const {
        if (offset < input.prefix.size()) return {input.prefix.data() + offset, input.prefix.size() - offset};
        const std::size_t in_fill = offset - input.prefix.size();
        if (in_fill < input.fill_count)
            return {fill_block.data(), std::min(fill_block.size(), input.fill_count - in_fill)};
        const std::size_t in_suffix = in_fill - input.fill_count;
        return {input.suffix.data() + in_suffix, input.suffix.size() - in_suffix};
    }
};

}  // namespace

program_run run_program(const std::string& program, const std::filesystem::path& directory, const program_input& input,
                        const program_options& options) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    // The child's peak memory counts the pages it shares with this process until
    // its exec; give back what earlier tests freed (a 25 MB transcript, say), so
    // that the figure is the program's own whatever ran before.
    ::malloc_trim(0);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(to_child[0], 0);
        if (options.stdout_path.empty()) {
            ::dup2(from_child[1], 1);
            if (options.capture_stderr) ::dup2(from_child[1], 2);
        } else {
            const int out = ::open(options.stdout_path.c_str(), O_WRONLY);
            if (out < 0) ::_exit(125);
            ::dup2(out, 1);
        }
        if (!options.stderr_path.empty()) {
            const int err = ::open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0) ::_exit(125);
            ::dup2(err, 2);
        }
        // As a shell starts it: this process ignores SIGPIPE (see below), and an
        // ignored signal would stay ignored across the exec.
        ::signal(SIGPIPE, SIG_DFL);
        // As a shell's ulimit sets them. Past the file size limit the kernel
        // sends SIGXFSZ, as it does to a program the user started: the program
        // must answer it itself.
        for (const auto& [resource, value] : {std::pair{RLIMIT_FSIZE, options.file_size_limit},
                                              {RLIMIT_AS, options.address_space_limit},
                                              {RLIMIT_NPROC, options.process_limit}}) {
            if (value == 0) continue;
            const rlimit limit{value, value};
            if (::setrlimit(resource, &limit) != 0) ::_exit(124);
        }
        ::signal(SIGXFSZ, SIG_DFL);
        if (options.as_ordinary_user && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(ordinary_group_id) != 0 || ::setuid(options.user_id) != 0) {
                ::_exit(123);
            }
        }
        ::close(to_child[0]);
        ::close(to_child[1]);
        ::close(from_child[0]);
        // With standard output elsewhere, the pipe stays open (unused) so that
        // its end still tells the parent when the program is gone.
        if (options.stdout_path.empty()) ::close(from_child[1]);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);

    // Feed and drain together, so that neither pipe can fill up and stall both.
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    input_cursor cursor(input);
    bool feeding = true;
    auto stop_feeding = [&] {
        if (feeding) ::close(to_child[1]);
        feeding = false;
    };
    if (cursor.total() == 0) stop_feeding();
    program_run run{"", -1, 0, 0, 0};
    bool killed = false;
    char buffer[65536];
    for (;;) {
        if (options.kill_after_seconds > 0 && !killed &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >=
                options.kill_after_seconds) {
            ::kill(child, options.kill_signal);
            killed = true;
        }
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(from_child[0], &readable);
        if (feeding) FD_SET(to_child[1], &writable);
        timeval pause{0, 20000};
        const int ready = ::select(std::max(from_child[0], to_child[1]) + 1, &readable, feeding ? &writable : nullptr,
                                   nullptr, &pause);
        if (ready < 0 && errno != EINTR) break;
        if (feeding && FD_ISSET(to_child[1], &writable)) {
            const auto [bytes, length] = cursor.next();
            const ssize_t put = ::write(to_child[1], bytes, length);
            if (put > 0) cursor.offset += static_cast<std::size_t>(put);
            if ((put < 0 && errno != EAGAIN) || cursor.offset == cursor.total()) stop_feeding();
        }
        if (FD_ISSET(from_child[0], &readable)) {
            const ssize_t got = ::read(from_child[0], buffer, sizeof buffer);
            if (got <= 0) break;  // the program (and everything it started) closed its output
            run.output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    stop_feeding();
    ::close(from_child[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.max_rss_kib = usage.ru_maxrss;
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

}  // namespace tamrel::testing
