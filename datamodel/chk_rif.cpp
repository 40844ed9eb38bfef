#include "datamodel/chk_rif.h"

#include <cstdio>
#include <string>

#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/table_walk.h"
#include "datamodel/tablescope.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/win/progress.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"

namespace pd = platform::dbf;

namespace {

constexpr char kFrame[] = "GR+/W,W/GR+";
constexpr char kBody[] = "N/W,N/BG";

enum class Repair { kNone, kPlaceholder };

struct Pass {
  const char* alias;
  int order;
  const char* label;
  const char* field;     // the reference
  const char* referred;  // "CCLI" (patients) or "CINT" (quotes)
  Repair repair;
};

constexpr Pass kPasses[] = {
    {"CINT", 2, "cint->crif:", "CRIF", "CCLI", Repair::kPlaceholder},
    {"INFO", 1, "info->crif:", "CRIF", "CCLI", Repair::kPlaceholder},
    {"SCAD", 1, "scad->crif:", "CRIF", "CCLI", Repair::kPlaceholder},
    {"CDAT", 1, "cdat->rif:", "RIF", "CINT", Repair::kNone},
    {"CFAT", 2, "cfat->rif:", "RIF", "CINT", Repair::kNone},
    {"LETT", 1, "lett->rif:", "RIF", "CINT", Repair::kNone},
};

// "cint->crif:         7": the pass's label and the reference in ten.
std::string line_of(const Pass& pass, long key) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%10ld", pass.label, key);
  return buf;
}

// Whether references exist in one table, by a seek of its index alone; the
// last answer is kept, as neighbouring records mostly share a reference
// (the items of a quote, the quotes of a patient).
class Referred {
 public:
  Referred(const char* alias, int order) : alias_(alias), order_(order), kept_(alias) {}

  bool has(long key) {
    if (key == last_key_) return last_answer_;
    last_key_ = key;
    last_answer_ = false;
    pd::WorkArea* a = db::workspace().find(alias_);
    if (a == nullptr || !a->is_open()) return false;
    const platform::core::Value wanted = platform::core::Number{static_cast<double>(key), 6, 0};
    if (db::with_retry(errorhdl::Kind::kRead, "SEEK", [&] {
          pd::Status s = a->set_order(order_);
          return s.ok() ? a->seek(wanted) : s;
        }))
      last_answer_ = a->found();
    return last_answer_;
  }
  // A record with `key` was added.
  void added(long key) {
    last_key_ = key;
    last_answer_ = true;
  }

 private:
  const char* alias_;
  int order_;
  KeptPlace kept_;
  long last_key_ = 0;  // 0 is never looked up
  bool last_answer_ = false;
};

// The placeholder's names: ">>>" and the first 22 characters of the
// record's own, when its table has them.
std::string placeholder_name(pd::WorkArea& a, const char* field) {
  if (a.field_index(field) < 0) return ">>>";
  return ">>>" + field_text(a, field).substr(0, 22);
}

void add_placeholder(pd::WorkArea& a, long crif) {
  const std::string cognome = placeholder_name(a, "COGNOME");
  const std::string nome = placeholder_name(a, "NOME");
  NEWCCLI([&] {
    pd::WorkArea& ccli = db::area();
    const std::pair<const char*, platform::core::Value> fields[] = {
        {"CRIF", static_cast<long long>(crif)}, {"COGNOME", cognome}, {"NOME", nome}};
    for (const auto& [field, value] : fields) {
      pd::Status s = ccli.put(field, value);
      if (!s.ok()) (void)db::report(s, errorhdl::Kind::kWrite, "REPLACE");
    }
  });
}

}  // namespace

void CHK_RIF() {
  ROUTINE("CHK_RIF");
  WinRecord ok_win = WINOPEN(
      2, 2, 8, 57,
      {.title = "CONTROLLO RIFERIMENTI PERSI", .frame_colour = kFrame, .body_colour = kBody});
  WinRecord err_win =
      WINOPEN(10, 10, 24, 67, {.title = "ERRORI", .frame_colour = kFrame, .body_colour = kBody});
  start_long_job();
  // Millions of references: the OK lines are shown ten times a second.
  win::Progress shown(ok_win, 100);
  DosLog log(errorhdl::error_log_path());
  Referred patients("CCLI", 3);
  Referred quotes("CINT", 1);
  bool stopped = false;
  for (const Pass& pass : kPasses) {
    if (stopped) break;
    Referred& referred = std::string_view(pass.referred) == "CCLI" ? patients : quotes;
    int field = -1;
    // Millions of references pass in a few seconds: an OK line is made only
    // when it is shown, and the last one found when the pass ends or a
    // reference is lost.
    long unshown = 0;
    const auto show_unshown = [&] {
      if (unshown != 0) shown.push("OK: ", line_of(pass, unshown));
      unshown = 0;
      shown.flush();
    };
    // A walk stops at a record that is no record: each is named first.
    find_damaged_records(pass.alias, [&](const pd::Status& s) {
      const std::string line = std::string(pass.alias) + ".DBF: " + s.message();
      WINPUSH(err_win, "NOT OK: " + line);
      log.append("NOT OK: " + line);
    });
    walk_table(pass.alias, pass.order, [&](pd::WorkArea& a) {
      if (shown.interrupted()) {
        stopped = true;
        return false;
      }
      if (field < 0) field = a.field_index(pass.field);
      auto v = a.get(field);
      const long key = v.ok() ? static_cast<long>(v.value().as_double()) : 0;
      // 0 and -1 stand for "none": nothing to look up.
      if (key == 0 || key == -1) return true;
      if (referred.has(key)) {
        if (shown.due()) {
          shown.push("OK: ", line_of(pass, key));
          unshown = 0;
        } else {
          unshown = key;
        }
        return true;
      }
      show_unshown();
      const std::string line = line_of(pass, key);
      WINPUSH(err_win, "NOT OK: " + line);
      log.append("NOT OK: " + line);
      // Without the edit right the check only reports.
      if (pass.repair == Repair::kPlaceholder && EDITABLE()) {
        add_placeholder(a, key);
        referred.added(key);
      }
      return true;
    });
    show_unshown();
  }
  WINCLOSE(err_win);
  WINCLOSE(ok_win);
}
