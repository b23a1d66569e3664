/*
 * Lets a test program start another copy of itself to play a named role, on Windows. ChildProcess
 * puts the role and its argument in environment variables, starts this same executable with its
 * standard output on a pipe, then removes the variables again. In the child, register_child_role
 * spots its role, runs it and exits with its code. The child sends lines with report_to_parent,
 * which the parent reads with read_line. The destructor kills the child if it still runs and waits
 * for it before closing the handles.
 */
#include "child_process.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace velunor::test {

namespace {

constexpr const wchar_t* kRoleVariable = L"VELUNOR_CHILD_ROLE";
constexpr const wchar_t* kArgumentVariable = L"VELUNOR_CHILD_ARGUMENT";

// UTF-8 and UTF-16 are converted through std::filesystem::path.
std::wstring to_wide(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string to_utf8(const std::wstring& wide) {
    const std::u8string text = std::filesystem::path(wide).u8string();
    return {text.begin(), text.end()};
}

std::wstring variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    // Unset variables and values too long for the buffer both come out empty, as the returned
    // length is then 0 or at least the buffer size.
    value.resize(length < value.size() ? length : 0);
    return value;
}

std::wstring this_program() {
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return name;
}

}  // namespace

int register_child_role(const char* name, ChildRole role) {
    // Only the matching role runs; the process then ends with the role's code and never returns
    // here.
    if (variable(kRoleVariable) == to_wide(name)) {
        const int code = role(to_utf8(variable(kArgumentVariable)));
        ExitProcess(static_cast<UINT>(code));
    }
    return 0;
}

void report_to_parent(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
    // Flushed so the parent's read_line sees the line while the child still runs.
    FlushFileBuffers(GetStdHandle(STD_OUTPUT_HANDLE));
}

ChildProcess::ChildProcess(const std::string& role, const std::string& argument) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &inherited, 0) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    // Only the write end is inherited. Closing it in the parent lets read_line see end of file
    // once the child exits.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    output_ = read_end;

    // The child finds its role in its environment; the tests run one at a time.
    SetEnvironmentVariableW(kRoleVariable, to_wide(role).c_str());
    SetEnvironmentVariableW(kArgumentVariable, to_wide(argument).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command_line = L"\"" + this_program() + L"\"";
    PROCESS_INFORMATION started{};
    const bool ok = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started) != 0;
    // The child already has its copy of the environment; clearing stops later children or this
    // process seeing the role.
    SetEnvironmentVariableW(kRoleVariable, nullptr);
    SetEnvironmentVariableW(kArgumentVariable, nullptr);
    CloseHandle(write_end);
    if (!ok) {
        CloseHandle(read_end);
        throw std::runtime_error("CreateProcessW failed");
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
}

ChildProcess::~ChildProcess() {
    kill();
    wait();
    CloseHandle(process_);
    CloseHandle(output_);
}

// Stops at a newline, which is dropped, or at end of file or a read error, giving what was read so
// far, possibly empty.
std::string ChildProcess::read_line() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(output_, &c, 1, &got, nullptr) != 0 && got == 1 && c != '\n') {
        line += c;
    }
    return line;
}

bool ChildProcess::running() const {
    // A zero timeout only polls the process state.
    return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void ChildProcess::kill() {
    if (running()) {
        // A killed child exits with code 137.
        TerminateProcess(process_, 137);
    }
}

int ChildProcess::wait() {
    // Blocks until the child ends, then returns its exit code.
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
}

}  // namespace velunor::test
