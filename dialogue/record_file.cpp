#include "dialogue/record_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string_view>

#include "dialogue/interrupt.h"

namespace tamrel {

namespace {

void report(std::string_view what, const std::string& name, int error_number) {
    std::cerr << "tamrel: " << what << " " << name << ": " << std::strerror(error_number) << "\n";
}

// Keeps what was written since the last flush; a flush writes it all or puts
// the file back as it was after the last good flush.
struct record_buffer final : std::streambuf {
    record_buffer(int fd, std::string name, bool regular, std::function<void()> at_interrupt)
        : fd(fd), name(std::move(name)), regular(regular), at_interrupt(std::move(at_interrupt)) {}
    ~record_buffer() override {
        sync();
        ::close(fd);
    }
    record_buffer(const record_buffer&) = delete;
    record_buffer& operator=(const record_buffer&) = delete;

    std::streamsize xsputn(const char* s, std::streamsize count) override {
        if (failed) return 0;
        pending.append(s, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    int sync() override {
        if (failed) return -1;
        for (std::size_t done = 0; done < pending.size();) {
            if (!regular) wait_until_writable();
            const ssize_t put = ::write(fd, pending.data() + done, pending.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                const int error_number = put < 0 ? errno : ENOSPC;
                // Part of a record on disk reads as a value: take it back.
                if (regular && ::ftruncate(fd, committed) == 0) ::lseek(fd, committed, SEEK_SET);
                report("cannot write", name, error_number);
                failed = true;
                pending.clear();
                return -1;
            }
            done += static_cast<std::size_t>(put);
        }
        committed += static_cast<off_t>(pending.size());
        pending.clear();
        return 0;
    }

    // A FIFO may keep a write waiting: wait here instead, where SIGINT is let
    // through (as the line reader does), so that a Ctrl-C is answered meanwhile.
    void wait_until_writable() {
        while (!wait_letting_interrupt_through(fd, POLLOUT)) {
            if (at_interrupt) at_interrupt();
        }
    }

    int fd;
    std::string name;
    bool regular;
    std::function<void()> at_interrupt;
    bool failed = false;
    off_t committed = 0;  // bytes of whole flushes on disk
    std::string pending;
};

struct record_stream final : std::ostream {
    record_stream(int fd, std::string name, bool regular, std::function<void()> at_interrupt)
        : std::ostream(nullptr), buffer(fd, std::move(name), regular, std::move(at_interrupt)) {
        rdbuf(&buffer);
    }
    record_buffer buffer;
};

}  // namespace

output_attempt create_record_file(const std::string& name, std::function<void()> at_interrupt) {
    // Not O_TRUNC: the file is emptied only once it is locked. O_NONBLOCK: a
    // FIFO without a reader fails (ENXIO) instead of waiting.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        if (errno == ENXIO) {
            std::cerr << "tamrel: cannot create " << name << ": no process reads the FIFO\n";
        } else {
            report("cannot create", name, errno);
        }
        return {};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (regular && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error_number = errno;
        ::close(fd);
        if (error_number == EWOULDBLOCK) {
            std::cerr << "tamrel: cannot create " << name << ": another run is writing it\n";
            return {nullptr, true};
        }
        report("cannot lock", name, error_number);
        return {};
    }
    if (regular && ::ftruncate(fd, 0) != 0) {
        report("cannot empty", name, errno);
        ::close(fd);
        return {};
    }
    return {std::make_unique<record_stream>(fd, name, regular, std::move(at_interrupt)), false};
}

}  // namespace tamrel
