/*
 * Runs the cash-book movements screen: a browse of the MOVI table under a panel that shows the
 * current movement's type, category and description. MOVI_TAB opens the window and builds the
 * columns and the key table. It then either filters the browse to one day or one category or shows
 * the whole table. When the browse ends it restores the area's order and, in filtered views, the
 * entry position. New movements and manual protocol assignment both take the next protocol number
 * through next_protocol while MOVI's semaphore is held. The date columns only warn:
 * payment_warnings and statement_warnings build alert texts and never reject a value. MOVI_F4 lets
 * the user pick one of six orders and soft-seeks a key built from the values typed, which are kept
 * for the next search.
 */
#include "cashbook/movi_tab.h"

#include <array>
#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/screens.h"
#include "cashbook/tab_cate.h"
#include "datamodel/lckdb.h"
#include "datamodel/primano.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "print/job.h"

using namespace cashbook;

namespace {

constexpr const char* kLabelColour = "GR+/W,W/GR+";
constexpr const char* kValueColour = "R/W,W/R";
constexpr const char* kTitle = "MOVIMENTI";

// A field of the current movement, whatever area is selected.
Value movi(const char* name) {
  // Looks MOVI up by name, so it reads the movement even while CATE or another area is selected.
  // It yields an empty Value when the area is absent, at end of file, or the field read fails.
  pd::WorkArea* a = db::workspace().find("MOVI");
  if (a == nullptr || a->eof()) return {};
  auto v = a->get(name);
  return v.ok() ? v.take() : Value();
}

// A movement counts as frozen once its statement date is filled. That state drives the cell
// colours, whether the open columns may be edited, and the refusal to delete.
bool frozen() {
  return !movi("DATA_EST").as_date().empty();
}

bool blank(const std::string& s) {
  // An empty string counts as blank too, since find_first_not_of then returns npos: both "" and "
  // " give true.
  return s.find_first_not_of(' ') == std::string::npos;
}

// Blue while the movement is open, black once frozen.
lib::tb::ColourPairs colour_a(const Value&) {
  return frozen() ? lib::tb::ColourPairs{1, 2} : lib::tb::ColourPairs{3, 4};
}

// Serves as the when-predicate of every open column, so those cells stop accepting edits once
// DATA_EST is set.
bool open_movement(const Value&) {
  return !frozen();
}

// A warning check only warns: the typed value always stays.
bool warn(const std::string& warnings) {
  if (!warnings.empty()) ALERT(warnings);
  return true;
}

// Every open column shares colour_a and open_movement, so its colour and its editability follow
// the frozen state together.
TbColumn open_column(std::string heading, std::string footing, std::string field) {
  return TbColumn{.heading = std::move(heading),
                  .footing = std::move(footing),
                  .field = std::move(field),
                  .editable = true,
                  .colour = colour_a,
                  .when = open_movement,
                  .confirm = false};
}

TbColumns columns() {
  TbColumns c;
  // The document date is built without a when-predicate, so it stays editable on frozen movements.
  // Its check tries to record the date in COSTI and only alerts when that fails, always accepting
  // the value.
  c.push_back(TbColumn{.heading = "DATA;DOCUMENTO",
                       .field = "DATA",
                       .editable = true,
                       .colour = colour_a,
                       .valid =
                           [](const Value& v) {
                             const Date d = v.as_date();
                             if (!d.empty() && !INSDATACOSTI(d))
                               ALERT("Impossibile aggiungere un record a COSTI.DBF");
                             return true;
                           },
                       .confirm = false});
  TbColumn pag = open_column("DATA;PAGAMENTO", "", "DATA_PAG");
  // The payment date is compared with the movement's DATA read through movi(), so the check holds
  // whichever area is selected while the get runs.
  pag.valid = [](const Value& v) {
    return warn(payment_warnings(movi("DATA").as_date(), v.as_date()));
  };
  c.push_back(pag);
  TbColumn desc = open_column("DESCRIZIONE", "", "DESCRIZION");
  // A movement without a category (CRIF 0) shows its description in pair 7/8 instead of the
  // frozen/open colours.
  desc.colour = [](const Value& v) {
    return movi("CRIF").as_double() == 0 ? lib::tb::ColourPairs{7, 8} : colour_a(v);
  };
  c.push_back(desc);
  c.push_back(open_column("IMPORTO;EURO", "Lordo", "IMPORTO"));
  c.push_back(open_column("QUOTA (%);NON;DETRAIB.:", "%", "PERC_NOND"));
  // The tax-column headings take their label from settings, and the removal below builds the same
  // heading string to find them, so both must stay in step.
  c.push_back(open_column("IMPORTO;" + setting("FLD_IVA").as_text(), "Euro", "IVA"));
  c.push_back(open_column("IMPORTO;" + setting("FLD_RA").as_text(), "Euro", "RA"));
  c.push_back(open_column("IMPORTO;" + setting("FLD_CNPAIA").as_text(), "Euro", "CNPAIA"));
  c.push_back(open_column("IMPORTO;" + setting("FLD_NONIVA").as_text(), "Euro", "NONIVA"));
  c.push_back(open_column("ESTREMI", "", "ESTREMI"));
  // The heading goes through the _cp literal from the cp437 header before being turned into a
  // string.
  TbColumn prot = open_column(("N°PROT."_cp).str(), "", "PROTOCOLLO");
  prot.picture = "9999/99";
  c.push_back(prot);
  c.push_back(open_column("DATA;SCADENZA", "", "DATA_SCA"));
  // The statement date has no when-predicate and no frozen colour, so it stays editable after
  // freezing; clearing it is what reopens a movement.
  c.push_back(TbColumn{.heading = "DATA;ESTRATTO;CONTO",
                       .field = "DATA_EST",
                       .editable = true,
                       .valid =
                           [](const Value& v) {
                             return warn(statement_warnings(
                                 movi("DATA").as_date(), movi("DATA_PAG").as_date(), v.as_date()));
                           },
                       .confirm = false});
  // The insertion date is shown only, never edited here; append_movement fills it with the day the
  // record is added.
  c.push_back(TbColumn{.heading = "DATA;INSERIMENTO",
                       .footing = "Auto",
                       .field = "DATA_INS",
                       .colour = week_colour});

  const std::string dispall = setting("DISPALL").as_text();
  // Unless DISPALL is "S" or "s", the four tax-amount columns are dropped.
  if (dispall != "S" && dispall != "s") {
    for (const char* name : {"FLD_IVA", "FLD_RA", "FLD_CNPAIA", "FLD_NONIVA"})
      c = TBDELFLD(c, "IMPORTO;" + setting(name).as_text());
  }
  // The protocol column moves to the place its setting names, past the last
  // to the end.
  const long place = static_cast<long>(setting("NRCOLPR").as_double());
  // Example: NRCOLPR 3 takes the protocol column out and reinserts it at index 2, making it the
  // third column among those left. NRCOLPR 99 with ten other columns clamps to index 10, the end.
  // Zero or a negative value leaves the column where it is.
  if (place > 0) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (c[i].field != "PROTOCOLLO") continue;
      TbColumn moved = c[i];
      c.erase(c.begin() + static_cast<long>(i));
      const std::size_t to = std::min(static_cast<std::size_t>(place - 1), c.size());
      c.insert(c.begin() + static_cast<long>(to), moved);
      break;
    }
  }
  return c;
}

