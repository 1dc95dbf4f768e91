// tamrel-plot: draws the OC curves of a Tamrel result file as an SVG picture.
//
//   tamrel-plot RESULT.csv [-o OUT.svg]
//
// Exit status: 0 drawn, 1 the file could not be read or the picture not
// written, 2 a usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "plot/chart.h"
#include "results/result_file.h"

namespace {

constexpr const char* usage = "usage: tamrel-plot RESULT.csv [-o OUT.svg]";

int usage_error(const std::string& why) {
    std::cerr << "tamrel-plot: " << why << "\n" << usage << "\n";
    return 2;
}

int failure(const std::string& why) {
    std::cerr << "tamrel-plot: " << why << "\n";
    return 1;
}

// Writes text to a temporary file beside target and renames it over target,
// so that target is never seen half written.
bool write_atomically(const std::filesystem::path& target, const std::string& text, std::string& error) {
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot create a file in " + directory.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    // mkstemp makes the file private; give it the mode a new file gets here.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    written = written && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0) written = false;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot write " + target.string() + ": " + std::strerror(written ? errno : saved);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << usage << "\n\n"
                      << "Draws the OC curve (probability of acceptance against fraction nonconforming)\n"
                      << "of every plan in a Tamrel result file, and the average outgoing quality with\n"
                      << "its maximum (AOQL), as one SVG picture. OUT.svg defaults to RESULT with .svg.\n";
            return 0;
        }
        if (argument == "-o") {
            if (i + 1 == argc) return usage_error("-o needs a file name");
            if (!output.empty()) return usage_error("only one -o");
            output = argv[++i];
            if (output.empty()) return usage_error("-o needs a file name");
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usage_error("unknown option " + argument);
        } else if (input.empty()) {
            input = argument;
        } else {
            return usage_error("only one result file");
        }
    }
    if (input.empty()) return usage_error("no result file given");
    const std::filesystem::path out_path =
        output.empty() ? std::filesystem::path(input).replace_extension(".svg") : std::filesystem::path(output);

    std::ifstream in(input, std::ios::binary);
    if (!in) return failure("cannot read " + input + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return failure("cannot read " + input);

    std::error_code ignored;
    if (out_path == std::filesystem::path(input) || std::filesystem::equivalent(out_path, input, ignored)) {
        return failure("the picture would overwrite " + input + "; name another with -o");
    }
    const tamrel::results::result_file file = tamrel::results::read_result_file(text.str(), input);
    if (!file.error.empty()) return failure(file.error);
    if (file.plans.empty()) return failure(input + ": no plan in the file");

    std::string error;
    if (!write_atomically(out_path,
                          tamrel::plot::render_chart(file.plans, std::filesystem::path(input).filename().string()),
                          error)) {
        return failure(error);
    }
    return 0;
}
