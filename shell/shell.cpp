/*
 * Starts the program and runs its menu. MAIN checks that the working folder can be written, reads
 * main.ini, takes the day's backup and opens the tables. It then connects each module's screens to
 * one another through hook objects, asks for a login when the settings record calls for one, and
 * hands the bar from main_menu to main_loop. main_loop shows the bar and repeats without end: one
 * menu action, a commit of all tables, a six-second watch for the hidden key sequence that opens
 * the test archive, then MONITOR and the status box. The ways out shown here, BYE and
 * end_failed_start, throw ProgramExit with an exit code instead of returning.
 */
#include "shell/shell.h"

#include <filesystem>

#include "backup/backup.h"
#include "backup/testarchive.h"
#include "cashbook/cost_tab.h"
#include "cashbook/flt.h"
#include "cashbook/movi_prt.h"
#include "cashbook/movi_tab.h"
#include "cashbook/tab_cate.h"
#include "cashbook/tab_tipi.h"
#include "cashreports/movi_cat.h"
#include "cashreports/movi_rie.h"
#include "cashreports/movi_sca.h"
#include "cashreports/percent.h"
#include "cashreports/stat_gio.h"
#include "datamodel/align.h"
#include "datamodel/chk_full.h"
#include "datamodel/chk_rif.h"
#include "datamodel/packdbt.h"
#include "datamodel/setup.h"
#include "datamodel/setup_m.h"
#include "datamodel/tablescope.h"
#include "documents/car_prt.h"
#include "documents/con_prt.h"
#include "documents/eti_prt.h"
#include "documents/info.h"
#include "documents/labo.h"
#include "documents/lett.h"
#include "documents/privacy.h"
#include "documents/text.h"
#include "einvoice/fat_ele.h"
#include "einvoice/pa.h"
#include "einvoice/remakexml.h"
#include "einvoice/z_sistemi.h"
#include "followup/richiami.h"
#include "followup/scad_tab.h"
#include "followup/sollecit.h"
#include "invoices/fat_tab.h"
#include "lib/csv/csv.h"
#include "lib/errorhdl/error.h"
#include "lib/get/winget.h"
#include "lib/station/station.h"
#include "lib/tb/memo_tables.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "patients/cli_prt.h"
#include "patients/cli_tab.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "platform/core/program_exit.h"
#include "platform/os/environment.h"
#include "platform/os/paths.h"
#include "quotes/pre_ele.h"
#include "quotes/pre_prt.h"
#include "quotes/pre_tab.h"
#include "quotes/prev.h"
#include "settings/mainini.h"
#include "settings/screen.h"
#include "settings/secrets.h"
#include "shell/datafolder.h"
#include "shell/prc.h"
#include "shell/pwd.h"
#include "shell/secrets.h"
#include "shell/status.h"
#include "stats/stats.h"
#include "tariffs/conv.h"
#include "tariffs/tab_cope.h"
#include "tariffs/tab_ctar.h"
#include "tax/ammc_tab.h"
#include "tax/ammo_tab.h"
#include "tax/stat_irp.h"
#include "tax/tab_irpe.h"
#include "utilities/conta.h"
#include "utilities/crono.h"
#include "utilities/font.h"

namespace {

// Keys after which the watch ends at once: Enter, Tab, the arrows and the
// other control codes up to 24, Alt and Ctrl combinations, mouse events.
bool ends_watch(int k) {
  // Codes 25 to 255 never end the watch, so every printable key stays open to counts_as_character
  // and to matching the sequence; 13 ends it, 97 does not.
  return (k >= 1 && k <= 24) || k > 255;
}

// Only '$' and codes 64 to 122 are compared with the sequence; other printable keys, such as
// digits, a space or codes 123 to 255, pass neither this test nor ends_watch and are skipped
// without ending the watch.
bool counts_as_character(int k) {
  return k == '$' || (k >= 64 && k <= 122);
}

// Calling an empty std::function throws std::bad_function_call, so a hook that was never set is
// skipped here instead.
void run_hook(const std::function<void()>& hook) {
  if (hook) hook();
}

// An output-device entry: the device is in force until another entry or a
// reload of main.ini; main.ini gets it only when it has no device yet.
PopupItem device_item(std::string caption, const std::string& device, std::string message, int id,
                      bool separator = false) {
  // The device string is captured by value, so each entry keeps its own code after device_item
  // returns; each choice runs INIOUTDEV before SETDEV.
  return {.caption = std::move(caption),
          .action =
              [device] {
                INIOUTDEV(device);
                SETDEV(device);
              },
          .message = std::move(message),
          .id = id,
          .separator = separator};
}

}  // namespace