// --- The panel.

void draw_labels(const WinRecord& w) {
  // Rows 1 to 5 hold the labels that draw_values fills; row 6 is filled across the window's width
  // with one repeated character, and the browse starts just below it.
  WINSAY(w, 1, 2, "TIPO:", kLabelColour);
  WINSAY(w, 1, 42, "FLGIMPO:", kLabelColour);
  WINSAY(w, 2, 2, "CATEGORIA:", kLabelColour);
  WINSAY(w, 3, 2, "DESCRIZIONE:", kLabelColour);
  WINSAY(w, 4, 2, "ESTREMI:", kLabelColour);
  WINSAY(w, 5, 2, "QUOTA NON DETRAIBILE (% solo per uscite!):", kLabelColour);
  WINSAY(w, 6, 1, std::string(static_cast<std::size_t>(WINWIDE(w)), '\xC4'), kLabelColour);
}

std::string str3(long n) {
  return Number{static_cast<double>(n), 3, 0}.str();
}

// Without a current record the panel shows category 0, blank texts and 0 percent. With one, the
// fields are read inside the browse's area scope.
void draw_values(const WinRecord& w, TBrowse& b) {
  long crif = 0;
  std::uint32_t recno = 0;
  std::string desc(40, ' '), estremi(40, ' ');
  double perc = 0;
  if (current_record(b)) {
    TbAreaScope scope(b);
    crif = number("CRIF");
    recno = db::area().recno();
    desc = text("DESCRIZION");
    estremi = text("ESTREMI");
    perc = field("PERC_NOND").as_double();
  }
  const CategoryRecord cat = DCATE(crif);
  const TypeRecord type = DTIPI(cat.trif);
  std::string operation = DOPERAZIONE(" ", " ");
  // The operation text needs the record number for DEFFLG_CB, so with no record it falls back to
  // DOPERAZIONE(" ", " ").
  if (recno != 0) {
    TbAreaScope scope(b);
    operation = DOPERAZIONE(DEFFLG_CB(recno), type.segno);
  }
  WINSAY(w, 1, 14, str3(cat.trif), kValueColour);
  WINSAY(w, 1, 18, print::printable(type.desc), kValueColour);
  WINSAY(w, 1, 50, print::printable(type.flgimpo), kValueColour);
  WINSAY(w, 1, 56, operation, kValueColour);
  WINSAY(w, 2, 14, str3(crif), kValueColour);
  WINSAY(w, 2, 18, print::printable(cat.desc), kValueColour);
  WINSAY(w, 3, 18, print::printable(desc), kValueColour);
  WINSAY(w, 4, 18, print::printable(estremi), kValueColour);
  // The non-deductible percentage is printed six wide with two decimals, in the label colour.
  WINSAY(w, 5, 65, Number{perc, 6, 2}.str(), kLabelColour);
}

