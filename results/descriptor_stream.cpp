/*
 * Collects output in a fixed buffer and passes it to write() when the buffer is full, flushed or
 * destroyed. overflow, xsputn and sync all empty it through drain, which keeps the first error.
 * After that error drain writes nothing more: it discards what is buffered and fails.
 */
#include "results/descriptor_stream.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace tamrel {

descriptor_buffer::descriptor_buffer(int descriptor) : descriptor_(descriptor) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// Flushes but does not close the descriptor; a failure here goes unseen, so flush before asking
// for error().
descriptor_buffer::~descriptor_buffer() { drain(); }

bool descriptor_buffer::drain() {
    const char* from = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    // Resetting the pointers leaves the bytes in place for the loop below, and frees the room even
    // when the write fails.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (error_ != 0) return false;
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, from, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, and retrying it could loop for ever.
            error_ = written < 0 ? errno : EIO;
            return false;
        }
        from += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

descriptor_buffer::int_type descriptor_buffer::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize descriptor_buffer::xsputn(const char* text, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        // A short count tells the stream that the write failed.
        if (pptr() == epptr() && !drain()) return done;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize piece = std::min(room, count - done);
        std::memcpy(pptr(), text + done, static_cast<std::size_t>(piece));
        pbump(static_cast<int>(piece));
        done += piece;
    }
    return done;
}

int descriptor_buffer::sync() { return drain() ? 0 : -1; }

}  // namespace tamrel