// Defaults to asking: a CSETUP table that will not open, or an FLG_PWD field that is missing or
// not of type 'L', returns true. Only with a logical field is the record read; a failed read then
// returns false, and a readable value is returned as it is.
bool login_asked() {
  TableScope scope("CSETUP");
  if (!scope.ok()) return true;
  pd::WorkArea& a = db::area();
  const int i = a.field_index("FLG_PWD");
  if (i < 0 || a.structure()[static_cast<std::size_t>(i)].type != 'L') return true;
  (void)a.go_top();
  auto v = a.get(i);
  return v.ok() && v.value().as_bool();
}

// One hook set for the whole program, built on first call; MAIN fills commit_all, and fills
// status_box only when it is still empty.
MainLoopHooks& main_loop_hooks() {
  static MainLoopHooks hooks;
  return hooks;
}

// Watches the keyboard after a menu action for at most six seconds and returns true only when the
// whole hidden sequence was typed. Esc starts over, and a key that cannot belong to the sequence
// is pushed back for the menu. With a sequence "$ab": '$','a','b' gives true; '$','x' pushes 'x'
// back and gives false; '$','5','a','b' still gives true, because '5' is skipped.
bool KEYMONITOR() {
  ROUTINE("KEYMONITOR");
  const std::string& hidden = secret_settings().hidden_key_sequence;
  con::Console& c = con::console();
  auto& clock = platform::core::clock();
  // The deadline is fixed once, 6000 ms after entry, however many keys arrive.
  const std::int64_t end = clock.ticks_ms() + 6000;
  std::string typed;
  for (;;) {
    int k = c.poll_key();
    if (k == key::None) {
      // Nothing waiting: the key that ended the action decides whether to wait.
      if (ends_watch(c.last_key())) break;
      // With nothing waiting and a last key that does not end the watch, the remaining time bounds
      // the blocking read.
      const std::int64_t left = end - clock.ticks_ms();
      if (left <= 0) break;
      // read_key takes seconds: with 2500 ms left it waits 2.5 s.
      k = c.read_key(static_cast<double>(left) / 1000.0);
      // A timeout with no key ends the watch.
      if (k == key::None) break;
    }
    if (k == key::Esc) {
      // Esc empties the typed prefix and keeps watching within the same deadline.
      typed.clear();
    } else if (k == '$' && typed.empty()) {
      // '$' always opens the sequence when nothing has been typed yet, whatever the first
      // character of the sequence is.
      typed.push_back('$');
    } else if (counts_as_character(k) && typed.size() < hidden.size() &&
               k == static_cast<unsigned char>(hidden[typed.size()])) {
      // Only the next expected character extends typed, so typed is always a prefix of the
      // sequence; a full match stops the watch at once.
      typed += static_cast<char>(k);
      if (typed == hidden) break;
    } else if (ends_watch(k) || counts_as_character(k)) {
      // Not part of the sequence: the press was meant for the menu.
      c.unread_key(c.last_event());
      // unread_key gets the whole last event, so the menu receives the same key or mouse event
      // that ended the watch.
      break;
    }
    // Skipped keys reach only this check, so a stream of them cannot keep the watch open past the
    // deadline.
    if (clock.ticks_ms() >= end) break;
  }
  // An empty sequence never returns true, even though typed may also be empty.
  return !hidden.empty() && typed == hidden;
}

// Clears the screen, shows message when it is not empty, resets cursor and colours, runs
// CHIUDITEST when CHIUDICONZIP returns 1, closes all tables and only then deletes the work tables.
void BYE(const std::string& message, int exit_code) {
  ROUTINE("BYE");
  con::Console& c = con::console();
  c.clear_screen();
  if (!message.empty()) ALERT(message);
  c.set_cursor_shape(con::CursorShape::kUnderline);
  c.set_color("N/W,W/N");
  if (CHIUDICONZIP() == 1) (void)CHIUDITEST();
  close_all_tables();
  delete_work_tables();
  // Throwing instead of returning unwinds the stack, so the callers' objects are destroyed on the
  // way out and no statement after a BYE call runs.
  throw platform::core::ProgramExit{exit_code};
}

