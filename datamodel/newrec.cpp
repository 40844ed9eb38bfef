#include "datamodel/newrec.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/lckdb.h"
#include "datamodel/lockrec.h"
#include "datamodel/tablescope.h"
#include "lib/db/records.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/errorhdl/handler.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"

namespace {

constexpr double kAppendWait = 1;
constexpr double kRecordWait = 1;

// Releases the semaphore row however the routine ends.
struct SemaphoreHold {
  ~SemaphoreHold() { LCKFREE(); }
};

double number_of(pd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  return v.ok() ? v.value().as_double() : 0;
}

// Whether a whole number fits the field's width.
bool fits(pd::WorkArea& a, const char* field, long value) {
  const int i = a.field_index(field);
  if (i < 0) return false;
  const pd::FieldDef& f = a.structure()[static_cast<std::size_t>(i)];
  return Number{static_cast<double>(value), f.length, f.decimals}.str().find('*') ==
         std::string::npos;
}

void put(pd::WorkArea& a, const char* field, const Value& v) {
  for (;;) {
    pd::Status s = a.put(field, v);
    if (s.ok() ||
        db::report(s, errorhdl::Kind::kWrite, "REPLACE").answer != errorhdl::Answer::kRetry)
      return;
  }
}

bool commit(pd::WorkArea& a) {
  for (;;) {
    pd::Status s = a.commit();
    if (s.ok()) return true;
    if (db::report(s, errorhdl::Kind::kCommit, "COMMIT").answer != errorhdl::Answer::kRetry)
      return false;
  }
}

// The highest key of the order, read from its last record (the pointer
// stays there; the order is the caller's again).
long highest_key(pd::WorkArea& a, const char* field, int order) {
  GOBOTTOM(order);
  return static_cast<long>(number_of(a, field));
}

void log_error(const std::string& text) {
  const auto& env = errorhdl::program_env();
  const std::filesystem::path folder =
      env.log_folder.empty() ? std::filesystem::current_path() : env.log_folder;
  DOSAPPE(errorhdl::error_log_path(folder), text);
}

// Old invoices without FRIF: each visible record takes its record number.
void renumber_invoices(pd::WorkArea& a) {
  ALERT("ATTENZIONE: devo aggiornare l'archivio fatture....attendere");
  auto count = a.reccount();
  const std::uint32_t last = count.ok() ? count.value() : 0;
  for (std::uint32_t r = 1; r <= last; ++r) {
    if (!a.go_to(r).ok() || a.eof() || a.deleted()) continue;
    if (!REC_LOCK(kRecordWait)) {
      log_error("CFAT record " + std::to_string(r) + " in uso: FRIF non aggiornato");
      continue;
    }
    put(a, "FRIF", Number{static_cast<double>(r), 6, 0});
    (void)commit(a);
    (void)a.unlock_record(r);
  }
  ALERT("Archivio fatture aggiornato correttamente!");
}

// The row of LCK that keeps, for one series, the lowest number given up by
// an invoice dropped before it was kept ("CFAT/" and the series' first three
// characters: no table's semaphore).
std::string given_up_row(const std::string& series) {
  return "CFAT/" + (series + "   ").substr(0, 3);
}

constexpr double kGivenUpWait = 10;  // an Esc waits out a numbering elsewhere

// Notes `numero`, given up in `series`, for the next new invoice of the
// series; a lower number already noted covers it. False when the note could
// not be kept.
bool note_given_up(const std::string& series, long numero) {
  if (numero <= 0) return true;
  const std::string row = given_up_row(series);
  (void)LckNumber::make(row);
  LckNumber given_up(row, kGivenUpWait);
  if (!given_up.held()) return false;
  const long lowest = given_up.value();
  return (lowest != 0 && lowest <= numero) || given_up.store(numero);
}

std::string text_of(pd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  return v.ok() ? v.value().as_text() : std::string();
}

// New invoices whose form is open are marked in rows of LCK of their own,
// "CFAT+001", "CFAT+002" ...: N is the FRIF of the invoice being made, 0 for
// a row free for the next one. No stored invoice can carry such a mark, and
// a row is held locked only for a moment (while NEWCFAT claims it, while a
// mark is cleared or looked at), so the file lock of LCK that making a row
// needs is never kept waiting. The form's own lock on its invoice is what
// tells that it still lives.
constexpr const char* kMarkPrefix = "CFAT+";
constexpr std::size_t kMarkRowsMost = 999;

bool lck_open() {
  pd::WorkArea* lck = db::workspace().find("LCK");
  return lck != nullptr && lck->is_open();
}

// The record numbers of the mark rows, in name order.
std::vector<std::uint32_t> mark_rows() {
  std::vector<std::uint32_t> rows;
  if (!lck_open()) return rows;
  TableScope scope("LCK");
  if (!scope.ok()) return rows;
  pd::WorkArea& a = db::area();
  (void)SEEKIN(Value(std::string(kMarkPrefix)), 1, true);
  for (; !a.eof() && text_of(a, "DBF").starts_with(kMarkPrefix); SKIPIN(1, 1))
    rows.push_back(a.recno());
  return rows;
}

// The FRIF a mark row names; 0 when free or unreadable.
long marked(std::uint32_t row) {
  TableScope scope("LCK");
  if (!scope.ok() || !db::area().go_to(row).ok()) return 0;
  return static_cast<long>(number_of(db::area(), "N"));
}

// Writes the FRIF of mark row `row`, whose lock is held, and commits it.
bool set_mark(std::uint32_t row, long frif) {
  TableScope scope("LCK");
  pd::WorkArea& a = db::area();
  return scope.ok() && a.go_to(row).ok() &&
         a.put("N", Number{static_cast<double>(frif), 6, 0}).ok() && commit(a);
}

// Locks a mark row not held by this workstation.
bool lock_mark(std::uint32_t row) {
  TableScope scope("LCK");
  return scope.ok() && !db::area().is_locked(row) && db::area().lock_record(row).ok();
}

void unlock_mark(std::uint32_t row) {
  TableScope scope("LCK");
  if (scope.ok()) (void)db::area().unlock_record(row);
}

// A free mark row, locked by this workstation; a new row is made when none
// is free. 0 when none could be had. Only while no row of LCK is held:
// making a row lets go of the rows held.
std::uint32_t claim_mark() {
  for (int tries = 0; tries < 10; ++tries) {
    const std::vector<std::uint32_t> rows = mark_rows();
    for (std::uint32_t row : rows) {
      if (!lock_mark(row)) continue;  // being claimed or looked at elsewhere
      if (marked(row) == 0) return row;
      unlock_mark(row);
    }
    if (rows.size() >= kMarkRowsMost) return 0;
    // Two workstations may make the same name at once: only one row is made,
    // and the one that does not get it looks again.
    std::string name = std::to_string(rows.size() + 1);
    name.insert(0, 3 - name.size(), '0');
    if (!LckNumber::make(kMarkPrefix + name)) return 0;
  }
  return 0;
}

// Clears the mark that names `frif`, waiting for its row as for a given-up
// number. True when no mark names it any longer.
bool clear_mark(long frif) {
  if (frif <= 0) return true;
  for (std::uint32_t row : mark_rows()) {
    if (marked(row) != frif) continue;
    TableScope scope("LCK");
    if (!scope.ok()) return false;
    pd::WorkArea& a = db::area();
    const bool held = a.is_locked(row);
    if (!a.go_to(row).ok() || (!held && !REC_LOCK(kGivenUpWait))) return false;
    // Read again under the lock: a dead form's clean-up may have cleared it.
    const bool cleared = marked(row) != frif || set_mark(row, 0);
    if (!held) (void)a.unlock_record(row);
    return cleared;
  }
  return true;
}

// Whether the send register has a row for the invoice; true when it cannot
// be told.
bool sent(long frif) {
  pd::WorkArea* pa = db::workspace().find("PA");
  if (pa == nullptr || !pa->is_open()) return true;
  TableScope scope("PA");
  if (!scope.ok()) return true;
  const datamodel::Position back = datamodel::position(*pa);
  std::string key = std::to_string(frif);
  if (key.size() < 6) key.insert(0, 6 - key.size(), ' ');
  const bool found = SEEKIN(Value(key), 1);
  datamodel::restore(*pa, back);
  return found;
}

// Whether the current invoice holds what only a kept invoice has: an
// amount, a printing date, a send-register row or an XML file name. Such a
// row is never removed by the clean-up, whatever marks it.
bool holds_a_kept_invoice(pd::WorkArea& a) {
  auto printed = a.get("DATASTAMPA");
  return number_of(a, "IMPORTO") != 0 || (printed.ok() && !printed.value().as_date().empty()) ||
         !platform::core::trim(text_of(a, "FILE_PA")).empty() ||
         sent(static_cast<long>(number_of(a, "FRIF")));
}

// Blanks and deletes the current record, which this workstation holds
// locked; false when it could not be deleted.
bool drop_current(pd::WorkArea& a) {
  (void)BLKREC(0);
  return a.deleted() || a.eof();
}

// The number and date a new invoice of the series gets, and what stays to
// be given again after it.
struct Proposal {
  Date date;
  long number = 1;
  long given_up = 0;  // the lowest number still free below the last one
};

// The series' last invoice (order 3: latest date, then highest number) gives
// its date and its number + 1. A number given up at or above `given_up` and
// below that is given first, dated within its neighbours (today when they
// allow it), so the series stays without gaps and its dates ascending.
Proposal propose(pd::WorkArea& a, const std::string& series, long given_up) {
  const std::string prefix = series.substr(0, 3);
  // The first key past the series: its third character counted up by one.
  std::string next = prefix;
  next[2] = static_cast<char>(static_cast<unsigned char>(next[2]) + 1);
  if (static_cast<unsigned char>(series[2]) == 0xFF) next = prefix + "\xFF";
  if (SEEKIN(next, 3, true) || !a.eof()) {
    SKIPIN(-1, 3);
  } else {
    GOBOTTOM(3);
  }
  const auto in_series = [&] {
    if (a.eof() || a.bof()) return false;
    auto v = a.get("VERSIONEPA");
    return v.ok() && v.value().as_text().substr(0, 3) == prefix;
  };
  const auto date_here = [&] {
    auto d = a.get("DEMISS");
    return d.ok() ? d.value().as_date() : Date{};
  };
  if (!in_series()) return {Date::today(), 1, 0};
  const long last = static_cast<long>(number_of(a, "NUMERO"));
  Proposal p{date_here(), last + 1, 0};
  if (given_up <= 0 || given_up > last) return p;

  // The series from its end back to the first number below the one given
  // up: the numbers present there, with their dates.
  std::map<long, Date> present;
  for (; in_series(); SKIPIN(-1, 3)) {
    const long n = static_cast<long>(number_of(a, "NUMERO"));
    present.emplace(n, date_here());
    if (n < given_up) break;
  }
  long free = given_up;
  while (free <= last && present.contains(free)) ++free;
  if (free > last) return p;
  long after = free + 1;
  while (after <= last && present.contains(after)) ++after;
  p.number = free;
  p.given_up = after <= last ? after : 0;
  p.date = Date::today();
  const auto later = present.upper_bound(free);
  if (later != present.end() && !later->second.empty() && p.date > later->second)
    p.date = later->second;
  if (later != present.begin()) {
    const Date& before = std::prev(later)->second;
    if (!before.empty() && p.date < before) p.date = before;
  }
  return p;
}

struct Allocation {
  const char* alias;
  const char* key_field = nullptr;  // null: the table has no allocated key
  int key_order = 0;
  bool keep_lock = false;
  std::string series{};    // invoices only
  std::uint32_t mark = 0;  // the mark row held for a new invoice whose form opens
};

bool add_record(const Allocation& rule, const std::function<void(pd::WorkArea&, long key)>& initial,
                const NewRecordAction& action) {
  TableScope scope(rule.alias);
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const datamodel::Position back = datamodel::position(a);
  auto go_back = [&] { datamodel::restore(a, back); };
  const std::string cannot_add =
      std::string("Impossibile aggiungere un movimento a ") + rule.alias + ".DBF";

  // Made before the semaphore is held: making a row of LCK lets go of it.
  if (!rule.series.empty()) (void)LckNumber::make(given_up_row(rule.series));
  if (!LCKDB(rule.alias)) {
    ALERT(kSemaphoreBusy);
    return false;
  }
  SemaphoreHold hold;

  long key = 0;
  if (rule.key_field != nullptr) {
    long highest = highest_key(a, rule.key_field, rule.key_order);
    if (!rule.series.empty() && highest == 0) {
      renumber_invoices(a);
      highest = highest_key(a, rule.key_field, rule.key_order);
    }
    key = std::max(highest, LCKHIGH()) + 1;
    if (!fits(a, rule.key_field, key)) {
      go_back();
      ALERT(cannot_add);
      return false;
    }
  }
  Proposal proposal;
  std::optional<LckNumber> given_up;
  if (!rule.series.empty()) {
    given_up.emplace(given_up_row(rule.series), kRecordWait);
    proposal = propose(a, rule.series, given_up->value());
    if (!fits(a, "NUMERO", proposal.number)) {
      go_back();
      ALERT("Numerazione esaurita per la serie \"" + rule.series.substr(0, 3) +
            "\": il numero fattura supera 9999");
      return false;
    }
  }

  if (!ADD_REC(kAppendWait)) {
    go_back();
    ALERT(cannot_add);
    return false;
  }
  const std::uint32_t added = a.recno();
  if (rule.key_field != nullptr) {
    put(a, rule.key_field, Number{static_cast<double>(key), 6, 0});
    // Given from now on, whatever the action or a later deletion does.
    (void)LCKRAISE(key);
  }
  // Being made until KEEPCFAT: should this workstation die meanwhile, its
  // lock on the invoice goes and the mark tells the clean-up to give it
  // back. An invoice that could not be marked is not made.
  if (rule.mark != 0 && !set_mark(rule.mark, key)) {
    (void)BLKREC(0);
    (void)a.unlock_all();
    go_back();
    ALERT(cannot_add);
    return false;
  }
  if (!rule.series.empty()) {
    put(a, "DEMISS", proposal.date);
    put(a, "NUMERO", Number{static_cast<double>(proposal.number), 4, 0});
    put(a, "VERSIONEPA", rule.series);
    if (given_up->held() && given_up->value() != proposal.given_up)
      (void)given_up->store(proposal.given_up);
  }
  if (initial) initial(a, key);
  if (action) action();
  // The action may have moved the pointer; the new record is what we keep.
  db::workspace().select(a.number());
  (void)commit(a);
  if (a.recno() != added) (void)a.go_to(added);
  if (!rule.keep_lock) (void)a.unlock_all();
  return true;
}

auto today_in(const char* field) {
  return [field](pd::WorkArea& a, long) { put(a, field, Date::today()); };
}

}  // namespace