// --- Keys.

// Appends a movement of the category with the next protocol (when given
// automatically), under MOVI's semaphore row so no two workstations take
// one number.
std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  // Returns false without acting when editing is not allowed; an interrupted category picker ends
  // with an alert instead.
  if (!may_edit(b)) return false;
  if (!TAB_CATE()) {
    ALERT("INTERRUZIONE");
    return true;
  }
  long crif = 0;
  double perc = 0;
  {
    // The new movement takes the category code and default non-deductible share from the CATE row
    // the picker left current.
    TableScope cate("CATE");
    crif = number("CRIF");
    perc = field("PERC_NOND").as_double();
  }
  TbAreaScope scope(b);
  // A returned record number of 0 means nothing was added; on success the cursor moves back to the
  // first column.
  if (append_movement(crif, perc) != 0) b.object().set_col_pos(1);
  return true;
}

std::optional<bool> MYCATEGORY(TBrowse& b) {
  ROUTINE("MYCATEGORY");
  if (!may_edit(b)) return false;
  return on_locked_row(b, "Impossibile aggiornare la categoria", [&] {
    pd::WorkArea& a = db::area();
    // The reference to the browse's area is taken before the pickers run, because they select
    // CATE.
    const long crif = number("CRIF");
    {
      // The picker opens on the movement's category.
      TableScope cate("CATE");
      // Order 1 is set only for this seek, and CATE's previous order is put back before the picker
      // opens.
      const std::string order = SETORDER(1);
      (void)SEEKIN(Value(Number{static_cast<double>(crif), 6, 0}), 1);
      SETORDER(order);
    }
    if (!TAB_CATE()) {
      ALERT("INTERRUZIONE");
      return;
    }
    long chosen = 0;
    {
      TableScope cate("CATE");
      chosen = number("CRIF");
    }
    // The browse's area is reselected before storing, since the CATE scope and the picker leave
    // another area selected.
    db::workspace().select(b.area_number());
    store(a, "CRIF", Number{static_cast<double>(chosen), 6, 0});
    commit(a);
  });
}

