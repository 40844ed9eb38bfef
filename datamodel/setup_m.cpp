/*
 * Edits the single record of the CSETUP table. SETUP_M selects CSETUP, adds a record filled with
 * defaults when the table is empty, locks it, then loops over a lettered menu. Each choice leads
 * to a form page, a memo editor or a yes/no question, all writing into that record through
 * record_field. When EDITABLE() is false nothing is added or locked, and pages only show. On
 * leaving, the changes are committed before the lock goes, and the work area selected before the
 * call is selected again. report_settings reads the print line count and heading for other code.
 */
#include "datamodel/setup_m.h"

#include <string>
#include <vector>

#include "datamodel/pwdlevel.h"
#include "datamodel/setup.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/get/winget.h"
#include "lib/me/editmemo.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"

namespace {

// kFrame colours window frames and highlighted labels, kBody window bodies, kWarning the warning
// lines of the service page.
constexpr char kFrame[] = "GR+/W,W/GR+";
constexpr char kBody[] = "N/W,N/BG";
constexpr char kWarning[] = "R/W,W/R";
// Shown when the settings record cannot be locked.
constexpr char kRefused[] = "Record in uso da altro utente!";

// Static text at a row and column inside the page window.
struct Label {
  int row, col;
  std::string text;
  std::string colour{};  // empty: the body colour
};

// An editable field: the record field name at a window position; the name is also passed to WINGET
// as the get's name.
struct Entry {
  int row, col;
  const char* field;
};

// A window given by its four corners, with the labels and fields drawn inside it.
struct FormPage {
  const char* title;
  int top, left, bottom, right;
  std::vector<Label> labels;
  std::vector<Entry> entries;
};

// A labelled field of the usual kind: label at column 2, field on its row.
struct Line {
  int row;
  std::string label;
  const char* field;
  // Column of the field, set per line so that the field sits after its label.
  int col;
};

// Builds a page from Lines. A Line with an empty label adds only its field, so the caller can
// place that label itself. Extra labels are added after the line labels, in the given order.
FormPage form(const char* title, int top, int left, int bottom, int right,
              const std::vector<Line>& lines, std::vector<Label> extra = {},
              const std::string& label_colour = "") {
  FormPage p{title, top, left, bottom, right, {}, {}};
  for (const Line& l : lines) {
    // Line labels take label_colour; the default empty string means the body colour.
    if (!l.label.empty()) p.labels.push_back({l.row, 2, l.label, label_colour});
    p.entries.push_back({l.row, l.col, l.field});
  }
  for (Label& x : extra) p.labels.push_back(std::move(x));
  return p;
}

FormPage dati_studio() {
  FormPage p = form("DATI STUDIO", 4, 1, 23, 79,
                    {{2, "Dott.", "M1", 12},
                     {3, "Spec.", "M2", 12},
                     {4, "Ind/tel", "M3", 12},
                     {5, "Ind/tel", "M4", 12},
                     {6, "P.I.", "M5", 12},
                     {7, "C.F.", "M6", 12},
                     {8, "Dom.Fisc", "M7", 12},
                     {9, "Citta", "D1", 12},
                     {11, "Lettera num.fatture (###/A)", "L1", 27},
                     {13, "Prefisso File Backup", "PREFBKUP", 27},
                     {15, "Banca", "IBAN", 12},
                     {17, "Domanda comunicazione 730 t/f", "FLG_730", 32}},
                    {}, kFrame);
  // An extra label on the city row at column 42, in the frame colour.
  p.labels.push_back({9, 42, "░░-░░-░░"_cp, kFrame});
  return p;
}

FormPage stampe_documenti() {
  FormPage p = form("PARAMETRI STAMPE", 8, 2, 21, 63,
                    {{2, "COPIE FATTURE:    1-9", "NCF", 30},
                     {3, "COPIE LETTERE:    1-9", "NCL", 30},
                     {4, "COPIE SOLLECITI:  1-9", "NCS", 30},
                     {5, "COPIE RICHIAMI:   1-9", "NCR", 30},
                     {6, "LINEE MODULI:    50-80", "MAXLINE", 30},
                     {8, "INTESTAZIONE:", "HDRSTP", 20},
                     {10, "LABORATORIO Ind1:", "ADR1_LABOR", 20},
                     {11, "", "ADR2_LABOR", 20}});
  // Label for ADR2_LABOR, whose Line has an empty label.
  p.labels.push_back({11, 14, "Ind2:"});
  return p;
}

FormPage bollo() {
  return form("IMPORTO BOLLO", 8, 2, 12, 25, {{2, "BOLLO:", "BOLLO", 10}});
}

// Built by hand instead of through form. The labels draw a grid, and the eight fields CC1 to CC8
// take rows 3 to 10 at column 2, the same cells where each grid row's label starts.
FormPage codici_cartella() {
  FormPage p{"CODICI CARTELLA", 4, 2, 19, 25, {}, {}};
  p.labels.push_back({2, 2, "    ┌───┬───┬"_cp});
  for (int row = 3; row <= 10; ++row) p.labels.push_back({row, 2, "░░░ │...│...│"_cp});
  p.labels.push_back({11, 2, "    ├───┼───┼"_cp});
  p.labels.push_back({12, 2, "    │ 8 │ 7 │"_cp});
  p.labels.push_back({13, 2, "    ├───┼───┼"_cp});
  static const char* kCodes[] = {"CC1", "CC2", "CC3", "CC4", "CC5", "CC6", "CC7", "CC8"};
  for (int i = 0; i < 8; ++i) p.entries.push_back({3 + i, 2, kCodes[i]});
  return p;
}

// Service page, reached only after reserved_page_open agrees; the three labels below are warnings
// in kWarning.
FormPage trasferimento() {
  return form("TRASFERIMENTO IN PRIMANOTA", 8, 1, 24, 78,
              {{2, "dbf_path:", "MOVI_DBF", 16},
               {3, "movi->crif:", "MOVI_CRIF", 16},
               {4, "movi->flg_cb", "MOVI_FLGCB", 16},
               {5, "flg monitor (1)", "MONITOR", 28}},
              {{9, 2, "ATTENZIONE: opzioni riservate all'assistenza", kWarning},
               {10, 2, "            non cambiare assolutamente. Grazie", kWarning},
               {11, 2, "(1) =T attiva visualizzazione  maggiorazione%, =F disattiva", kWarning}});
}

FormPage stampe_primanota() {
  return form("PARAMETRI STAMPE", 8, 2, 15, 63,
              {{2, "LINEE MODULI:    50-80", "MAXLINE", 30}, {4, "INTESTAZIONE:", "HDRSTP", 20}});
}

FormPage altri_parametri() {
  return form("ALTRI PARAMETRI", 6, 2, 23, 63,
              {{2, "(iva)", "FLD_IVA", 30},
               {4, "(ra)", "FLD_RA", 30},
               {6, "(cnpaia)", "FLD_CNPAIA", 30},
               {8, "(esente iva)", "FLD_NONIVA", 30},
               {10, "VISUALIZZA TUTTI N/s", "DISPALL", 30},
               {12, "POSIZIONE COLONNA PROTOCOLLO (1-12)", "NRCOLPR", 40},
               {14, "ORDINE MOVIMENTI (1-6) (*)", "ORDMOVI", 40}},
              {{15, 2, "(*) 1=DATA_DOC 2=CATE 3=PROTOC 4=DESC 5=DATA_PAG 6=DATA_EST"}});
}

FormPage costi_orari() {
  return form("PARAMETRI CALCOLO COSTI ORARI", 8, 2, 16, 63,
              {{2, "(c.ora lav)", "FLD_COSTO1", 30},
               {4, "(c.ora st.ap.)", "FLD_COSTO2", 30},
               {6, "VISUALIZZA COSTI N/s", "DISPCOSTI", 30}});
}

// A field of the locked settings record; a refused write goes to the error
// handler.
lib::get::Access record_field(pd::WorkArea& a, const char* name) {
  // Both lambdas hold the area by reference, so the Access must not outlive a. A failed read gives
  // an empty Value instead of an error.
  return {[&a, name] {
            auto v = a.get(name);
            return v.ok() ? v.value() : Value();
          },
          [&a, name](const Value& v) {
            pd::Status s = a.put(name, v);
            if (!s.ok()) (void)db::report(s, errorhdl::Kind::kWrite, "REPLACE");
          }};
}

// Without the edit right the page is only shown until a key.
void run_form(const FormPage& p, pd::WorkArea& a) {
  WinRecord w = WINOPEN(p.top, p.left, p.bottom, p.right,
                        {.title = p.title, .frame_colour = kFrame, .body_colour = kBody});
  for (const Label& l : p.labels) WINSAY(w, l.row, l.col, l.text, l.colour);
  lib::get::GetList list;
  for (const Entry& e : p.entries) WINGET(w, e.row, e.col, list, record_field(a, e.field), e.field);
  // With the edit right, WINREAD runs the gets. Otherwise the fields stay on screen until a key is
  // pressed.
  if (EDITABLE())
    WINREAD(list);
  else
    platform::console::console().read_key();
  // The window closes on both paths.
  WINCLOSE(w);
}

// A memo field edited in its own window with the given corners and title.
struct MemoPage {
  const char* field;
  int top, left, bottom, right;
  const char* title;
};

void run_memo(const MemoPage& m) {
  // EDITMEMO gets the field by name, not the area, with the same frame and body colours as the
  // forms.
  EDITMEMO(m.top, m.left, m.bottom, m.right, m.title, std::string(m.field), std::nullopt,
           MemoOptions{.frame_colour = kFrame, .body_colour = kBody});
}

// A yes/no question on a logical field; Esc leaves the field as it is.
void ask_flag(pd::WorkArea& a, const char* field, const std::string& question,
              const std::vector<std::string>& buttons) {
  // Without the edit right no question is asked and the field is left as it is.
  if (!EDITABLE()) return;
  const int answer = ALERT(question, buttons);
  // 1 is the first button and stores true; any other nonzero answer stores false. For example,
  // with {"Si", "No"}, Si gives true and No gives false.
  if (answer == 0) return;
  record_field(a, field).set(answer == 1);
}

// Fills a newly added settings record: the fixed defaults first, then every logical field set to
// false, then a commit.
void fill_defaults(pd::WorkArea& a) {
  // The stamp duty is in euros.
  const std::vector<std::pair<const char*, Value>> defaults = {
      {"BOLLO", Number{2.0, 7, 2}},
      {"NCF", 1},
      {"NCL", 1},
      {"NCS", 1},
      {"NCR", 1},
      {"MAXLINE", ReportSettings{}.maxline},
      {"HDRSTP", ReportSettings{}.heading},
      {"TXTESTRATT", "Da una verifica della Vostra situazione risulta un nostro credito di L.#."},
  };
  for (const auto& [field, value] : defaults) record_field(a, field).set(value);
  // Written out, so that every reader sees false rather than a blank.
  for (const pd::FieldDef& f : a.structure())
    if (f.type == 'L') record_field(a, f.name.c_str()).set(false);
  // A failed commit is reported, not returned; SETUP_M goes on to unlock.
  pd::Status s = a.commit();
  if (!s.ok()) (void)db::report(s, errorhdl::Kind::kCommit, "COMMIT");
}

// True when the statement text holds the '#' placeholder. A field that cannot be read counts as
// having no '#'.
bool contains_hash(pd::WorkArea& a) {
  auto v = a.get("TXTESTRATT");
  return v.ok() && v.value().as_text().find('#') != std::string::npos;
}

// A missing or unreadable field reads as false.
bool logical(pd::WorkArea& a, const char* field) {
  auto v = a.get(field);
  return v.ok() && v.value().as_bool();
}

// Values run from 1 in menu order, so each page number equals its menu position, and kEsc, 20, is
// the last entry.
enum Page {
  kDatiStudio = 1,
  kPsLettere,
  kPsFatture,
  kPsSolleciti,
  kPsPreventivi,
  kStampe,
  kBollo,
  kSollecito,
  kOggettoFattura,
  kOggettoLettera,
  kOggettoRichiamo,
  kEstrattoConto,
  kCodiciCartella,
  kTrasferimento,
  kPassword,
  kStampePrimanota,
  kAltriParametri,
  kCostiOrari,
  kProtocollo,
  kEsc,
};

std::vector<MenuChoice> menu() {
  static const char* kTexts[] = {" DATI STUDIO",
                                 " POST SCRIPTUM LETTERE",
                                 " POST SCRIPTUM FATTURE",
                                 " POST SCRIPTUM SOLLECITI",
                                 " POST SCRIPTUM PREVENTIVI",
                                 " PARAMETRI STAMPE CARTELLE",
                                 " IMPORTO BOLLO",
                                 " TESTO LETTERA SOLLECITO",
                                 " TESTO OGGETTO FATTURA",
                                 " TESTO OGGETTO LETTERA",
                                 " TESTO OGGETTO RICHIAMO",
                                 " TESTO ESTRATTO CONTO",
                                 " CODICI CARTELLA",
                                 " TRASF.PRIMANOTA, FLG MAGGIORAZIONE",
                                 " RICHIESTA PASSWORD",
                                 " PARAMETRI STAMPE PRIMANOTA",
                                 " ALTRI PARAMETRI PRIMANOTA",
                                 " COSTI ORARI PRIMANOTA",
                                 " PROTOCOLLO PRIMANOTA",
                                 " Esc"};
  // One hotkey per entry in Page order; the 20th, for Esc, is E.
  static const char kLetters[] = "ABCDEFGHILMNOPQ1234E";
  std::vector<MenuChoice> choices;
  // i runs from 0 to 19, and each choice carries i + 1, its Page value. For example, index 13
  // gives "P", a separator character, the transfer text and value 14, kTrasferimento.
  for (int i = 0; i < kEsc; ++i)
    choices.push_back({std::string(1, kLetters[i]) + '\x10' + kTexts[i], i + 1});
  return choices;
}

// The login switch and the service options: with the login on, only for
// level 9.
bool reserved_page_open(bool login_on) {
  // With the login off anyone passes. With it on, levels below 9 get the alert and the page stays
  // closed.
  if (!login_on || PWDLEVEL() >= 9) return true;
  ALERT("Funzione non abilitata con questo codice di accesso");
  return false;
}

// Runs the page for a menu value; any value outside Page does nothing.
void run_page(int page, pd::WorkArea& a, bool login_on) {
  switch (page) {
    case kDatiStudio:
      return run_form(dati_studio(), a);
    case kPsLettere:
      return run_memo({"PSLETT", 16, 10, 22, 57, "POST SCRIPTUM LETTERE"});
    case kPsFatture:
      return run_memo({"PSFATT", 16, 1, 22, 78, "POST SCRIPTUM FATTURE"});
    case kPsSolleciti:
      return run_memo({"PSSOLL", 16, 10, 22, 57, "POST SCRIPTUM SOLLECITI"});
    case kPsPreventivi:
      return run_memo({"PSPREV", 16, 1, 22, 78, "POST SCRIPTUM PREVENTIVI"});
    case kStampe:
      return run_form(stampe_documenti(), a);
    case kBollo:
      return run_form(bollo(), a);
    case kSollecito:
      return run_memo({"TXTSOLLECI", 8, 10, 22, 57, "TESTO LETTERA SOLLECITO"});
    case kOggettoFattura:
      return run_memo({"TXTOGGETTO", 10, 10, 18, 57, "TESTO OGGETTO FATTURE"});
    case kOggettoLettera:
      return run_memo({"TXTLETTERA", 10, 10, 18, 57, "TESTO OGGETTO LETTERE"});
    case kOggettoRichiamo:
      return run_memo({"TXTRICHIAM", 10, 10, 18, 57, "TESTO OGGETTO LETTERA RICHIAMO"});
    case kEstrattoConto:
      run_memo({"TXTESTRATT", 10, 10, 18, 57, "TESTO ESTRATTO CONTO"});
      // Checked after the editor closes, so the user is warned only on leaving. The text itself is
      // not changed.
      if (EDITABLE() && !contains_hash(a))
        ALERT("Inserire il carattere;#;che verrà sostituito con l'importo in fase di stampa"_cp);
      return;
    case kCodiciCartella:
      return run_form(codici_cartella(), a);
    case kTrasferimento:
      if (!reserved_page_open(login_on)) return;
      run_form(trasferimento(), a);
      // Each visit to the service page is logged, whether or not anything was changed.
      DOSAPPE(errorhdl::error_log_path(),
              platform::core::Date::today().text() + ":Attivata opzione riservata assistenza");
      return;
    case kPassword:
      if (!reserved_page_open(login_on)) return;
      return ask_flag(a, "FLG_PWD", "Attivo richiesta password per usare il programma?",
                      {"Si", "No"});
    case kStampePrimanota:
      return run_form(stampe_primanota(), a);
    case kAltriParametri:
      return run_form(altri_parametri(), a);
    case kCostiOrari:
      return run_form(costi_orari(), a);
    case kProtocollo:
      // No reserved level is needed here: Automatico, button 1, stores true; Manuale stores false.
      return ask_flag(a, "AUTOPROT", "Protocollo", {"Automatico", "Manuale"});
    default:
      return;
  }
}

}  // namespace

