#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

program_run run_program(const std::string& program, const std::filesystem::path& directory,
                        const std::string& input, const std::vector<std::string>& extra_environment) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::close(to_child[0]);
        ::close(to_child[1]);
        ::close(from_child[0]);
        ::close(from_child[1]);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);

    // Feed and drain together, so that neither pipe can fill up and stall both.
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    std::size_t fed = 0;
    bool feeding = true;
    if (input.empty()) {
        ::close(to_child[1]);
        feeding = false;
    }
    program_run run{"", -1};
    char buffer[65536];
    for (;;) {
        if (feeding) {
            const ssize_t put = ::write(to_child[1], input.data() + fed, input.size() - fed);
            if (put > 0) fed += static_cast<std::size_t>(put);
            if ((put < 0 && errno != EAGAIN) || fed == input.size()) {
                ::close(to_child[1]);
                feeding = false;
            }
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(from_child[0], &readable);
        timeval pause{0, feeding ? 1000 : 200000};
        if (::select(from_child[0] + 1, &readable, nullptr, nullptr, &pause) <= 0) continue;
        const ssize_t got = ::read(from_child[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    if (feeding) ::close(to_child[1]);
    ::close(from_child[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace tamrel::testing
