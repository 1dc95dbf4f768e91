// The line reader's two kinds of read under text-mode rules, fed in chunks of
// every size so that no rule depends on where a read(2) happens to end.
#include "dialogue/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue/answer_parse.h"
#include "support/fake_io.h"

namespace tamrel {
namespace {

using testing::text_source;

// Runs one text through bounded reads until the first one that returns false. That last call adds
// nothing to the list, so an empty text gives an empty list and not one blank line.
std::vector<std::string> bounded_lines(const std::string& text, std::size_t chunk) {
    text_source source(text, chunk);
    line_reader reader(source, 16);
    std::vector<std::string> lines;
    std::string line;
    while (read_bounded(reader, line)) lines.push_back(line);
    return lines;
}

struct bounded_case {
    const char* what;
    std::string text;
    // What the successive reads must return, in order, each with its line feed still on it if the
    // read reached one.
    std::vector<std::string> lines;
};

TEST(BoundedRead, TextModeLines) {
    // 78 letters and a line feed make 79 characters, the most that one bounded read returns. With
    // 79 letters the read is full before the line feed, which then comes back alone as "\n" from
    // the next read.
    const std::string a78(78, 'a'), a79(79, 'a');
    const bounded_case cases[] = {
        {"plain lines", "500\n100\n", {"500\n", "100\n"}},
        {"79 with the line feed is one read", a78 + "\n", {a78 + "\n"}},
        {"79 before the line feed leaves a blank answer", a79 + "\nx\n", {a79, "\n", "x\n"}},
        {"longer lines go on in the next read",
         std::string(100, 'b') + "\n",
         {std::string(79, 'b'), std::string(21, 'b') + "\n"}},
        {"CR before LF is dropped first", "ab\r\n\r\n", {"ab\n", "\n"}},
        {"a dropped CR does not count toward 79", a78 + "\r\n", {a78 + "\n"}},
        {"a CR elsewhere stays", "a\rb\n\r\r\n", {"a\rb\n", "\r\n"}},
        {"a last line without its line feed", "500\n0.05", {"500\n", "0.05"}},
        {"Ctrl-Z ends the input",
         "500\n10\x1a"
         "0\n200\n",
         {"500\n", "10"}},
        {"Ctrl-Z at a line start", "500\n\x1a\n", {"500\n"}},
        {"NUL bytes are characters", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
        {"nothing at all", "", {}},
    };
    for (const auto& c : cases) {
        // Chunks of 1 put a CR and its LF in different reads, so the CR can't be judged until the
        // next byte has come. 1000 is longer than every text here, so the source itself makes no
        // split.
        for (std::size_t chunk : {1u, 2u, 3u, 7u, 1000u}) {
            EXPECT_EQ(bounded_lines(c.text, chunk), c.lines) << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(BoundedRead, NothingIsReadAfterCtrlZ) {
    // The literal is in two pieces because a hex escape takes every hex digit that follows:
    // written as one, the 2 would become part of the escape.
    text_source source(
        "1\n\x1a"
        "2\n",
        1);
    line_reader reader(source);
    std::string line;
    ASSERT_TRUE(read_bounded(reader, line));
    EXPECT_FALSE(read_bounded(reader, line));
    // With chunks of 1 the "2" has not been handed out yet. A reader that forgot it had seen the
    // end would fetch it, and the count would go up.
    const std::size_t reads = source.reads;
    EXPECT_FALSE(read_bounded(reader, line));
    EXPECT_EQ(source.reads, reads);
}

TEST(WholeLineRead, KeepsWhatAnAnswerCanUse) {
    struct whole_case {
        const char* what;
        std::string text;
        std::string first;  // the kept line
    } const cases[] = {
        {"a short line", "k\n", "k"},
        {"without its line feed", "k", "k"},
        {"CR LF", "b\r\n", "b"},
        {"an empty line", "\n", ""},
        {"leading blanks shrink to the first", std::string(10000, ' ') + "lot 7\n", " lot 7"},
        {"a tab stays first", "\t \t name\n", "\tname"},
        {"NUL ends the answer text", std::string("ab\0cd\n", 6), "ab"},
        {"a long line keeps its start", "x" + std::string(100000, 'y') + "\n", "x" + std::string(whole_line_keep, 'y')},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {1u, 5u, 1u << 20}) {
            text_source source(c.text, chunk);
            line_reader reader(source, 64);
            std::string line;
            ASSERT_TRUE(read_whole_line(reader, line)) << c.what;
            EXPECT_EQ(line, c.first) << c.what << ", chunks of " << chunk;
            // Each text holds a single line, so a second read must find nothing. This shows that
            // the unkept part of a long line, or the text after a NUL, is consumed and not left
            // over as another answer.
            EXPECT_FALSE(read_whole_line(reader, line)) << c.what;
        }
    }
}

// The run of blanks is far longer than what is kept of a line. If each blank took up room, the
// word would be cut off and parse_word would have nothing to find.
TEST(WholeLineRead, FirstWordSurvivesAnyLengthOfBlanks) {
    text_source source(std::string(1 << 20, ' ') + "averylongname and more\n");
    line_reader reader(source, 4096);
    std::string line;
    ASSERT_TRUE(read_whole_line(reader, line));
    EXPECT_EQ(parse_word(line), "averylongname");
    // One character more than the limit, since the first one kept, here a single blank, is not
    // counted in it.
    EXPECT_LE(line.size(), whole_line_keep + 1);
}

TEST(LineReader, BothKindsShareOneStream) {
    text_source source("k\nresults\n500\nn\n");
    line_reader reader(source);
    std::string line;
    ASSERT_TRUE(read_whole_line(reader, line));
    EXPECT_EQ(line, "k");
    ASSERT_TRUE(read_bounded(reader, line));
    EXPECT_EQ(line, "results\n");
    ASSERT_TRUE(read_bounded(reader, line));
    EXPECT_EQ(line, "500\n");
    ASSERT_TRUE(read_whole_line(reader, line));
    EXPECT_EQ(line, "n");
    // One read of the source brought the whole text, so each kind of read must leave the bytes
    // after its own line for the other kind.
    EXPECT_EQ(source.reads, 1u);
}

TEST(LineReader, FlushesBeforeEveryWait) {
    // In chunks of 2 each line is exactly one wait, and the third wait is the one that finds the
    // end of input.
    text_source source("1\n2\n", 2);
    line_reader reader(source);
    int waits = 0;
    reader.before_wait = [&] { ++waits; };
    std::string line;
    ASSERT_TRUE(read_bounded(reader, line));
    EXPECT_EQ(waits, 1);
    ASSERT_TRUE(read_bounded(reader, line));
    EXPECT_EQ(waits, 2);
    EXPECT_FALSE(read_bounded(reader, line));
    EXPECT_EQ(waits, 3);
}

TEST(LineReader, AnInterruptedWaitDropsThePartLineAndReadsAnew) {
    // "ab" has been read when the wait for the rest is interrupted: it is gone,
    // and the read takes the next whole line, not end of input.
    for (const bool bounded : {true, false}) {
        text_source source("ab", 2);
        // The full text is "abcd\nef\n". If the part line were kept, the read would return "abcd"
        // instead of "cd".
        source.text += "cd\nef\n";
        source.interrupt_at = {2};
        line_reader reader(source);
        int interrupts = 0;
        reader.at_interrupt_point = [&] { ++interrupts; };
        std::string line;
        ASSERT_TRUE(bounded ? read_bounded(reader, line) : read_whole_line(reader, line));
        EXPECT_EQ(line, bounded ? "cd\n" : "cd");
        EXPECT_EQ(interrupts, 2);  // at the start, and where the wait was cut short
    }
}

TEST(LineReader, ProbeTellsAFailingSourceFromAnEmptyOne) {
    text_source empty("");
    line_reader empty_reader(empty);
    EXPECT_TRUE(probe_readable(empty_reader));

    text_source broken("500\n");
    broken.fail = true;
    line_reader broken_reader(broken);
    EXPECT_FALSE(probe_readable(broken_reader));
    std::string line;
    EXPECT_FALSE(read_bounded(broken_reader, line));

    // A probe must not lose input: the first line still comes back whole afterwards.
    text_source fine("500\n");
    line_reader fine_reader(fine);
    EXPECT_TRUE(probe_readable(fine_reader));
    ASSERT_TRUE(read_bounded(fine_reader, line));
    EXPECT_EQ(line, "500\n");
}

}  // namespace
}  // namespace tamrel
