// A new, empty directory under the system's temporary directory, for the tests' TempDir classes.
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <random>
#else
#include <stdlib.h>  // mkdtemp
#endif

namespace velunor::test {

// A directory named prefix plus random letters; empty when none could be made.
inline std::filesystem::path make_temp_directory(const std::string& prefix) {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
#if defined(_WIN32)
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i) {
            name += kLetters[pick(random)];
        }
        std::error_code ec;
        if (std::filesystem::create_directory(parent / name, ec)) {
            return parent / name;
        }
        if (ec) {
            return {};
        }
    }
    return {};
#else
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
#endif
}

}  // namespace velunor::test