void SETUP_M() {
  ROUTINE("SETUP_M");
  pd::Workspace& ws = db::workspace();
  // Kept so that every exit path selects this area again.
  const int previous = ws.current_number();
  // A CSETUP that is not open has already been reported by SELECTTABLE.
  if (!SELECTTABLE("CSETUP")) {
    ws.select(previous);
    return;
  }
  pd::WorkArea& a = db::area();
  // The settings are read from the first record.
  GOTOP();
  // Without the edit right nothing is made or locked: the pages only show.
  const bool editable = EDITABLE();
  // A new record is filled and unlocked here, then locked below like an existing one. If ADD_REC
  // fails, the lock below finds no record to lock.
  if (editable && a.eof() && ADD_REC(1)) {
    fill_defaults(a);
    REC_UNLOCK();
  }
  // When editable, a refused lock ends with the alert. When not editable, only an empty table
  // ends, without an alert, since nothing may be added.
  if (editable ? !REC_LOCK(1) : a.eof()) {
    if (editable) ALERT(kRefused);
    ws.select(previous);
    return;
  }
  // Read once: changing FLG_PWD on the password page takes effect on the reserved pages only the
  // next time the editor is entered.
  const bool login_on = logical(a, "FLG_PWD");
  const std::vector<MenuChoice> choices = menu();
  // The menu reopens on the last choice.
  int choice = 1;
  for (;;) {
    choice = static_cast<int>(WIN_MENU(choices, "SELEZIONA", choice).as_double());
    // 0 and kEsc both end the loop.
    if (choice == 0 || choice == kEsc) break;
    run_page(choice, a, login_on);
  }
  if (editable) {
    // Committed before the lock goes.
    pd::Status s = a.commit();
    if (!s.ok()) (void)db::report(s, errorhdl::Kind::kCommit, "COMMIT");
    REC_UNLOCK();
  }
  ws.select(previous);
}

// Starts from ReportSettings defaults and keeps them when no settings record is found or a field
// cannot be read.
ReportSettings report_settings() {
  ReportSettings r;
  const SettingsRecord csetup(SettingsRecord::Use::look_from_top);
  if (!csetup.found()) return r;
  pd::WorkArea& a = csetup.area();
  // The number is truncated to int, so 66.0 gives 66.
  if (auto v = a.get("MAXLINE"); v.ok()) r.maxline = static_cast<int>(v.value().as_double());
  if (auto v = a.get("HDRSTP"); v.ok()) r.heading = v.value().as_text();
  return r;
}