bool NEWCCLI(const NewRecordAction& action) {
  ROUTINE("NEWCCLI");
  return add_record({.alias = "CCLI", .key_field = "CRIF", .key_order = 3}, today_in("DATA"),
                    action);
}

bool NEWCINT(const NewRecordAction& action) {
  ROUTINE("NEWCINT");
  return add_record({.alias = "CINT", .key_field = "RIF", .key_order = 1}, {}, action);
}

bool NEWCONV(const NewRecordAction& action) {
  ROUTINE("NEWCONV");
  return add_record({.alias = "CONV", .key_field = "ARIF", .key_order = 1}, {}, action);
}

bool NEWCOPE(const NewRecordAction& action) {
  ROUTINE("NEWCOPE");
  return add_record(
      {.alias = "COPE"}, [](pd::WorkArea& a, long) { put(a, "COD", std::string()); }, action);
}

bool NEWCTAR(const NewRecordAction& action) {
  ROUTINE("NEWCTAR");
  return add_record(
      {.alias = "CTAR"},
      [](pd::WorkArea& a, long) {
        put(a, "COD", std::string());
        put(a, "DATA", Date::today());
      },
      action);
}

bool NEWCDAT(const NewRecordAction& action, bool keep_lock) {
  ROUTINE("NEWCDAT");
  return add_record({.alias = "CDAT", .keep_lock = keep_lock}, {}, action);
}