// Returns the top bar with seven pulldowns; each item pairs a caption, an action and a status
// message under an id, and the ids used here all differ. Entries wrapped in gated pass a name to
// gated together with their action.
TopBar main_menu() {
  TopBar bar(0);
  bar.set_colours(kMenuColours);
  bar.set_message_line(-1, "r/n");
  // Alt+X reaches BYE with no arguments, so no alert is shown before the exit.
  NEWPOPUP(bar, "&Exit", kMenuColours,
           {{.caption = "e&Xit",
             .action = [] { BYE(); },
             .shortcut = key::AltX,
             .message = "Fine lavoro",
             .id = 1}});
  // SOLLECIT and RICHIAMI each serve two entries, told apart by "E" or "L"; STAT_PRT and STAT_SIN
  // each serve two entries, told apart only by the bool they get.
  NEWPOPUP(bar, "pa&Zienti", kMenuColours,
           {{.caption = "&Pazienti Alt+P",
             .action = [] { CLI_TAB(); },
             .message = "Pazienti Preventivi e Cartelle",
             .id = 11,
             .separator = true},
            {.caption = "elenco &Preventivi",
             .action = [] { PRE_ELE(); },
             .message = "Stampa Elenco Preventivi",
             .id = 12},
            {.caption = "elenco &Fatture",
             .action = [] { FAT_ELE(); },
             .message = "Stampa Elenco Fatture",
             .id = 13},
            {.caption = "elenco &Solventi",
             .action = [] { SOLLECIT("E"); },
             .message = "Stampa Elenco Solventi",
             .id = 14,
             .separator = true},
            {.caption = "lettere di s&Ollecito",
             .action = [] { SOLLECIT("L"); },
             .message = "Gestione Lettere di Sollecito",
             .id = 15},
            {.caption = "elenco &Richiami",
             .action = [] { RICHIAMI("E"); },
             .message = "Stampa Lettere di Richiamo",
             .id = 16},
            {.caption = "lettere di r&Ichiamo",
             .action = [] { RICHIAMI("L"); },
             .message = "Gestione Lettere di Richiamo",
             .id = 17},
            {.caption = "elenco pa&Zienti",
             .action = [] { CLI_PRT(); },
             .message = "Stampa Elenco Pazienti",
             .id = 18,
             .separator = true},
            {.caption = "&Tabella fatture pazienti",
             .action = [] { FATTURE(); },
             .message = "Tabella Fatture Pazienti",
             .id = 19,
             .separator = true},
            {.caption = "tabella &Invii fatture elettroniche",
             .action = [] { PA(); },
             .message = "Invii fatture elettroniche",
             .id = 20,
             .separator = true},
            {.caption = "&Stampa elenco operazioni",
             .action = [] { STAT_PRT(false); },
             .message = "Elenco Operazioni",
             .id = 31},
            {.caption = "&Stampa conteggio sintetico",
             .action = [] { STAT_SIN(false); },
             .message = "Conteggio Sintetico",
             .id = 32},
            {.caption = "visualizzazione &Elenco operazioni",
             .action = [] { STAT_PRT(true); },
             .message = "Elenco Operazioni",
             .id = 34},
            {.caption = "&Visualizzazione conteggio sintetico",
             .action = [] { STAT_SIN(true); },
             .message = "Conteggio Sintetico",
             .id = 35,
             .separator = true},
            {.caption = "statistica ~Annuale",
             .action = [] { STAT_TOT(); },
             .message = "Statistica Annuale",
             .id = 33}});
  // STAT_GIO gets no year here (nullopt); the screens wired in MAIN pass their own year instead.
  // Modes 1 and 2 separate the two control entries.
  NEWPOPUP(bar, "&Primanota", kMenuColours,
           {{.caption = "&Movimenti E/U",
             .action = [] { MOVI_TAB(); },
             .message = "Movimenti E/U",
             .id = 113},
            {.caption = "&Tabella movimenti giornalieri Alt+G",
             .action = [] { COST_TAB(); },
             .message = "Tabella movimenti giornalieri",
             .id = 111,
             .separator = true},
            {.caption = "&Stampa movimenti E/U",
             .action = [] { MOVI_PRT(); },
             .message = "Stampa movimenti E/U",
             .id = 114},
            {.caption = "&Stampa riepilogo E/U",
             .action = [] { MOVI_RIE(); },
             .message = "Stampa riepilogo E/U",
             .id = 115},
            {.caption = "&Stampa riepilogo per categoria E/U",
             .action = [] { MOVI_CAT(); },
             .message = "Stampa riepilogo per categoria",
             .id = 116},
            {.caption = "&Stampa lista movimenti (opz IRPEF)",
             .action = [] { MOVI_LIS(); },
             .message = "Stampa lista movimenti(opz IRPEF)",
             .id = 117},
            {.caption = "&Stampa Scadenziario",
             .action = [] { MOVI_SCA(); },
             .message = "Stampa Scadenziario",
             .id = 112,
             .separator = true},
            {.caption = "&Registro beni ammortizzabili",
             .action = [] { AMMO_TAB(); },
             .message = "Registro beni ammortizzabili",
             .id = 118},
            {.caption = "&Elenco ammortamenti per anno",
             .action = [] { AMMC_TAB(); },
             .message = "Elenco Ammortamenti per Anno",
             .id = 119,
             .separator = true},
            {.caption = "controllo &Giornaliero mensile",
             .action = [] { STAT_GIO(std::nullopt, 1); },
             .message = "controllo Giornaliero mensile",
             .id = 120},
            {.caption = "controllo &Giornaliero trimestrale",
             .action = [] { STAT_GIO(std::nullopt, 2); },
             .message = "controllo Giornaliero trimestrale",
             .id = 121},
            {.caption = "&Stima irpef",
             .action = [] { STAT_IRP(); },
             .message = "&Stima irpef",
             .id = 122},
            {.caption = "% per &Tipi",
             .action = [] { PERCENT(); },
             .message = "% per Tipi",
             .id = 123},
            {.caption = "% per &Categorie",
             .action = [] { SUBPERC(); },
             .message = "% per Categorie",
             .id = 124}});
  // LABO gets no record number here, unlike the patient and quote hooks set in MAIN, which pass
  // one.
  NEWPOPUP(bar, "&Tabelle", kMenuColours,
           {{.caption = "&Tariffario",
             .action = [] { TAB_CTAR(true); },
             .message = "Tabella Tariffario",
             .id = 21},
            {.caption = "&Operatori",
             .action = [] { TAB_COPE(); },
             .message = "Tabella Operatori",
             .id = 22},
            {.caption = "&Scadenziario pagamenti",
             .action = [] { SCAD_TAB(); },
             .message = "Tabella Scadenziario Pagamenti",
             .id = 23},
            {.caption = "&Testi standard",
             .action = [] { TEXT(); },
             .message = "Tabella utenti",
             .id = 24},
            {.caption = "&Moduli laboratorio",
             .action = [] { LABO(); },
             .message = "Tabella moduli òaboratorio"_cp,
             .id = 26},
            {.caption = "c&Onvenzioni",
             .action = [] { CONV(); },
             .message = "Tabella convenzioni",
             .id = 27,
             .separator = true},
            {.caption = "tabella &Irpef",
             .action = [] { TAB_IRPE(); },
             .message = "tabella &Irpef     (primanota)",
             .id = 28},
            {.caption = "tabella &Tipi",
             .action = [] { TAB_TIPI(); },
             .message = "tabella &Tipi      (primanota)",
             .id = 29},
            {.caption = "tabella &Categorie",
             .action = [] { TAB_CATE(); },
             .message = "tabella &Categorie (primanota)",
             .id = 30}});
  // Read once when the bar is built: caption and message keep this printer name for the life of
  // the menu.
  const std::string printer = platform::os::default_printer_name();
  NEWPOPUP(
      bar, "&Utilità"_cp, kMenuColours,
      {{.caption = "c&Ronometro", .action = [] { CRONO(); }, .message = "cRonometro", .id = 40},
       {.caption = "&Informazioni", .action = [] { CONTA(); }, .message = "Informazioni", .id = 41},
       {.caption = "&Compattamento",
        .action = gated("SETUP", [] { SETUP(true, true); }),
        .message = "Compattamento",
        .id = 42},
       {.caption = "&Compressione DBT",
        .action = gated("PACKDBT",
                        [] {
                          // After PACKDBT comes the same SETUP(true, false) call as the
                          // index-rebuild entry.
                          PACKDBT();
                          SETUP(true, false);
                        }),
        .message = "Compressione DBT",
        .id = 52},
       {.caption = "&Ricostruzione indici",
        .action = gated("SETUP", [] { SETUP(true, false); }),
        .message = "Ricostruzione indici",
        .id = 43,
        .separator = true},
       {.caption = "&Personalizzazione",
        .action = gated("SETUP_M", [] { SETUP_M(); }),
        .message = "Personalizzazione",
        .id = 46,
        .separator = true},
       {.caption = "controllo &Numeri fatture",
        .action = gated("CHK_FULL", [] { CHK_FULL(); }),
        .message = "controllo Numeri fatture e ccli",
        .id = 47},
       {.caption = "controllo &Riferimenti persi",
        .action = gated("CHK_RIF", [] { CHK_RIF(); }),
        .message = "controllo Riferimenti persi",
        .id = 48},
       {.caption = "cambio &Utente",
        .action = [] { CAMBIOUTENTE(); },
        .message = "cambio Utente",
        .id = 58},
       {.caption = "accesso &Procedure",
        .action = [] { PRC(); },
        .message = "accesso Procedure",
        .id = 56},
       {.caption = "tabella pass&Word",
        .action = [] { PWD(); },
        .message = "tabella passWord",
        .id = 57,
        .separator = true},
       device_item("stampa su &File", "OUT", "Stampa su File", 61),
       device_item("stampa su lpt&1", "LPT1", "Stampa su LPT1", 62),
       device_item("stampa su lpt&2", "LPT2", "Stampa su LPT2", 63),
       device_item("stampa su lpt&3", "LPT3", "Stampa su LPT3", 64),
       device_item("stampa su " + printer, "WIN", "Stampa su " + printer, 65),
       device_item("stampa su &Pdf", "PDF", "Stampa su PDF", 66, true),
       {.caption = "dimensioni &Schermo",
        .action = [] { SETSCREEN(); },
        .message = "Dimensioni schermo",
        .id = 67},
       {.caption = "seleziona &Font",
        .action = [] { FONT(); },
        .message = "selezione font",
        .id = 68,
        .separator = true},
       {.caption = "notepad main.ini",
        .action = gated("NOTEPAD", [] { NOTEPAD(); }),
        .message = "notepad",
        .id = 69,
        .separator = true},
       {.caption = "export dati &Sistemi 730",
        .action = [] { Z_SISTEMI(); },
        .message = "z_Sistemi",
        .id = 70,
        .separator = true},
       {.caption = "rigenera XML fat.pazienti",
        .action = [] { REMAKEXML(); },
        .message = "remakeXML",
        .id = 71}});
  NEWPOPUP(bar, "&Backup", kMenuColours,
           {{.caption = "crea &Backup (Ctrl-B)",
             .action =
                 [] {
                   // Tables are closed before the backup and reopened by the same SETUP(false,
                   // false) call used at start; both results are ignored, so the menu keeps
                   // running whatever they return.
                   close_all_tables();
                   (void)CREAZIP();
                   (void)SETUP(false, false);
                 },
             .shortcut = key::CtrlB,
             .message = "crea backup",
             .id = 80},
            {.caption = "&Estrai backup",
             .action = gated("ESTRAIZIP",
                             [] {
                               // Same close-then-reopen order as the backup entry.
                               close_all_tables();
                               (void)ESTRAIZIP();
                               // The data in use opens again; the extracted
                               // copy only waits in the extraction folder.
                               (void)SETUP(false, false);
                             }),
             .message = "estrai backup",
             .id = 81},
            {.caption = "&Apri file di backup",
             .action = gated("MYOPENZIP", [] { MYOPENZIP(); }),
             .message = "estrai ed apri backup",
             .id = 82}});
  // F1 opens the help box from anywhere in the menu.
  NEWPOPUP(bar, "&Help", kMenuColours,
           {{.caption = "Help",
             .action = [] { HELP(); },
             .shortcut = key::F1,
             .message = "Help",
             .id = 201}});
  return bar;
}

