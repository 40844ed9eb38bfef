// The movement types and categories the cash-book benchmarks share: six
// types (income, expense, transfer ...) and 40 categories on cash, bank
// and the two transfer accounts, written into `dir`'s TIPI and CATE.
#pragma once

#include <filesystem>
#include <string>

#include "bench/screen_bench.h"
#include "platform/core/value.h"
#include "platform/dbf/workspace.h"

namespace bench {

inline void fill_cash_codes(platform::dbf::Workspace& ws, const std::filesystem::path& dir) {
  using platform::core::Number;
  check(ws.use((dir / "tipi.dbf").string(), "TIPI"), "use");
  for (int t = 1; t <= 6; ++t) {
    platform::dbf::WorkArea& a = ws.current();
    check(a.append_blank(), "append");
    check(a.put("TRIF", Number{static_cast<double>(t), 6, 0}), "put");
    check(a.put("DESC", "TIPO " + std::to_string(t)), "put");
    check(a.put("SEGNO", std::string(1, "EUGEUP"[t - 1])), "put");
    check(a.put("FLGIMPO", "S"), "put");
    check(a.commit(), "commit");
  }
  check(ws.use((dir / "cate.dbf").string(), "CATE"), "use");
  for (int c = 1; c <= 40; ++c) {
    platform::dbf::WorkArea& a = ws.current();
    check(a.append_blank(), "append");
    check(a.put("CRIF", Number{static_cast<double>(c), 6, 0}), "put");
    check(a.put("DESC", "CATEGORIA " + std::to_string(c)), "put");
    check(a.put("TRIF", Number{static_cast<double>(1 + c % 6), 3, 0}), "put");
    check(a.put("FLG_CB", std::string(1, "CB12"[c % 4])), "put");
    check(a.commit(), "commit");
  }
}

}  // namespace bench
