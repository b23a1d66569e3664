/*
 * Helpers for the data file tests: reading and writing whole files as bytes, listing a directory
 * and running SQL through the sqlite3 command-line program. run_sqlite3 writes the SQL to a script
 * in a scratch directory and feeds it to sqlite3 on standard input. It collects standard output
 * and error together and gives them with the exit status. On Windows the output is turned back to
 * LF line ends, so tests compare the same text on every platform.
 */
#include "store_test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velunor::test {

const char* const kCreateTables =
    "CREATE TABLE [未完成] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, [名称] TEXT, "
    "[time] DATETIME, [备注] TEXT);\n"
    "CREATE TABLE [已完成] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, [名称] TEXT, "
    "[time] DATETIME, [备注] TEXT);\n";

// A file that cannot be opened reads as an empty string, since the stream's iterators are equal at
// once.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return out.good();
}

std::vector<std::string> directory_entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted, so tests can compare against a fixed list whatever order the directory gives.
    std::sort(names.begin(), names.end());
    return names;
}

bool have_sqlite3_program() {
    // An empty path means no program. POSIX also needs execute permission; Windows only needs a
    // regular file.
    const std::string program = VELUNOR_SQLITE3_PROGRAM;
#if defined(_WIN32)
    std::error_code ec;
    return !program.empty() && fs::is_regular_file(program, ec);
#else
    return !program.empty() && access(program.c_str(), X_OK) == 0;
#endif
}

CliResult run_sqlite3(const fs::path& database, const std::string& sql) {
    // scratch lives until return, so the script outlives the sqlite3 run.
    const TempDir scratch;
    const fs::path script = scratch / "script.sql";
    write_bytes(script, sql);
#if defined(_WIN32)
    // cmd.exe runs the command line; paths go in UTF-16. The program's path is made whole on
    // the current drive, as the build gives it without one.
    const std::wstring command = L"\"\"" + fs::absolute(VELUNOR_SQLITE3_PROGRAM).wstring() +
                                 L"\" -batch -bail \"" + database.wstring() + L"\" < \"" +
                                 script.wstring() + L"\" 2>&1\"";
    // The whole line gets an extra pair of quotes, as cmd.exe strips the outer pair when a line
    // starts with a quote.
    CliResult result;
    FILE* pipe = _wpopen(command.c_str(), L"rb");
#else
    // -bail stops at the first failing statement, and 2>&1 merges errors into the captured output.
    const std::string command = std::string("'") + VELUNOR_SQLITE3_PROGRAM + "' -batch -bail '" +
                                database.string() + "' < '" + script.string() + "' 2>&1";
    CliResult result;
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (pipe == nullptr) {
        // When the shell cannot start, status stays -1 and output empty.
        return result;
    }
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), n);
    }
#if defined(_WIN32)
    result.status = _pclose(pipe);
    // The program writes its output as text, with CR LF line ends: back to LF as on Linux.
    for (size_t at = result.output.find("\r\n"); at != std::string::npos;
         at = result.output.find("\r\n", at)) {
        // Only the CR is erased; at then points at the LF, so ++at resumes after it. For "a\r\nb"
        // the result is "a\nb".
        result.output.erase(at, 1);
        ++at;
    }
#else
    const int status = pclose(pipe);
    // A run ended by a signal gives -1 rather than an exit code.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return result;
}

ItemRecord item(const std::string& name, DateTime due, const std::string& note) {
    ItemRecord r;
    r.name = name;
    r.due = due;
    r.note = note;
    return r;
}

}  // namespace velunor::test