std::optional<bool> MYPROTOCOL(TBrowse& b) {
  ROUTINE("MYPROTOCOL");
  if (!may_edit(b)) return false;
  (void)on_locked_row(b, "Impossibile aggiornare il protocollo", [&b] {
    pd::WorkArea& a = db::area();
    // A protocol that is already set is never overwritten; only blank ones are assigned.
    if (!blank(text("PROTOCOLLO"))) {
      ALERT(("Protocollo già assegnato"_cp).str());
      return;
    }
    // The MOVI semaphore is held from reading the highest protocol until the new one is committed.
    // It is released on both the success and the overflow branch.
    if (!LCKDB("MOVI")) {
      ALERT(kSemaphoreBusy);
      return;
    }
    db::workspace().select(b.area_number());
    if (auto next = next_protocol()) {
      db::workspace().select(b.area_number());
      store(a, "PROTOCOLLO", *next);
      commit(a);
    } else {
      ALERT("Numero di protocollo oltre 9999;Inserirlo a mano");
    }
    LCKFREE();
  });
  // Always returns false, whether or not a number was assigned.
  return false;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  // Deleting waits until the browse object is stable.
  if (!b.object().stable()) return false;
  if (!may_edit(b)) return false;
  return on_locked_row(b, "In uso da altro utente;Impossibile cancellare il record", [] {
    if (frozen()) {
      ALERT(
          "Impossibile cancellare movimento con DATA ESTRATTO CONTO;Prima cancellare "
          "data_estratto_conto!");
      return;
    }
    // Only the second option, "Si", goes on to the deletion.
    if (ALERT("Confermi Cancellazione", {"No", "Si"}) != 2) return;
    refuse();
    BLKREC(1, 1);
  });
}

// The window of the other data, on the movement the rule read; edited
// only under its lock.
void other_data(TBrowse& b) {
  pd::WorkArea& a = db::area();
  // The record number is read before other areas may be selected, so the lock check below tests
  // the same movement.
  const std::uint32_t recno = a.recno();
  WinRecord w =
      WINOPEN(3, 5, 10, 71,
              {.title = "ALTRI DATI", .frame_colour = "GR+/W,W/GR+", .body_colour = kBodyColour});
  WINSAY(w, 1, 2, "DESCRIZIONE:      " + std::string(40, '\xB0'));
  const char* names[] = {"FLD_IVA", "FLD_RA", "FLD_CNPAIA", "FLD_NONIVA"};
  for (int i = 0; i < 4; ++i) WINSAY(w, 3 + i, 2, print::printable(setting(names[i]).as_text()));
  db::workspace().select(b.area_number());
  // Fields are edited only when the browse allows editing and this session holds the record lock;
  // otherwise they are only shown.
  const bool editing = TBEDITABLE(b) && a.is_locked(recno);
  lib::get::GetList list;
  const std::pair<int, const char*> fields[] = {
      {1, "DESCRIZION"}, {3, "IVA"}, {4, "RA"}, {5, "CNPAIA"}, {6, "NONIVA"}};
  for (const auto& [row, name] : fields) {
    const std::string f = name;
    // Each get reads and writes the area directly through accessors that capture the field name by
    // value, so every closure keeps its own name after the loop moves on.
    lib::get::Access access{[&a, f] {
                              auto v = a.get(f);
                              return v.ok() ? v.take() : Value();
                            },
                            [&a, f](const Value& v) { store(a, f.c_str(), v); }};
    WINGET(w, row, 20, list, access, f);
  }
  auto& console = con::console();
  // After an edit the changes are committed and the window waits for a key. Otherwise read_key is
  // called with 3.
  if (editing) {
    WINREAD(list);
    commit(a);
    WINTIT(w, 1, "Premi un tasto");
    console.read_key();
  } else {
    console.read_key(3);
  }
  WINCLOSE(w);
}

// The other data: edited under the movement's lock, else shown.
std::optional<bool> MYOTHER(TBrowse& b) {
  ROUTINE("MYOTHER");
  (void)act_on_row(b, RowHold::kIfFree, [&b] { other_data(b); });
  return true;
}

TbKeyMethods key_methods(bool all) {
  TbKeyMethods m;
  // Filtered day or category views get no F2 insert; every other key is always present.
  if (all) m.push_back({key::F2, MYAPPEND, "F2=Ins"});
  m.push_back({key::AltF2, MYCATEGORY, "AF2=Categoria"});
  m.push_back({key::CtrlF2, MYPROTOCOL, "CF2=Protocollo"});
  m.push_back({key::F3, MYDELETE, "F3=Can"});
  m.push_back({key::F4,
               [](TBrowse& b) -> std::optional<bool> {
                 (void)MOVI_F4(b);
                 return true;
               },
               "F4=Ricerca"});
  m.push_back({key::F5, MYOTHER, "F5=?"});
  const MovementScreens& s = movement_screens();
  // The summary and yearly keys appear only when their screen hook in movement_screens is set.
  if (s.balances)
    m.push_back({key::AltF6,
                 [](TBrowse&) -> std::optional<bool> {
                   movement_screens().balances();
                   return true;
                 },
                 "AltF6=Saldi"});
  if (s.control) m.push_back(year_key(key::F6, s.control, "F6=Controllo"));
  if (s.irpef) m.push_back(year_key(key::F8, s.irpef, "F8=Irpef"));
  if (s.percent) m.push_back(year_key(key::F9, s.percent, "F9=%"));
  if (s.subpercent) m.push_back(year_key(key::AltF9, s.subpercent, "AF9=s%"));
  return m;
}

