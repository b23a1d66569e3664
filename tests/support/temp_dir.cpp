#include "temp_dir.h"

#include <cstdlib>
#include <stdexcept>

#include "system/file_ops.h"

namespace velunor::test {

TempDir::TempDir() {
    path_ = file_ops::make_private_directory(fs::temp_directory_path(), "velunor-test-");
    if (path_.empty()) {
        throw std::runtime_error("cannot make a temporary directory");
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

namespace {

// Sets or, with no value, removes an environment variable.
void set_environment(const char* name, const std::optional<std::string>& value) {
    // NOLINTBEGIN(concurrency-mt-unsafe): single-threaded test
#if defined(_WIN32)
    // Through the UTF-16 form, which keeps any text. Windows keeps no empty variables: an empty
    // value removes the variable as well.
    const std::wstring wide_name = fs::path(name).wstring();
    const std::wstring wide_value =
        value ? fs::path(std::u8string(value->begin(), value->end())).wstring() : std::wstring();
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
#else
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
    // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
#if defined(_WIN32)
    if (const wchar_t* old = _wgetenv(fs::path(name).wstring().c_str())) {
        const std::u8string text = fs::path(old).u8string();
        old_ = std::string(text.begin(), text.end());
    }
#else
    // NOLINTBEGIN(concurrency-mt-unsafe): single-threaded test
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    // NOLINTEND(concurrency-mt-unsafe)
#endif
    set_environment(name, value);
}

ScopedEnv::~ScopedEnv() {
    set_environment(name_, old_);
}

}  // namespace velunor::test