// Runs for the life of the program: the loop has no break or return, so a throw such as BYE's is
// the way out.
void main_loop(TopBar& bar) {
  const MainLoopHooks& hooks = main_loop_hooks();
  bar.display();
  for (;;) {
    bar.modal();
    // The commit runs right after the action and before the key watch, so the data in use is
    // committed before any switch to the test archive.
    run_hook(hooks.commit_all);
    if (KEYMONITOR()) {
      // The bar is repainted in kTestArchiveBarColours before MYOPENTEST runs, and nothing in this
      // loop sets the colours back.
      bar.set_colours(kTestArchiveBarColours);
      bar.display();
      MYOPENTEST();
    }
    MONITOR();
    // Runs after every pass; MAIN sets it to COPYWRITE unless a hook was already in place.
    run_hook(hooks.status_box);
  }
}

namespace {

// A start that cannot go on: the alert says why, the exit code says it failed.
[[noreturn]] void end_failed_start(const std::string& alert) {
  // Unlike BYE this closes and deletes no tables; its only caller, check_working_folder, runs
  // before any table is opened.
  if (!alert.empty()) ALERT(alert);
  throw platform::core::ProgramExit{1};
}

// Every step of the start writes into the working folder (main.ini, the
// stamp, the tables): one alert that names the folder and the reason, before
// any of them fails on its own.
void check_working_folder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) folder = ".";  // removed while we stood in it
  // A nonzero result is treated as an errno value and mapped to a DOS code before it is turned
  // into text for the alert.
  if (const int err = platform::os::folder_write_error(folder); err != 0) {
    end_failed_start("Impossibile scrivere nella cartella dei dati:;" + folder.string() + ";" +
                     errorhdl::os_code_text(errorhdl::dos_code_from_errno(err)));
  }
}

