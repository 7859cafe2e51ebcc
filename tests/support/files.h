// Files as the tests read and write them, whole and as bytes, and the
// temporary files and folders they work in.
#pragma once

#include <filesystem>
#include <string>

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Makes bytes the whole of the file; throws when it cannot.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A new file holding bytes in the temporary folder, named after prefix;
// the caller removes it.
std::filesystem::path make_temporary_file(const std::string& prefix, const std::string& bytes);

// A new folder in the temporary folder, named after prefix, removed with
// all it holds when the object goes.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
