#include "results/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// While it lives, SIGINT and SIGTERM remove the temporary file first.
struct temporary_guard {
    struct sigaction old_int {}, old_term {};
    explicit temporary_guard(const std::string& name) {
        std::strncpy(pending_temporary, name.c_str(), PATH_MAX);
        struct sigaction action {};
        action.sa_handler = remove_temporary_and_end;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &old_int);
        ::sigaction(SIGTERM, &action, &old_term);
        temporary_exists = 1;
    }
    ~temporary_guard() {
        temporary_exists = 0;
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGTERM, &old_term, nullptr);
    }
    temporary_guard(const temporary_guard&) = delete;
    temporary_guard& operator=(const temporary_guard&) = delete;
};

// Every byte, or false with errno set. SIGPIPE is ignored meanwhile, so that a
// FIFO whose reader has gone is an error (EPIPE), not a silent end.
bool write_all(int fd, std::string_view text) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &old);
    bool written = true;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            written = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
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

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Straight into what is there (a device, a FIFO, a file with other links).
bool write_in_place(const std::string& path, std::string_view text, bool regular, std::string& error) {
    // O_NONBLOCK makes opening a FIFO without a reader fail (ENXIO) instead of
    // waiting for one; the writes themselves block as usual.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (regular ? O_TRUNC : 0));
    if (fd < 0) {
        error = errno == ENXIO ? "cannot write " + path + ": no process reads the FIFO"
                               : failed("cannot write " + path, errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool written = write_all(fd, text);
    int saved = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) error = failed("cannot write " + path, saved);
    return written;
}

// Through a temporary file beside target, renamed over it.
bool replace(const std::string& target, const std::string& shown, std::string_view text, const struct stat* existing,
             std::string& error) {
    std::string temporary = directory_of(target) + "/." + base_of(target) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = failed("cannot create a file beside " + shown, errno);
        return false;
    }
    temporary_guard guard(temporary);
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
    bool written = write_all(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        saved = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        error = failed("cannot write " + shown, saved);
    }
    return written;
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
        // A symbolic link to nothing yet: creating through it makes its target.
        if (::lstat(path.c_str(), &link) == 0) return write_in_place(path, text, true, error);
        return replace(path, path, text, nullptr, error);
    }
    if (S_ISDIR(status.st_mode)) {
        error = failed("cannot write " + path, EISDIR);
        return false;
    }
    if (!S_ISREG(status.st_mode)) return write_in_place(path, text, false, error);
    if (status.st_nlink > 1) return write_in_place(path, text, true, error);
    // Replace what a symbolic link points to, not the link.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        error = failed("cannot write " + path, errno);
        return false;
    }
    return replace(resolved, path, text, &status, error);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace tamrel::results
