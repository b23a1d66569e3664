// The tests' temporary directory, and an environment variable set for a test's length.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velunor::test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

// Sets an environment variable (or, with no value, unsets it) for the lifetime of the object; the
// tests that use it run one at a time.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace velunor::test
