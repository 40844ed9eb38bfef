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
#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/fields.h"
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
  bool all_written = true;
  for (std::uint32_t r = 1; r <= last; ++r) {
    if (!a.go_to(r).ok() || a.eof() || a.deleted()) continue;
    if (!REC_LOCK(kRecordWait)) {
      log_error("CFAT record " + std::to_string(r) + " in uso: FRIF non aggiornato");
      continue;
    }
    put(a, "FRIF", Number{static_cast<double>(r), 6, 0});
    // A record whose write failed (the error box said why) is told in the
    // log; its change goes with its lock.
    if (!db::commit(a)) {
      log_error("CFAT record " + std::to_string(r) + " non scritto: FRIF non aggiornato");
      all_written = false;
    }
    (void)db::unlock_record(a, r);
  }
  if (all_written) ALERT("Archivio fatture aggiornato correttamente!");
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

// New invoices whose form is open are marked (LckMark "CFAT"): its key is
// the FRIF of the invoice being made, its number the number NEWCFAT gave
// the invoice, made negative once the form's save has begun. No stored
// invoice can carry such a mark, and a mark is held locked only for a
// moment (while NEWCFAT claims it, while the save marks or clears it, while
// the clean-up looks at it), so the file lock of LCK that making a row needs
// is never kept waiting. The form's own lock on its invoice is what tells
// that it still lives.
constexpr const char* kMarks = "CFAT";

bool lck_open() {
  pd::WorkArea* lck = db::workspace().find("LCK");
  return lck != nullptr && lck->is_open();
}

// The mark naming `frif`, held (waiting as for a given-up number); nothing
// when no mark names it or its rows stayed held elsewhere.
std::optional<LckMark> held_mark(long frif, bool* busy = nullptr) {
  if (frif <= 0 || !lck_open()) return std::nullopt;
  for (LckMark& mark : LckMark::all(kMarks)) {
    if (mark.key() != frif) continue;
    if (!mark.lock(kGivenUpWait)) {
      if (busy != nullptr) *busy = true;
      return std::nullopt;
    }
    // Read again under the lock: a dead form's clean-up may have cleared it.
    if (mark.key() == frif) return mark;
    mark.unlock();
    return std::nullopt;
  }
  return std::nullopt;
}

// Clears the mark that names `frif`. True when no mark names it any longer.
bool clear_mark(long frif) {
  bool busy = false;
  std::optional<LckMark> mark = held_mark(frif, &busy);
  if (!mark) return !busy;
  const bool cleared = mark->store(0, 0);
  mark->unlock();
  return cleared;
}

