// Arbitrary bytes through the line reader, both kinds of read in an order the
// input chooses and in chunks of a size it chooses, and every line through the
// four answer parsers. Checks what each read promises, not only that it ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogue/answer_parse.h"
#include "dialogue/line_reader.h"
#include "support/fake_io.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void parse_everything(const std::string& line) {
    (void)tamrel::parse_count(line);
    if (const auto value = tamrel::parse_fraction(line)) require(!std::isnan(*value));
    if (const auto word = tamrel::parse_word(line)) {
        require(!word->empty());
        for (const char ch : *word) require(!tamrel::is_white_space(ch));
    }
    if (const auto first = tamrel::parse_character(line)) require(*first == line[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t chunk = data[0] % 17 + 1;
    const std::uint8_t kinds = data[1];  // bit i: whole-line read for the i-th read, cycling
    tamrel::testing::text_source source(std::string(reinterpret_cast<const char*>(data) + 2, size - 2), chunk);
    tamrel::line_reader reader(source, 8 + data[0] % 32);
    std::string line;
    for (std::size_t read = 0;; ++read) {
        require(read <= size);  // every read that returns a line takes at least one byte
        const bool whole = (kinds >> (read % 8)) & 1;
        if (whole) {
            if (!tamrel::read_whole_line(reader, line)) break;
            require(line.size() <= tamrel::whole_line_keep + 1);
            require(line.find('\n') == std::string::npos);
            require(line.find('\0') == std::string::npos);
        } else {
            if (!tamrel::read_bounded(reader, line)) break;
            require(!line.empty() && line.size() <= tamrel::bounded_read_limit);
            const std::size_t feed = line.find('\n');
            require(feed == std::string::npos || feed == line.size() - 1);
        }
        require(line.find('\x1a') == std::string::npos);  // Ctrl-Z ended the input
        parse_everything(line);
    }
    require(source.at <= source.text.size());
    return 0;
}