// --- The search.

struct SearchField {
  const char* label;
  // Orders 1 and 2 share the date and category slots in swapped sequence, so a value typed under
  // one order is offered again under the other.
  int value;  // index into the values kept for the run
};

const std::vector<std::vector<SearchField>>& search_fields() {
  static const std::vector<std::vector<SearchField>> fields = {{{"DATA", 0}, {"COD.CATEGORIA", 1}},
                                                               {{"COD.CATEGORIA", 1}, {"DATA", 0}},
                                                               {{"PROTOCOLLO", 2}},
                                                               {{"DESCRIZIONE", 3}},
                                                               {{"DATA PAGAMENTO", 4}},
                                                               {{"DATA ESTRATTO CONTO", 5}}};
  return fields;
}

// Static, so the values typed in one search remain as defaults for the next search in the same
// run.
std::array<Value, 6>& search_values() {
  static std::array<Value, 6> values = {Value(Date()),
                                        Value(Number{0, 6, 0}),
                                        Value(std::string(7, ' ')),
                                        Value(std::string(40, ' ')),
                                        Value(Date()),
                                        Value(Date())};
  return values;
}

bool empty_value(const Value& v) {
  if (v.is_date()) return v.as_date().empty();
  if (v.is_number()) return v.as_double() == 0;
  return blank(v.as_text());
}

// Turns one search value into its part of the seek key. Dates use their key form, categories are
// six wide, and descriptions are upper-cased for ASCII letters only. A protocol is padded to 7 and
// moved into the last two characters followed by the first four: "0012 24" becomes "240012".
std::string key_part(int index, const Value& v) {
  switch (index) {
    case 0:
    case 4:
    case 5:
      return v.as_date().key();
    case 1:
      return Number{v.as_double(), 6, 0}.str();
    case 2: {
      const std::string p = (v.as_text() + std::string(7, ' ')).substr(0, 7);
      return p.substr(5, 2) + p.substr(0, 4);
    }
    default: {
      std::string s = v.as_text();
      for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      return s;
    }
  }
}

}  // namespace

// A single shared instance; hooks left unset make key_methods leave their keys out.
MovementScreens& movement_screens() {
  static MovementScreens screens;
  return screens;
}

