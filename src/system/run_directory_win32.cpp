#include "system/run_directory.h"
#include "system/run_directory_probes.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace velunor {

namespace fs = std::filesystem;

namespace {

// An environment variable as a path; empty when it is unset, empty or not an absolute path.
fs::path environment_path(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // too small: length is the size needed, with the final NUL
    }
    const fs::path path(value);
    return path.is_absolute() ? path : fs::path();
}

bool same_directory(const fs::path& dir, const fs::path& other) {
    std::error_code ec;
    return !other.empty() && fs::equivalent(dir, other, ec) && !ec;
}

// Whether path lies inside folder (or is it), both made absolute and free of "." and "..", the
// folder's components coming first, compared without case as the file system compares them.
bool is_inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical_path = fs::weakly_canonical(path, ec);
    if (ec) {
        return false;
    }
    const fs::path canonical_folder = fs::weakly_canonical(folder, ec);
    if (ec) {
        return false;
    }
    auto inside = canonical_path.begin();
    for (const fs::path& part : canonical_folder) {
        if (part.empty()) {
            continue;  // the empty last component of a folder given with a trailing separator
        }
        if (inside == canonical_path.end() ||
            CompareStringOrdinal(inside->c_str(), -1, part.c_str(), -1, TRUE) != CSTR_EQUAL) {
            return false;
        }
        ++inside;
    }
    return true;
}

}  // namespace

// Whether dir lies in one of the folders installed programs live in: Program Files, in its
// 64-bit and 32-bit forms, and the per-user program folder %LOCALAPPDATA%\Programs, where
// installers that need no administrator put programs (an uninstall removes that folder, so the
// user's data must not live there); or whether it is the given install directory.
bool is_install_directory(const fs::path& dir, const fs::path& install_bindir) {
    if (same_directory(dir, install_bindir)) {
        return true;
    }
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
        const fs::path programs = environment_path(name);
        if (!programs.empty() && is_inside(dir, programs)) {
            return true;
        }
    }
    const fs::path local = environment_path(L"LOCALAPPDATA");
    return !local.empty() && is_inside(dir, local / L"Programs");
}

// Whether a save in dir can put a new data.db in place: a new file can be made there and renamed
// (tried with a probe file, which answers for the folder's access rights as they apply to this
// user, which the attributes alone do not tell), and data.db, when there is one, is not a folder.
bool can_replace_data_file(const fs::path& dir) {
    const std::wstring base =
        (dir / L".velunor-probe-").wstring() + std::to_wstring(GetCurrentProcessId());
    const std::wstring created = base + L"-a";
    const std::wstring renamed = base + L"-b";
    const HANDLE handle = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    if (MoveFileExW(created.c_str(), renamed.c_str(), 0) == 0) {
        DeleteFileW(created.c_str());
        return false;
    }
    DeleteFileW(renamed.c_str());
    const DWORD attributes = GetFileAttributesW((dir / L"data.db").c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

fs::path user_data_directory() {
    const fs::path local = environment_path(L"LOCALAPPDATA");
    return local.empty() ? fs::path() : local / L"Velunor";
}

fs::path install_bin_directory() {
    // A Windows program is copied where its user wants it; Program Files is recognised by name.
    return {};
}

fs::path executable_directory() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            std::error_code ec;
            return fs::current_path(ec);
        }
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);  // truncated: try again with room for a long path
    }
}

}  // namespace velunor
