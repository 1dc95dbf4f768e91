#include "results/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

namespace tamrel::results {

namespace {

// The temporary file that a signal must not leave behind. The handler only
// calls unlink, sigaction and raise, which are async-signal-safe.
char pending_temporary[PATH_MAX + 1];
volatile sig_atomic_t temporary_exists = 0;

extern "C" void remove_temporary_and_end(int signal_number) {
    if (temporary_exists) ::unlink(pending_temporary);
    struct sigaction restore {};
    restore.sa_handler = SIG_DFL;
    sigemptyset(&restore.sa_mask);
    ::sigaction(signal_number, &restore, nullptr);
    ::raise(signal_number);
}

// The signals whose default action ends the process without a fault of its
// own: a closed terminal, Ctrl-C and Ctrl-\, kill, a timer, a user's signal.
// (SIGXFSZ is ignored by the programs: past a file size limit a write fails.)
constexpr int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPOLL, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGSTKFLT};
constexpr int ending_signal_count = static_cast<int>(std::size(ending_signals));

// A temporary file made from a mkstemp pattern. While it lives, a signal that
// would end the process removes the file first; a signal that the caller had
// set to be ignored (nohup) or handled stays as it was. The signals wait while
// the file is made and the handlers are set, so that none falls between.
struct temporary_file {
    int fd = -1;
    std::string name;
    struct sigaction old[ending_signal_count]{};
    bool taken[ending_signal_count]{};