namespace cashbook {

std::optional<std::string> protocol_after(const std::string& highest) {
  // Padding to 7 keeps substr valid for short or empty input, and a blank protocol starts the
  // count at "0001   ".
  const std::string p = (highest + std::string(7, ' ')).substr(0, 7);
  if (blank(p)) return "0001   ";
  long n = 0;
  // The number comes from the first four characters, skipping spaces and stopping at the first
  // non-digit. "0041/24" gives 41, and the result is "0042/24" with the tail kept.
  for (char c : p.substr(0, 4)) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  // Past 9999 there is no number; callers then ask for manual entry.
  if (n + 1 > 9999) return std::nullopt;
  const std::string digits = std::to_string(n + 1);
  return std::string(4 - digits.size(), '0') + digits + p.substr(4);
}

std::uint32_t append_movement(long crif, double perc_nond) {
  const bool automatic = setting("AUTOPROT").as_bool();
  TableScope scope("MOVI");
  if (!scope.ok()) return 0;
  pd::WorkArea& a = db::area();
  // With automatic protocols the semaphore is held across reading the highest number and adding
  // the record, so two workstations cannot take the same number.
  if (automatic && !LCKDB("MOVI")) {
    ALERT(kSemaphoreBusy);
    return 0;
  }
  std::string protocol(7, ' ');
  if (automatic) {
    // If the numbers run out the movement is still added, with a blank protocol, after the alert.
    if (auto next = next_protocol())
      protocol = *next;
    else
      ALERT("Numero di protocollo oltre 9999;Inserirlo a mano");
  }
  const Date today = Date::today();
  std::uint32_t added = 0;
  if (!ADD_REC(1)) {
    ALERT(kCannotAdd);
  } else {
    store(a, "DATA", today);
    store(a, "PROTOCOLLO", protocol);
    store(a, "CRIF", Number{static_cast<double>(crif), 6, 0});
    store(a, "PERC_NOND", Number{perc_nond, 6, 2});
    store(a, "DATA_INS", today);
    commit(a);
    // The new record's lock is released once its fields are committed; its number is returned, or
    // 0 if the add failed.
    added = a.recno();
    (void)db::unlock_record(a, added);
  }
  if (automatic) LCKFREE();
  // COSTI is updated after the semaphore is freed, and only when a record was actually added.
  if (added != 0 && !INSDATACOSTI(today)) ALERT("Impossibile aggiungere un record a COSTI.DBF");
  return added;
}

std::optional<std::string> next_protocol() {
  TableScope scope("MOVI");
  if (!scope.ok()) return std::nullopt;
  pd::WorkArea& a = db::area();
  // The caller's position is saved because moving to the last record in order 3 would otherwise
  // move the user's cursor.
  const Position was = position(a);
  GOBOTTOM(3);
  // An empty table gives an empty highest value, which protocol_after turns into the first number.
  const std::string highest = a.eof() ? std::string() : text("PROTOCOLLO");
  restore(a, was);
  return protocol_after(highest);
}

std::string payment_warnings(const Date& data, const Date& pag) {
  if (pag.empty()) return {};
  // Dates subtract to a day count. A payment 121 days after the document date warns, 120 does not,
  // and any earlier payment date warns too.
  const int d = pag - data;
  if (d > 120) return "DATA di pagamento superiore a 120 gg dalla DATA DOC;";
  if (d < 0) return "DATA di pagamento inferiore alla DATA documento;";
  return {};
}

std::string statement_warnings(const Date& data, const Date& pag, const Date& est) {
  if (est.empty()) return {};
  std::string out;
  // Both the document-date and payment-date checks can fire, so their texts are joined, each
  // ending in ';'.
  const int d1 = est - data;
  if (d1 > 120) out += "DATA di estratto conto superiore a 120 gg dalla DATA DOC;";
  if (d1 < 0) out += "DATA di estratto conto inferiore alla DATA documento;";
  // An empty payment date counts as day zero.
  const int d2 = est - pag;
  if (d2 > 60) out += "DATA di estratto conto superiore a 60 gg dalla DATA pagamento;";
  if (d2 < 0) out += "DATA di estratto conto inferiore alla DATA pagamento;";
  return out;
}

}  // namespace cashbook

std::vector<Value> MOVI_F4(TBrowse& b) {
  ROUTINE("MOVI_F4");
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const Position was = position(a);
  // The filter flag and order are read first so a filtered browse can return to its own order
  // after the search.
  const bool limited = TBFILTRO(b);
  const int kept_order = TBORDER(b);
  std::vector<Value> used;
  static const std::vector<std::string> kEntries = {
      "DATA, CODICE CATEGORIA", "CODICE CATEGORIA, DATA", "PROTOCOLLO", "DESCRIZIONE",
      "DATA PAGAMENTO",         "DATA ESTRATTO CONTO"};
  // The menu starts on the browse's current order. A result outside 1 to 6 skips the search but
  // still reapplies the order below.
  const int order = AUTOMENU(TBORDER(b), kEntries, 4, 4,
                             {.title = "ORDINE",
                              .frame_colour = kFrameColour,
                              .body_colour = kBodyColour,
                              .shadow = true});
  if (order >= 1 && order <= 6) {
    TBORDER(b, order);
    const auto& fields = search_fields()[static_cast<std::size_t>(order - 1)];
    const int n = static_cast<int>(fields.size());
    WinRecord w = WINOPEN(2, 2, 5 + n, 69,
                          {.title = kEntries[static_cast<std::size_t>(order - 1)],
                           .footer = "F10=Exit Esc=Interrompe",
                           .frame_colour = "W/GR+,GR+/W,,,B/W",
                           .body_colour = kBodyColour,
                           .shadow = true});
    lib::get::GetList list;
    auto& values = search_values();
    for (int i = 0; i < n; ++i) {
      const SearchField& f = fields[static_cast<std::size_t>(i)];
      WINSAY(w, 1 + i, 3, f.label, kBodyColour);
      WINGET(w, 1 + i, 20, list, lib::get::var_access(values[static_cast<std::size_t>(f.value)]),
             f.label, "", {}, {}, kBodyColour);
    }
    (void)WINREAD(list);
    WINCLOSE(w);
    std::string key;
    // The key is built from the leading non-empty fields only. Under order 1, a date with category
    // 0 seeks by date alone, while an empty date stops before the category.
    for (const SearchField& f : fields) {
      const Value& v = values[static_cast<std::size_t>(f.value)];
      if (empty_value(v)) break;
      used.push_back(v);
      key += key_part(f.value, v);
    }
    if (!used.empty()) {
      db::workspace().select(b.area_number());
      (void)SEEKIN(Value(key), order, true);
      if (a.eof()) restore(a, was);
      con::console().tone(1800, 1);
    }
  }
  // A filtered browse drops the search order, and if the cursor left the filter's range it goes
  // back to the top. An unfiltered browse keeps the chosen order in the area as well.
  if (limited) {
    TBORDER(b, kept_order);
    db::workspace().select(b.area_number());
    SETORDER(kept_order);
    if (!a.eof() && !b.in_scope()) TBTOP(b);
  } else {
    db::workspace().select(b.area_number());
    SETORDER(TBORDER(b));
  }
  return used;
}

