// The companions' standard output: a stream buffer onto a file descriptor
// that remembers why its first write failed, so that a full disk or a closed
// output is reported with its reason (std::cout keeps no reason). It holds
// what it is given until it is full or flushed: for a file or a pipe, not for
// a terminal, where std::cout writes each line as it ends.
#pragma once

#include <array>
#include <streambuf>

namespace tamrel {

class descriptor_buffer : public std::streambuf {
public:
    explicit descriptor_buffer(int descriptor);
    ~descriptor_buffer() override;
    descriptor_buffer(const descriptor_buffer&) = delete;
    descriptor_buffer& operator=(const descriptor_buffer&) = delete;
    // The errno of the first write that failed; 0 while none has.
    int error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Writes what is buffered; false once a write has failed (and from then on).
    bool drain();
    int descriptor_;
    int error_ = 0;
    std::array<char, 1 << 16> buffer_{};
};

}  // namespace tamrel
