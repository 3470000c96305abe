#pragma once

struct sqlite3;

// The SQL functions the store adds to every database handle it opens, so that sums
// computed by a statement follow the same rules as the sums the program shows.
//
//   fixed_sum(x)   aggregate: the sum of x as the grids' footers sum a column (see
//                  FixedSum): each number times 10000 rounded half to even, added as a
//                  64-bit count of ten-thousandths. NULL and texts that are no number
//                  are left out, a number text counts as its number. The result is the
//                  count (an integer; 0 over no row), or, when a value or the sum left
//                  the range, an infinity of the overflow's sign (a real).
//   fixed_text(n)  the text the footers show for a sum of count n ("#0.##": 1234.5,
//                  0.02, "INF" for an overflow); NULL stays NULL.
//
// Throws StoreError when the functions cannot be added.
void registerSqlFunctions(sqlite3 *db);
