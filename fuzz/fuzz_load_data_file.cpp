// The load of any bytes as data.db: no crash, no hang, no file changed, only well-formed texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "load_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    velunor::fuzz::load_and_check({{"data.db", bytes}});
    return 0;
}
