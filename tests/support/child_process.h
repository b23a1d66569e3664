// Windows' stand-in for fork() in the tests: the test program starts itself again as a child
// that runs one named role and exits, before any test runs.
//
//   VELUNOR_CHILD_ROLE(take_lock) { ... return exit_code; }    // `argument` is a UTF-8 text
//   test::ChildProcess child("take_lock", dir.string());
//   child.read_line(); child.kill(); child.wait();
#pragma once

#if defined(_WIN32)

#include <string>

namespace velunor::test {

using ChildRole = int (*)(const std::string& argument);

// Registers a role; in a child started for this role it runs the role and ends the process with
// its result.
int register_child_role(const char* name, ChildRole role);

// Writes a line to the parent (ChildProcess::read_line), at once.
void report_to_parent(const std::string& line);

class ChildProcess {
  public:
    // Starts this program as a child running `role`; throws std::runtime_error when it cannot.
    ChildProcess(const std::string& role, const std::string& argument);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line the child reported, without its end; empty once the child has ended.
    std::string read_line();
    bool running() const;
    // Ends the child at once, as a kill does: it gets no chance to clean up.
    void kill();
    // Waits for the child's end; its exit code.
    int wait();

  private:
    void* process_ = nullptr;
    void* output_ = nullptr;  // reading end of the child's standard output
};

}  // namespace velunor::test

#define VELUNOR_CHILD_ROLE(name)                                         \
    static int name##_child_role(const std::string& argument);           \
    [[maybe_unused]] static const int name##_child_role_registered =     \
        ::velunor::test::register_child_role(#name, &name##_child_role); \
    static int name##_child_role([[maybe_unused]] const std::string& argument)

#endif
