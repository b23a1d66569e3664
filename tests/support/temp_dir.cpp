#include "temp_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace velunor::test {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velunor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // NOLINTBEGIN(concurrency-mt-unsafe): single-threaded test
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
    // NOLINTEND(concurrency-mt-unsafe)
}

ScopedEnv::~ScopedEnv() {
    // NOLINTBEGIN(concurrency-mt-unsafe): single-threaded test
    if (old_) {
        setenv(name_, old_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
    // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace velunor::test