bool MOVI_TAB(const Value& xkey, int ope) {
  ROUTINE("MOVI_TAB");
  if (!cash_book_active()) return false;
  // ope 1 filters to the date in xkey, ope 2 to the category code in xkey, and any other value
  // shows every movement.
  const bool day = ope == 1;
  const bool category = ope == 2;
  std::string title = kTitle;
  if (day) title += " IN DATA " + xkey.as_date().format("dd-mm-yyyy");
  if (category)
    title +=
        " DELLA CATEGORIA:" + print::printable(DCATE(static_cast<long>(xkey.as_double())).desc);
  TableScope scope("MOVI");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const Position entry = position(a);
  // Day views use order 1, category views order 2, and the full view uses ORDMOVI when it lies
  // between 1 and 6, else 1.
  int order = day ? 1 : category ? 2 : 1;
  if (!day && !category) {
    const int wanted = static_cast<int>(setting("ORDMOVI").as_double());
    if (wanted >= 1 && wanted <= 6) order = wanted;
  }
  // The area's previous order is kept and set back after the browse closes.
  const std::string previous_order = SETORDER(order);
  const TbColumns fld = columns();
  const TbKeyMethods methods = key_methods(!day && !category);

  WinRecord w = WINOPEN(2, 0, MYMAXROW() - 2, MYMAXCOL() - 1,
                        {.title = title,
                         .frame_colour = kFrameColour,
                         .body_colour = kBodyColour,
                         .shadow = true,
                         .two_line_footer = footer_needs_two_lines(methods, 0, MYMAXCOL() - 1)});
  draw_labels(w);
  // The browse starts seven rows below the window top, under the panel drawn by draw_labels.
  auto b = TBMAKE(fld, w, w.top + 7, std::nullopt, WINFBOTTOM(w), std::nullopt, kTbColours);
  TBORDER(*b, order);
  TBEDITABLE(*b, EDITABLE());
  if (day || category) {
    ALERT("VISUALIZZO " + title);
    TBFILTRO(*b, true);
    if (day) {
      // The filter key matches the index's form: the date in its dtos form, or the category as a
      // six-wide number.
      TBBKEY(*b, KeyAction::dtos("DATA"));
      TBKEYVALUE(*b, Value(xkey.as_date()));
    } else {
      TBBKEY(*b, KeyAction::str("CRIF", 6));
      TBKEYVALUE(*b, Value(Number{xkey.as_double(), 6, 0}));
    }
    TBBSEEK(*b, [](const Value& k, int o, bool soft) { return SEEKIN(k, o, soft); });
    TBTOP(*b);
  } else {
    // The full view opens on its last record.
    TBBOTTOM(*b);
  }
  b->object().set_row_pos(10);
  // The panel is redrawn through this hook as the browse moves, so it always shows the current
  // movement.
  TBUDF(*b, [&w](TBrowse& browse) { draw_values(w, browse); });
  TBACTIVATE(*b, methods);
  // The result is true unless the browse was left with Esc.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);
  db::workspace().select(b->area_number());
  SETORDER(previous_order);
  // Only filtered views put MOVI back at the record it was on when the screen opened.
  if (day || category) restore(a, entry);
  return kept;
}
