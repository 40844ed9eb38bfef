// The movement types and categories the cash-book benchmarks share: six
// types (income, expense, transfer ...) and 40 categories on cash, bank
// and the two transfer accounts, written into `dir`'s TIPI and CATE.
#pragma once

#include <filesystem>
#include <string>

#include "bench/practice.h"
#include "platform/dbf/workspace.h"

namespace bench {

inline void fill_cash_codes(platform::dbf::Workspace& ws, const std::filesystem::path& dir) {
  check(ws.use((dir / "tipi.dbf").string(), "TIPI"), "use");
  for (int t = 1; t <= 6; ++t)
    append(ws, {{"TRIF", num(t, 6)},
                {"DESC", "TIPO " + std::to_string(t)},
                {"SEGNO", std::string(1, "EUGEUP"[t - 1])},
                {"FLGIMPO", "S"}});
  check(ws.use((dir / "cate.dbf").string(), "CATE"), "use");
  for (int c = 1; c <= 40; ++c)
    append(ws, {{"CRIF", num(c, 6)},
                {"DESC", "CATEGORIA " + std::to_string(c)},
                {"TRIF", num(1 + c % 6, 3)},
                {"FLG_CB", std::string(1, "CB12"[c % 4])}});
}

}  // namespace bench
