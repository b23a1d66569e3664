// A new, empty directory under the system's temporary directory, for the tests' TempDir classes.
#pragma once

#include <filesystem>
#include <string>

#include "store/file_ops.h"

namespace velunor::test {

// A directory named prefix plus random letters; empty when none could be made.
inline std::filesystem::path make_temp_directory(const std::string& prefix) {
    return file_ops::make_private_directory(std::filesystem::temp_directory_path(), prefix);
}

}  // namespace velunor::test
