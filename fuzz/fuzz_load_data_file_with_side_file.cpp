// The load of data.db with a rollback journal or a WAL file beside it, both of any bytes. The
// input is one byte whose lowest bit picks the side file (0: data.db-journal, 1: data.db-wal),
// four bytes of data.db's length (little-endian, limited to what follows), data.db, and the side
// file's bytes to the end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "load_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    const char* side = (data[0] & 1U) == 0 ? "data.db-journal" : "data.db-wal";
    const uint32_t declared =
        static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8U) |
        (static_cast<uint32_t>(data[3]) << 16U) | (static_cast<uint32_t>(data[4]) << 24U);
    const std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);
    const size_t db_size = declared < rest.size() ? declared : rest.size();
    velunor::fuzz::load_and_check(
        {{"data.db", rest.substr(0, db_size)}, {side, rest.substr(db_size)}});
    return 0;
}
