#pragma once

#include <QString>
#include <cstdint>

// The store's own tables, beside the seven of Schema::tables(): no window reads them
// and the fault tests' snapshots leave them out.
namespace StoreTables {

// One row: the identity of the file. `file` is a random id made with the file,
// `writes` counts the write transactions of the program on it and `mark` is a random
// number written with each. Read at open and checked before every write: a file
// replaced or overwritten in place while the program runs (a backup copied back,
// another data.mdb) has another id, fewer writes, or the same count with another mark.
inline constexpr const char *identity = "store_file";

// The marks of the file's recent writes: `writes` (the count the write made) and its
// `mark`, one row a write, the oldest let go past a thousand. A till checks that the write
// it saw last still has its mark: a copy of the file that went on elsewhere has as many
// writes or more, but other marks for them.
inline constexpr const char *marks = "store_file_marks";

// The receipt numbers running tills have reserved for their next sale: 单号, the till
// (a random id per running program) and when it was made (seconds since 1970, UTC).
inline constexpr const char *reservations = "store_receipt_numbers";

// The engine makes both tables when absent, and the identity row of a file that has
// none: with a new data.mdb (createDatabase()) and at the first open of an older file.

// A new random id (32 hexadecimal digits) and a new random mark.
QString randomId();
std::int64_t randomMark();

} // namespace StoreTables