bool NEWLETT(const NewRecordAction& action) {
  ROUTINE("NEWLETT");
  return add_record({.alias = "LETT"}, today_in("DATA"), action);
}

bool NEWSCAD(const NewRecordAction& action) {
  ROUTINE("NEWSCAD");
  return add_record({.alias = "SCAD"}, today_in("DATA_INS"), action);
}

bool NEWTEXT(const NewRecordAction& action) {
  ROUTINE("NEWTEXT");
  return add_record({.alias = "TEXT"}, today_in("DATA_INS"), action);
}

bool NEWCFAT(std::string_view series, const NewRecordAction& action, bool keep_lock) {
  ROUTINE("NEWCFAT");
  std::string s(series.substr(0, std::min<std::size_t>(series.size(), 5)));
  s.resize(5, ' ');
  DROPDEADCFAT();
  const Allocation rule{
      .alias = "CFAT", .key_field = "FRIF", .key_order = 1, .keep_lock = keep_lock, .series = s};
  if (!keep_lock) return add_record(rule, {}, action);
  // The rows this numbering uses are made while no row of LCK is held:
  // making one lets go of the rows held, the mark row among them.
  (void)LckNumber::make(given_up_row(s));
  (void)LckNumber::make("CFAT");
  Allocation marked_rule = rule;
  marked_rule.mark = claim_mark();
  if (marked_rule.mark == 0) {
    ALERT("Impossibile aggiungere un movimento a CFAT.DBF");
    return false;
  }
  const bool added = add_record(marked_rule, {}, action);
  unlock_mark(marked_rule.mark);
  return added;
}