// The tables are shared through memory mappings and locks of one machine:
// a folder that other machines mount is fine for the terminals of this
// machine, not for sharing the tables among machines. Said, not refused.
void tell_network_folder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  // The probe goes through working_folder_file_system, so it can be replaced; when current_path
  // fails, "." is probed instead.
  const std::string kind = working_folder_file_system()(ec ? std::filesystem::path(".") : folder);
  // An empty answer means there is nothing to report, and the start goes on silently; any other
  // answer only adds the alert below.
  if (kind.empty()) return;
  ALERT("ATTENZIONE: la cartella di lavoro è su un file system "_cp.str() + kind +
        ";i terminali di questa macchina possono lavorarci insieme,"
        ";ma più macchine che montano la cartella in rete non possono"_cp.str() +
        ";condividerne gli archivi: da altri PC aprire un terminale"
        ";sulla macchina che contiene la cartella");
}

}  // namespace

// Returned by reference: assigning to it replaces the probe for every later call; it starts as
// platform::os::network_file_system.
std::function<std::string(const std::filesystem::path&)>& working_folder_file_system() {
  static std::function<std::string(const std::filesystem::path&)> probe =
      platform::os::network_file_system;
  return probe;
}

void MAIN() {
  ROUTINE("MAIN");
  con::Console& c = con::console();
  // Runs before anything else, so an unwritable folder ends the start with exit code 1 before
  // main.ini is touched.
  check_working_folder();
  // The line splitter reports malformed lines in the alert box.
  set_csv_reporter([](const std::string& message) { ALERT(message); });
  // Settings first: main.ini sizes the screen and names the output device.
  INIREAD();
  INISCREEN();
  // The network warning waits until INISCREEN has sized the screen it appears on.
  tell_network_folder();
  // Loaded before main_loop ever calls KEYMONITOR; the fallback equals the struct's default, so
  // with no stored secret the sequence stays the same.
  secret_settings().hidden_key_sequence = SECRET(secret::kHiddenKeys, "$lumi");
  // Backdrop of the start-up messages.
  c.clear_screen();
  c.box({15, 30, 20, 70}, platform::console::kBoxSingle, c.standard());
  // The close button arrives as key::Close, which no screen acts on, and the
  // backend delivers every mouse event: nothing to switch here.

  // Every refusal of the alignment ends the program there.
  CHK_FILEALLINEA("PLANZOTI");

  // Today's backup, before the tables are opened. TEMP undefined or a
  // missing BACKUPDISK folder end the program here.
  INIZIP();
  // The lambda calls BKUPDIR each time the status asks for the folder, not once here.
  status_backup_folder() = [] { return BKUPDIR(); };
  (void)CREAZIPOGGI();

  // Opening the tables starts on a clear screen. A start whose tables did
  // not all open ends in order, as a failure, after the alert that said why.
  c.clear_screen();
  // An empty message means BYE adds no alert of its own, and exit code 1 marks the start as
  // failed.
  if (!SETUP(false, false)) BYE("", 1);
  // Memo windows read and write memo fields through the table layer.
  install_memo_tables();
  // The same commit_all_tables serves both the main loop and lib::get.
  main_loop_hooks().commit_all = commit_all_tables;
  lib::get::commit_all_hook() = commit_all_tables;
  // Each screen hook receives the record number of the screen that calls it; hooks declared with
  // an unnamed long drop it.
  patient_screens().quotes = [](long crif) { PRE_TAB(crif); };
  patient_screens().anamnesis = [](long crif) { INFO(crif); };
  movement_screens().balances = MOVI_CHK;
  patient_screens().due_dates = [](long crif) { SCAD_TAB(crif); };
  quote_screens().chart = [](long) { PREV(); };
  quote_screens().print = [](long) { PRE_PRT(); };
  quote_screens().invoices = [](long rif) { FAT_TAB(rif); };
  quote_screens().record_print = [](long) { CAR_PRT(); };
  quote_screens().account_print = [](long) { CON_PRT(); };
  quote_screens().statement_print = [](long) { EST_PRT(); };
  quote_screens().letters = [](long rif) { LETT(rif); };
  quote_screens().laboratory_label = [](long) { ETI_PRT(false); };
  quote_screens().laboratory = [](long crif) { LABO(crif); };
  patient_screens().laboratory = [](long crif) { LABO(crif); };
  patient_screens().privacy = [](long) { PRIVACY(); };
  category_movements_screen() = [](long crif) {
    // The record number is converted to double to build the Number, so 42 arrives as 42.0; mode 2
    // is passed with it.
    MOVI_TAB(platform::core::Number{static_cast<double>(crif), 6, 0}, 2);
  };
  // Movement and daily screens get the same four year-based hooks; control always uses mode 2, the
  // mode of the trimestrale menu entry, but with the screen's year instead of nullopt.
  movement_screens().control = [](int year) { STAT_GIO(year, 2); };
  movement_screens().irpef = [](int year) { STAT_IRP(year); };
  movement_screens().percent = [](int year) { PERCENT(year); };
  movement_screens().subpercent = [](int year) { SUBPERC(year); };
  daily_screens().control = [](int year) { STAT_GIO(year, 2); };
  daily_screens().irpef = [](int year) { STAT_IRP(year); };
  daily_screens().percent = [](int year) { PERCENT(year); };
  daily_screens().subpercent = [](int year) { SUBPERC(year); };

  // The login, when the settings record asks for it (or has no switch).
  if (login_asked()) {
    // login_on(true) comes before PASSWORD; a failed PASSWORD goes to the BY call with code 1, so
    // rights are applied only after a correct one.
    login_on(true);
    if (!PASSWORD()) BY("PASSWORD ERRATA", 1);
    apply_login_rights();
  }

  // INIOUTDEV with no argument gives back the device from main.ini; SETDEV puts it in force before
  // the menu first appears.
  SETDEV(INIOUTDEV());
  // No break key exists to switch off: the terminal runs raw.
  TopBar bar = main_menu();
  // A hook put in place beforehand (a test's) stays.
  if (!main_loop_hooks().status_box) main_loop_hooks().status_box = [] { COPYWRITE(); };
  // Shown once now, because main_loop calls status_box only after the first menu action.
  COPYWRITE();
  main_loop(bar);
}