// Whether the current invoice holds what only a stored invoice has: a
// printing date, a send-register row or an XML file name (true when the
// register cannot be read). Such a row is never removed by the clean-up,
// whatever marks it.
bool holds_a_kept_invoice(pd::WorkArea& a) {
  auto printed = a.get("DATASTAMPA");
  return (printed.ok() && !printed.value().as_date().empty()) ||
         !platform::core::trim(text_of(a, "FILE_PA")).empty() ||
         in_send_register(static_cast<long>(number_of(a, "FRIF"))).value_or(true);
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
  std::string series{};     // invoices only
  LckMark* mark = nullptr;  // held for a new invoice whose form opens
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
    const long high = LCKHIGH();
    key = std::max(highest, high) + 1;
    if (high < 0 || !fits(a, rule.key_field, key)) {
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
  const auto refuse_added = [&] {
    (void)BLKREC(0);
    (void)db::unlock_all(a);
    go_back();
    ALERT(cannot_add);
    return false;
  };
  if (rule.key_field != nullptr) {
    put(a, rule.key_field, Number{static_cast<double>(key), 6, 0});
    // Given from now on, whatever the action or a later deletion does. A
    // mark that cannot be raised would let the key be given again.
    if (!LCKRAISE(key)) return refuse_added();
  }
  // Being made until KEEPCFAT: should this workstation die meanwhile, its
  // lock on the invoice goes and the mark tells the clean-up to give it
  // back with the number it was given. An invoice that could not be marked
  // is not made.
  if (rule.mark != nullptr && !rule.mark->store(key, proposal.number)) return refuse_added();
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
  const bool written = db::commit(a);
  if (a.recno() != added) (void)a.go_to(added);
  // A new record that could not be written is not made (the error box said
  // why).
  if (!written) return refuse_added();
  if (!rule.keep_lock) (void)db::unlock_all(a);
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
  // making one lets go of the rows held, the mark among them.
  (void)LckNumber::make(given_up_row(s));
  (void)LckNumber::make("CFAT");
  std::optional<LckMark> mark = LckMark::claim(kMarks);
  if (!mark) {
    // No free mark, and none can be made while another workstation adding
    // an invoice holds rows of LCK: it is busy, as its semaphore would be.
    ALERT(kSemaphoreBusy);
    return false;
  }
  Allocation marked_rule = rule;
  marked_rule.mark = &*mark;
  const bool added = add_record(marked_rule, {}, action);
  mark->unlock();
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

KeepOutcome KEEPCFAT(long given) {
  ROUTINE("KEEPCFAT");
  TableScope scope("CFAT");
  if (!scope.ok() || db::area().eof()) return KeepOutcome::kNotSaved;
  pd::WorkArea& a = db::area();
  const std::string series = text_of(a, "VERSIONEPA");
  const long numero = static_cast<long>(number_of(a, "NUMERO"));
  const long frif = static_cast<long>(number_of(a, "FRIF"));
  bool busy = false;
  std::optional<LckMark> mark = held_mark(frif, &busy);
  // Numbers are given out under the semaphore: no other workstation saves
  // or numbers an invoice between the look and the commit.
  if (busy || !LCKDB("CFAT")) {
    if (mark) mark->unlock();
    ALERT(kSemaphoreBusy);
    return KeepOutcome::kNotSaved;
  }
  std::optional<NumberedInvoice> holder;
  const auto save = [&] {
    SemaphoreHold hold;
    holder = number_holder();
    if (holder) return false;
    // The save begins: from here on the invoice is kept, should this
    // workstation die before it ends.
    if (mark && !mark->store(frif, -given)) return false;
    if (!db::commit(a)) {
      // Not saved: the form stays open, and still gives its invoice back if
      // this workstation dies.
      if (mark) (void)mark->store(frif, given);
      return false;
    }
    // Stored: a mark left is the clean-up's, which keeps a saved invoice.
    if (mark && !mark->store(0, 0))
      log_error("CFAT: fattura numero " + std::to_string(numero) + " serie \"" +
                series.substr(0, 3) + "\" registrata; il segno di fattura in corso resta");
    return true;
  };
  const bool saved = save();
  if (mark) mark->unlock();
  // Told once every lock is let go: the alert waits for the user.
  if (holder) number_taken_alert(*holder);
  if (!saved) return KeepOutcome::kNotSaved;
  // A number typed over the proposal leaves the proposal free.
  return numero == given || note_given_up(series, given) ? KeepOutcome::kSaved
                                                         : KeepOutcome::kGivenNotNoted;
}

namespace {

// The FRIFs of the new invoices whose form is open, read once: a mark whose
// save has begun names an invoice that is kept, so it is not among them.
std::vector<long> marked_as_made() {
  std::vector<long> made;
  if (lck_open())
    for (const LckMark& mark : LckMark::all(kMarks))
      if (mark.key() != 0 && mark.number() >= 0) made.push_back(mark.key());
  return made;
}

// CFAT opened a second time, in an area of its own with one of its orders
// (by series, date and number, or by series, year and number): a look-up
// there never moves the form's area, so never writes the change the form
// holds there. The workspace keeps that area between questions.
class OwnCfat {
 public:
  explicit OwnCfat(const char* order) {
    pd::WorkArea* cfat = db::workspace().find("CFAT");
    if (cfat == nullptr || !cfat->is_open() || cfat->table() == nullptr) return;
    const int n = cfat->order_number(order);
    if (n != 0) area_ = db::workspace().lookup_area(*cfat, n);
  }
  bool ok() const { return area_ != nullptr; }
  pd::WorkArea& area() { return *area_; }

 private:
  pd::WorkArea* area_ = nullptr;
};

}  // namespace

bool in_own_cfat_area(const char* order, const std::function<void(pd::WorkArea&)>& work) {
  OwnCfat own(order);
  if (!own.ok()) return false;
  work(own.area());
  return true;
}

std::vector<NumberedInvoice> year_invoices(std::string_view prefix, int year) {
  std::vector<NumberedInvoice> out;
  OwnCfat own("CFAT3");
  if (!own.ok() || year <= 0) return out;
  pd::WorkArea& a = own.area();
  const std::vector<long> made = marked_as_made();
  const std::string p = (std::string(prefix) + "   ").substr(0, 3);
  const std::string from = p + std::to_string(year);
  for (pd::Status s = a.seek(Value(from), true); s.ok() && !a.eof(); s = a.skip(1)) {
    auto d = a.get("DEMISS");
    const Date demiss = d.ok() ? d.value().as_date() : Date{};
    if (text_of(a, "VERSIONEPA").substr(0, 3) != p || demiss.empty() || demiss.year() != year)
      break;
    if (a.deleted()) continue;
    const long frif = static_cast<long>(number_of(a, "FRIF"));
    if (std::find(made.begin(), made.end(), frif) != made.end()) continue;
    out.push_back({a.recno(), frif, text_of(a, "VERSIONEPA"),
                   static_cast<long>(number_of(a, "NUMERO")), demiss});
  }
  return out;
}

std::optional<NumberedInvoice> number_holder(std::string_view series, long numero,
                                             const Date& demiss, std::uint32_t self) {
  if (numero == 0 || demiss.empty()) return std::nullopt;
  const std::string p = (std::string(series.substr(0, 3)) + "   ").substr(0, 3);
  OwnCfat own("CFAT4");
  if (!own.ok()) {
    // A table opened without the order: the year's invoices, one by one.
    for (const NumberedInvoice& n : year_invoices(p, demiss.year()))
      if (n.recno != self && n.numero == numero) return n;
    return std::nullopt;
  }
  pd::WorkArea& a = own.area();
  const std::string key = p + demiss.key().substr(0, 4) +
                          Number{static_cast<double>(numero), 4, 0}.str();
  std::vector<long> made;
  bool marks_read = false;
  pd::Status s = a.seek(Value(key));
  if (!s.ok() || !a.found()) return std::nullopt;
  for (; s.ok() && !a.eof(); s = a.skip(1)) {
    auto d = a.get("DEMISS");
    const Date there = d.ok() ? d.value().as_date() : Date{};
    if (text_of(a, "VERSIONEPA").substr(0, 3) != p || there.empty() ||
        there.year() != demiss.year() || static_cast<long>(number_of(a, "NUMERO")) != numero)
      break;
    if (a.recno() == self || a.deleted()) continue;
    const long frif = static_cast<long>(number_of(a, "FRIF"));
    // Read only when a number is met: most questions meet none.
    if (!marks_read) {
      made = marked_as_made();
      marks_read = true;
    }
    if (being_made(frif, made)) continue;
    return NumberedInvoice{a.recno(), frif, text_of(a, "VERSIONEPA"), numero, there};
  }
  return std::nullopt;
}

std::optional<NumberedInvoice> number_holder() {
  TableScope scope("CFAT");
  if (!scope.ok() || db::area().eof()) return std::nullopt;
  pd::WorkArea& a = db::area();
  auto d = a.get("DEMISS");
  return number_holder(text_of(a, "VERSIONEPA"), static_cast<long>(number_of(a, "NUMERO")),
                       d.ok() ? d.value().as_date() : Date{}, a.recno());
}

std::vector<long> invoices_being_made() {
  return marked_as_made();
}

bool being_made(long frif, const std::vector<long>& made) {
  return std::find(made.begin(), made.end(), frif) != made.end();
}

std::string invoice_in_words(const NumberedInvoice& n) {
  const std::string series = platform::core::trim(n.series).substr(0, 3);
  return std::to_string(n.numero) + (series.empty() ? "" : "/" + series) + "/" +
         std::to_string(n.demiss.year()) + " del " + n.demiss.text();
}

void number_taken_alert(const NumberedInvoice& holder) {
  ALERT("ERRORE: numero fattura gia' usato;dalla fattura " + invoice_in_words(holder) +
        ";Cambiare il numero o la data della fattura");
}

namespace {

// What the clean-up found of a marked invoice.
enum class Marked { kFormOpen, kDone };

// The invoice `frif`, marked as being made with the number `given` (negative
// once its save began): left alone while a workstation holds it (its form
// is open); dropped as DROPCFAT does, the number it was given noted, when
// its workstation is gone before the save began and it holds nothing a
// stored invoice has; kept otherwise. CFAT is selected.
Marked look_at_marked(pd::WorkArea& a, long frif, long given) {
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
    const std::string which =
        "fattura numero " + std::to_string(numero) + " serie \"" + series.substr(0, 3) + "\"";
    if (given < 0) {
      log_error("CFAT: " + which + " salvata da una postazione interrotta: conservata");
    } else if (holds_a_kept_invoice(a)) {
      log_error("CFAT: " + which + " lasciata aperta da una postazione: conservata");
    } else if (drop_current(a)) {
      (void)db::unlock_record(a, r);
      // The number the form was given, whatever was typed over it; a mark
      // older than its number row names none, and gives back its own.
      const long back = given > 0 ? given : numero;
      if (!note_given_up(series, back))
        log_error("CFAT: numero " + std::to_string(back) + " serie \"" + series.substr(0, 3) +
                  "\" non registrato come libero");
      return Marked::kDone;
    }
  }
  (void)db::unlock_record(a, r);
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
  for (LckMark& mark : LckMark::all(kMarks)) {
    // A mark held elsewhere is being claimed, saved or cleared: left for
    // next time.
    if (!mark.lock(0)) continue;
    const long frif = mark.key();
    if (frif != 0 && look_at_marked(a, frif, mark.number()) == Marked::kDone)
      (void)mark.store(0, 0);
    mark.unlock();
  }
  datamodel::restore(a, back);
}
