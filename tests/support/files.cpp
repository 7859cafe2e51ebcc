/*
 * Moves whole files between disk and strings in binary mode, so bytes such as CR LF pass
 * unchanged, and makes uniquely named temporary files and folders. Failures to create or write are
 * reported by throwing.
 */
#include "support/files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

fs::path make_temporary_file(const std::string& prefix, const std::string& bytes) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkstemp fills in the X's in place, so from here on pattern is the real path.
    const int file = mkstemp(pattern.data());
    if (file < 0) throw std::runtime_error("mkstemp: " + std::string(std::strerror(errno)));
    const bool written = write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(file);
    // A short write counts as a failure too, and the partial file goes before the throw.
    if (!written) {
        unlink(pattern.c_str());
        throw std::runtime_error("cannot write " + pattern);
    }
    return pattern;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // Takes the error of a failed removal, which would otherwise throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}
