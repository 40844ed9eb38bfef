#include "datamodel/chk_full.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "datamodel/lookups.h"
#include "datamodel/setup.h"
#include "datamodel/table_walk.h"
#include "datamodel/tablescope.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/os/paths.h"

namespace pd = platform::dbf;
using platform::core::Date;
using platform::core::trim;

namespace {

constexpr char kLog[] = "chk_full.log";

// Table texts go into the report's lines with their control bytes blanked:
// they would break the log's lines.
using platform::core::blank_controls;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string padded(long n, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%*ld", width, n);
  return buf;
}

std::string date_text(Date d) {
  return d.format("dd-mm-yyyy");
}

// Keys that mean "no patient" or "no quote".
bool none(long key) {
  return key == 0 || key == -1;
}

// The record of `key` in order `order` of the table under `alias`, found by
// a seek alone; null when there is none. The check puts the table back once
// at its end, not after every lookup.
pd::WorkArea* record_of(std::string_view alias, int order, long key) {
  pd::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr || !a->is_open()) return nullptr;
  const platform::core::Value wanted = platform::core::Number{static_cast<double>(key), 6, 0};
  if (!db::with_retry(errorhdl::Kind::kRead, "SEEK", [&] {
        pd::Status s = a->set_order(order);
        return s.ok() ? a->seek(wanted) : s;
      }))
    return nullptr;
  return a->found() ? a : nullptr;
}