bool DROPCFAT(long numero) {
  ROUTINE("DROPCFAT");
  TableScope scope("CFAT");
  if (!scope.ok() || db::area().eof()) return false;
  const std::string series = text_of(db::area(), "VERSIONEPA");
  const long frif = static_cast<long>(number_of(db::area(), "FRIF"));
  // Deleted first, noted after: noted first, a numbering in between would
  // still find the number present and let the note go.
  if (!LOCKBLKREC(1)) return false;
  const bool noted = note_given_up(series, numero);
  // A mark left behind names no invoice: the next clean-up frees its row.
  (void)clear_mark(frif);
  return noted;
}

bool KEEPCFAT(long given) {
  ROUTINE("KEEPCFAT");
  TableScope scope("CFAT");
  if (!scope.ok() || db::area().eof()) return false;
  pd::WorkArea& a = db::area();
  const std::string series = text_of(a, "VERSIONEPA");
  const long numero = static_cast<long>(number_of(a, "NUMERO"));
  if (!commit(a) || !clear_mark(static_cast<long>(number_of(a, "FRIF")))) return false;
  // A number typed over the proposal leaves the proposal free.
  return numero == given || note_given_up(series, given);
}

namespace {

// What the clean-up found of a marked invoice.
enum class Marked { kFormOpen, kDone };

// The invoice `frif`, marked as being made: left alone while a workstation
// holds it (its form is open); dropped as DROPCFAT does, its number noted,
// when its workstation is gone and it holds nothing a kept invoice has;
// kept otherwise. CFAT is selected.
Marked look_at_marked(pd::WorkArea& a, long frif) {
  if (!SEEKIN(Value(Number{static_cast<double>(frif), 6, 0}), 1)) return Marked::kDone;
  const std::uint32_t r = a.recno();
  // Its form holds it locked while it lives: a lock had at once means the
  // workstation that opened it is gone.
  if (a.is_locked(r) || !a.lock_record(r).ok()) return Marked::kFormOpen;
  // Read again under the lock.
  if (a.go_to(r).ok() && !a.eof() && !a.deleted() &&
      static_cast<long>(number_of(a, "FRIF")) == frif) {
    const std::string series = text_of(a, "VERSIONEPA");
    const long numero = static_cast<long>(number_of(a, "NUMERO"));
    if (holds_a_kept_invoice(a)) {
      log_error("CFAT: fattura numero " + std::to_string(numero) + " serie \"" +
                series.substr(0, 3) + "\" lasciata aperta da una postazione: conservata");
    } else if (drop_current(a)) {
      (void)a.unlock_record(r);
      if (!note_given_up(series, numero))
        log_error("CFAT: numero " + std::to_string(numero) + " serie \"" + series.substr(0, 3) +
                  "\" non registrato come libero");
      return Marked::kDone;
    }
  }
  (void)a.unlock_record(r);
  return Marked::kDone;
}

}  // namespace

void DROPDEADCFAT() {
  ROUTINE("DROPDEADCFAT");
  if (!lck_open()) return;
  TableScope scope("CFAT");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const datamodel::Position back = datamodel::position(a);
  for (std::uint32_t row : mark_rows()) {
    // A row held elsewhere is being claimed or cleared: left for next time.
    if (!lock_mark(row)) continue;
    const long frif = marked(row);
    if (frif != 0 && look_at_marked(a, frif) == Marked::kDone) (void)set_mark(row, 0);
    unlock_mark(row);
  }
  datamodel::restore(a, back);
}
