// A base for classes that own something that must not be duplicated (a thread, a descriptor, a
// signal handler): they can be neither copied nor moved.
#pragma once

namespace velunor {

class NoCopy {
  public:
    NoCopy(const NoCopy&) = delete;
    NoCopy& operator=(const NoCopy&) = delete;

  protected:
    NoCopy() = default;
    ~NoCopy() = default;
};

}  // namespace velunor