// The report window and log: each finding goes to both, and a section with
// findings ends with a pause.
class Report {
 public:
  Report()
      : log_(log_path()),
        win_(WINOPEN(1, 0, MYMAXROW(), MYMAXCOL() - 1,
                     {.title = "CONTROLLO NUMERI PROGRESSIVI",
                      .frame_colour = "GR+/W,W/GR+",
                      .body_colour = "N/W,N/BG"})) {}
  ~Report() {
    write_log();
    WINCLOSE(win_);
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void heading() {
    for (const std::string& line :
         {std::string(), std::string("----------------"), "Data:" + date_text(Date::today()),
          std::string("----------------")})
      to_log(line);
  }
  void section(const std::string& title) {
    end_section();
    WINPUSH(win_, title);
    findings_ = 0;
  }
  // Every finding goes to the log; the window is drawn at most every
  // 100 ms, with the lines that would still show had each been pushed.
  void finding(const std::string& line) {
    to_log(line);
    ++findings_;
    unshown_.push_back(line);
    if (unshown_.size() > static_cast<std::size_t>(std::max(1, win_.bottom - win_.top)))
      unshown_.pop_front();
    if (platform::core::clock().ticks_ms() - drawn_ms_ >= 100) draw();
  }
  void end_section() {
    draw();
    write_log();
    if (findings_ > 0) WINPAUSA(win_);
    findings_ = 0;
  }
  // The last section pauses like the others, then one wait at the end.
  void finish() {
    end_section();
    WINPAUSA(win_);
  }

 private:
  static std::filesystem::path log_path() {
    return platform::os::resolve_path(std::filesystem::current_path() / kLog);
  }
  // Lines go to the log in batches (each write takes the file's lock): by
  // 64 KiB, and whole at every section's end, before its pause.
  void to_log(const std::string& line) {
    if (lines_ > 0) unwritten_ += "\r\n";
    unwritten_ += line;
    ++lines_;
    if (unwritten_.size() >= 64 * 1024) write_log();
  }
  void write_log() {
    if (lines_ == 0) return;
    log_.append(unwritten_);
    unwritten_.clear();
    lines_ = 0;
  }
  void draw() {
    for (const std::string& line : unshown_) WINPUSH(win_, line);
    unshown_.clear();
    drawn_ms_ = platform::core::clock().ticks_ms();
  }
  // One open log for the run: a folder with many faults has many lines.
  DosLog log_;
  WinRecord win_;
  int findings_ = 0;
  std::string unwritten_;
  int lines_ = 0;  // in unwritten_
  std::deque<std::string> unshown_;
  std::int64_t drawn_ms_ = INT64_MIN / 2;
};

// Records that are no records (a damaged deletion flag) in the tables the
// check walks: a walk stops at one, so each is named first.
void damaged_records(Report& r) {
  r.section("*** Controllo record danneggiati in CFAT, CCLI, CINT e CDAT ***");
  for (const char* alias : {"CFAT", "CCLI", "CINT", "CDAT"})
    find_damaged_records(alias, [&](const pd::Status& s) {
      r.finding(std::string(alias) + ".DBF: " + blank_controls(s.message()));
    });
}

// Invoices whose quote is missing, and operator codes: an empty one takes the
// quote's, a different one is reported.
void orphan_invoices(Report& r) {
  r.section("*** CFAT.DBF e CINT.DBF per rif orfani e cod_ope diversi ***");
  walk_table("CFAT", 2, [&](pd::WorkArea& a) {
    const long rif = field_number(a, "RIF");
    if (none(rif)) return true;
    pd::WorkArea* quote = record_of("CINT", 1, rif);
    if (quote == nullptr) {
      r.finding("CFAT.DBF: trovato cfat->rif:" + std::to_string(rif) +
                " che punta ad una cartella inesistente in CINT.DBF!");
      return true;
    }
    const std::string quote_ope = field_text(*quote, "COD_OPE");
    const std::string cod_ope = field_text(a, "COD_OPE");
    if (trim(cod_ope).empty()) {
      if (!EDITABLE()) return true;
      // Refused for a second: the code stays empty.
      TableScope cfat("CFAT");
      if (cfat.ok() && REC_LOCK(1)) {
        pd::Status s = a.put("COD_OPE", quote_ope);
        if (s.ok()) s = a.commit();
        if (!s.ok()) (void)db::report(s, errorhdl::Kind::kWrite, "REPLACE");
        (void)db::unlock_record(a, a.recno());
      }
    } else if (cod_ope != quote_ope) {
      r.finding("cfat->cod_ope Diverso cint->cod_ope in fattura:" +
                std::to_string(field_number(a, "NUMERO")) +
                " del:" + date_text(field_date(a, "DEMISS")));
    }
    return true;
  });
}

// Invoice numbers series by series in order 3 (series, date, number); the
// first invoice of each year and of each series is not compared.
void numbering(Report& r) {
  r.section("*** CFAT.DBF Controllo sequenza e buchi numerazione in archivio Fatture ***");
  std::optional<std::string> series;
  long prev_number = 0;
  Date prev_date;
  walk_table("CFAT", 3, [&](pd::WorkArea& a) {
    const std::string this_series = field_text(a, "VERSIONEPA").substr(0, 3);
    const long number = field_number(a, "NUMERO");
    const Date date = field_date(a, "DEMISS");
    if (series == this_series && date.year() == prev_date.year()) {
      const std::string values = date_text(prev_date) + padded(prev_number, 4) + " --> " +
                                 date_text(date) + padded(number, 4);
      if (number == prev_number) {
        r.finding("CFAT.DBF: Numero Duplicato:" + values);
      } else {
        if (number < prev_number || date < prev_date)
          r.finding("CFAT.DBF: Fuori Sequenza:" + values);
        if (number != prev_number + 1 && prev_number != 0 && !prev_date.empty())
          r.finding("CFAT.DBF: Buco Numerazione:" + values);
      }
    }
    series = this_series;
    prev_number = number;
    prev_date = date;
    return true;
  });
}

void duplicate_patients(Report& r) {
  r.section("*** CCLI.DBF Controllo eventuali crif duplicati nei pazienti ***");
  std::optional<long> prev;
  walk_table("CCLI", 3, [&](pd::WorkArea& a) {
    const long crif = field_number(a, "CRIF");
    if (none(crif)) return true;
    if (prev == crif) r.finding("CCLI.DBF: trovato duplicato di crif:" + padded(crif, 6));
    prev = crif;
    return true;
  });
}

// The chart items and invoices that carry a quote number.
void holders_of(Report& r, long rif) {
  walk_from("CDAT", 1, padded(rif, 6), [&](pd::WorkArea& c) {
    if (field_number(c, "RIF") != rif) return false;
    r.finding("  CDAT.DBF: ope:" + blank_controls(field_text(c, "COD_TAR")) + " del:" +
              date_text(field_date(c, "DESEGUITO")) + " recno():" + std::to_string(c.recno()));
    return true;
  });
  walk_from("CFAT", 2, platform::core::Value(static_cast<long long>(rif)), [&](pd::WorkArea& f) {
    if (field_number(f, "RIF") != rif) return false;
    r.finding("  CFAT.DBF: nr:" + std::to_string(field_number(f, "NUMERO")) + " del:" +
              date_text(field_date(f, "DEMISS")) + " recno():" + std::to_string(f.recno()));
    return true;
  });
}

void duplicate_quotes(Report& r) {
  r.section("*** CINT.DBF Controllo eventuali rif duplicati nelle cartelle ***");
  std::optional<long> prev;
  walk_table("CINT", 1, [&](pd::WorkArea& a) {
    const long rif = field_number(a, "RIF");
    if (none(rif)) return true;
    if (prev == rif) {
      r.finding("CINT.DBF: trovato duplicato di rif:" + std::to_string(rif) + " " +
                blank_controls(trim(field_text(a, "NOME"))) + " " +
                blank_controls(trim(field_text(a, "COGNOME"))) +
                "  cint->crif:" + std::to_string(field_number(a, "CRIF")));
      holders_of(r, rif);
    }
    prev = rif;
    return true;
  });
}

void addressees(Report& r) {
  r.section("*** CINT.DBF Controllo intesatazioni cartelle cliniche / fatture ***");
  walk_table("CINT", 1, [&](pd::WorkArea& a) {
    const long crif = field_number(a, "CRIF");
    if (none(crif)) return true;
    // A missing patient has empty names, which differ from the quote's.
    pd::WorkArea* patient = record_of("CCLI", 3, crif);
    const std::string p_nome = patient ? field_text(*patient, "NOME") : std::string();
    const std::string p_cognome = patient ? field_text(*patient, "COGNOME") : std::string();
    const std::string cognome = trim(field_text(a, "COGNOME"));
    const std::string nome = trim(field_text(a, "NOME"));
    if (upper(trim(p_nome)) != upper(nome) || upper(trim(p_cognome)) != upper(cognome))
      r.finding(blank_controls("CINT.DBF Chk cartelle:" + upper(trim(p_cognome)) + " " +
                               upper(trim(p_nome)) + " --> " + lower(cognome) + " " + lower(nome)));
    return true;
  });
}

}  // namespace

void CHK_FULL() {
  ROUTINE("CHK_FULL");
  SETUP(true, false);
  const KeptPlace kept_quotes("CINT");
  const KeptPlace kept_patients("CCLI");
  Report r;
  r.heading();
  damaged_records(r);
  orphan_invoices(r);
  numbering(r);
  duplicate_patients(r);
  duplicate_quotes(r);
  addressees(r);
  r.finish();
  ALERT("Errori registrati nel file:chk_full.log");
}