    explicit temporary_file(std::string pattern) : name(std::move(pattern)) {
        sigset_t ending, before;
        sigemptyset(&ending);
        for (const int signal_number : ending_signals) sigaddset(&ending, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &ending, &before);
        fd = ::mkstemp(name.data());
        if (fd >= 0) {
            std::strncpy(pending_temporary, name.c_str(), PATH_MAX);
            temporary_exists = 1;
            struct sigaction action {};
            action.sa_handler = remove_temporary_and_end;
            sigfillset(&action.sa_mask);  // one handler at a time
            for (int i = 0; i < ending_signal_count; ++i) {
                if (::sigaction(ending_signals[i], nullptr, &old[i]) != 0 || old[i].sa_handler != SIG_DFL) continue;
                taken[i] = ::sigaction(ending_signals[i], &action, nullptr) == 0;
            }
        }
        const int saved = errno;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = saved;
    }
    // The file now has its final name, or none: nothing to remove any more.
    void gone() { temporary_exists = 0; }
    ~temporary_file() {
        temporary_exists = 0;
        for (int i = 0; i < ending_signal_count; ++i) {
            if (taken[i]) ::sigaction(ending_signals[i], &old[i], nullptr);
        }
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
};

// Every byte, or false with errno set.
bool write_all(int fd, std::string_view text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// write_all into a FIFO or a device, with SIGPIPE ignored meanwhile, so that a
// FIFO whose reader has gone is an error (EPIPE), not a silent end.
bool write_all_to_special(int fd, std::string_view text) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old);
    const bool written = write_all(fd, text);
    const int saved = errno;
    ::sigaction(SIGPIPE, &old, nullptr);
    errno = saved;
    return written;
}

std::string failed(const std::string& what, int error_number) { return what + ": " + std::strerror(error_number); }

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A regular file that is there, opened for writing as the shell's > would
// (so a file this user may not write is refused), and locked as the dialogue
// locks its result file; -1 with error set when either fails.
int open_existing(const std::string& path, const std::string& shown, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = failed("cannot write " + shown, errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "cannot write " + shown + ": it is in use by another Tamrel run"
                                     : failed("cannot lock " + shown, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes fd; false with errno set when that fails, or when ok is already false.
bool closed(int fd, bool ok) {
    const int saved = errno;
    if (::close(fd) != 0) return false;
    errno = saved;
    return ok;
}

// Straight into what is there (a device, a FIFO).
bool write_special(const std::string& path, std::string_view text, std::string& error) {
    // O_NONBLOCK makes opening a FIFO without a reader fail (ENXIO) instead of
    // waiting for one; the writes themselves block as usual.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENXIO ? "cannot write " + path + ": no process reads the FIFO"
                               : failed("cannot write " + path, errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!closed(fd, write_all_to_special(fd, text))) {
        error = failed("cannot write " + path, errno);
        return false;
    }
    return true;
}

// Into a regular file with other links, which every name must keep seeing.
// The room for the whole text is taken first, so that a full disk or a file
// size limit refuses the write before anything of the old text is lost.
bool write_linked(const std::string& path, std::string_view text, std::string& error) {
    const int fd = open_existing(path, path, error);
    if (fd < 0) return false;
    const int reserved = text.empty() ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(text.size()));
    if (reserved != 0) {
        ::close(fd);
        error = failed("cannot write " + path, reserved);
        return false;
    }
    // From the first byte written to the truncation the file holds the new
    // text over the old one's tail: a signal that would end the process waits
    // until the file is whole (then it ends it, as it would have).
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal_number : ending_signals) sigaddset(&ending, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    const bool written =
        write_all(fd, text) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
    const int saved = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    if (!closed(fd, written)) {
        error = failed("cannot write " + path, errno);
        return false;
    }
    return true;
}

// The mkstemp pattern of the temporary file beside target: ".NAME.XXXXXX",
// the name shortened where the whole would pass the directory's limit on a
// name (a target of 248 to 255 bytes).
std::string temporary_pattern(const std::string& target) {
    const std::string directory = directory_of(target), name = base_name(target);
    const long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    const std::size_t most = static_cast<std::size_t>(limit > 8 ? limit : 255) - 8;  // the dot and ".XXXXXX"
    return directory + "/." + name.substr(0, most) + ".XXXXXX";
}

// Through a temporary file beside target, renamed over it. existing is the
// target's status when it is there; it is then opened and locked first, and
// stays locked until it has been replaced.
bool replace(const std::string& target, const std::string& shown, std::string_view text, const struct stat* existing,
             std::string& error) {
    const int old_fd = existing != nullptr ? open_existing(target, shown, error) : -1;
    if (existing != nullptr && old_fd < 0) return false;
    temporary_file temporary(temporary_pattern(target));
    const int fd = temporary.fd;
    if (fd < 0) {
        error = failed("cannot create a file beside " + shown, errno);
        if (old_fd >= 0) ::close(old_fd);
        return false;
    }
    mode_t mode;
    if (existing != nullptr) {
        mode = existing->st_mode & 07777;
        // Keep the owner where this user may (root replacing another's file).
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) { /* an ordinary user keeps their own */ }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool written = closed(fd, write_all(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0);
    if (written && ::rename(temporary.name.c_str(), target.c_str()) != 0) written = false;
    const int saved = errno;
    if (!written) ::unlink(temporary.name.c_str());
    temporary.gone();
    if (old_fd >= 0) ::close(old_fd);
    if (!written) error = failed("cannot write " + shown, saved);
    return written;
}

// The name that a chain of symbolic links ending at nothing leads to: what
// the shell's > would create. Empty when path is no such chain.
std::string missing_link_target(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
        if (length <= 0) return "";
        const std::string next(target, static_cast<std::size_t>(length));
        at = next.front() == '/' ? next : directory_of(at) + "/" + next;
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0) return errno == ENOENT ? at : "";
        if (!S_ISLNK(status.st_mode)) return "";
    }
    return "";
}

}  // namespace

bool write_output_file(const std::string& path, std::string_view text, std::string& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            error = failed("cannot write " + path, errno);
            return false;
        }
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0) {
            // A symbolic link to nothing yet: its target is made, as by the shell.
            const std::string target = missing_link_target(path);
            if (target.empty()) {
                error = failed("cannot write " + path, ENOENT);
                return false;
            }
            return replace(target, path, text, nullptr, error);
        }
        return replace(path, path, text, nullptr, error);
    }
    if (S_ISDIR(status.st_mode)) {
        error = failed("cannot write " + path, EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) return write_special(path, text, error);
    if (status.st_nlink > 1) return write_linked(path, text, error);
    // Replace what a symbolic link points to, not the link.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        error = failed("cannot write " + path, errno);
        return false;
    }
    return replace(resolved, path, text, &status, error);
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace tamrel::results
