#include "settings/mainini.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "lib/get/winget.h"
#include "lib/str/str.h"
#include "lib/win/alert.h"
#include "lib/win/taxcode.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "settings/screen.h"

using platform::core::Value;

namespace {

using platform::core::lower;
using platform::core::trim;

using platform::core::pad_right;

std::string text_of(const Value& v) {
  if (v.is_number()) return trim(NTRIM(v));
  return v.as_text();
}

// A getter with a default used only when the key must be created.
std::string text_key(const char* section, const char* key, const std::string& fallback,
                     const std::optional<std::string>& given = {}) {
  return INIDEF(section, key, Value(given.value_or(fallback))).as_text();
}

constexpr const char* kFe = "FatturaElettronica";

// The shipped defaults of the issuer and bank keys: they only show the user
// what to type and never go into an invoice.
constexpr std::pair<const char*, const char*> kPlaceholders[] = {
    {"mycf", "aaaaaa##a##a###a"},
    {"mypiva", "###########"},
    {"mynome", "ilmionome"},
    {"mycognome", "ilmiocognome"},
    {"mytitolo", "ilmiotitolo"},
    {"myinf", "lamiavia, innrcivico"},
    {"mycap", "#####"},
    {"mycmn", "ilniocomune"},
    {"mycellulare", "nrtelefono"},
    {"myemail", "lamiamail-ma-non-la-mai-pec"},
    {"mybanca", "Banca Popolare di Tessavino"},
    {"myiban", "IT00X0000000000000000000000"},
    {"myccitestatoa", "Ing. Ermide Palvo Velcastro"},
};

// The issuer keys whose values are checked where they are typed.
bool issuer_key(const std::string& section, const std::string& key) {
  if (lower(section) != lower(kFe)) return false;
  for (const auto& [name, placeholder] : kPlaceholders)
    if (lower(key) == name) return true;
  return false;
}
constexpr const char* kPortal = "ivaservizi.agenziaentrate.gov.it";

}  // namespace

namespace {

struct MainIni {
  IniModel model;
  // The file the model was read from, and its stamp then; no stamp for a
  // model not read from a file.
  std::filesystem::path file;
  std::optional<platform::os::FileStamp> stamp;
  // No other user could have written what the model was read from nor put
  // it under its name, as the descriptors of the file and its folder said
  // then (true when nothing was read). It goes with the values, whatever
  // later becomes of the file: only a new read gives a new verdict.
  bool read_only_mine = true;
  // The values this run stored itself (typed or confirmed by the user), the
  // user's own choice wherever they are read back from.
  IniModel chosen;
  // MainIniReading scopes open, and whether the file was looked at in them.
  int readings = 0;
  bool looked = false;
  // The user was told that main.ini cannot be written (or read): told once,
  // not at every key stored, until a save goes through again.
  bool refusal_told = false;
};

MainIni& main_ini() {
  static MainIni m;
  return m;
}

std::filesystem::path main_ini_path() {
  std::error_code ec;
  return std::filesystem::absolute(kMainIni, ec);
}

// The model becomes what was read (or written) now, with its verdict.
void take(IniShared&& read) {
  MainIni& m = main_ini();
  m.model = std::move(read.model);
  m.file = main_ini_path();
  m.stamp = read.stamp;
  m.read_only_mine = read.only_mine;
}

// Another workstation or an editor may have changed the file since it was
// read. A file gone or unreadable leaves the model in memory as it is, and
// its verdict with it.
void refresh() {
  MainIni& m = main_ini();
  if (m.readings > 0) {
    if (m.looked) return;
    m.looked = true;
  }
  if (!m.stamp || m.file != main_ini_path()) return;
  const platform::os::FileStamp now = platform::os::stamp_of(kMainIni);
  if (now == *m.stamp || !now.exists) return;
  std::optional<IniShared> loaded = ini_load_shared(kMainIni);
  if (!loaded || !loaded->stamp.exists) return;
  take(std::move(*loaded));
}

// What `change` did to `model` (from `before`): the keys it set are this
// run's choice, the keys it removed no longer are.
void note_chosen(const IniModel& before, const IniModel& after) {
  IniModel& chosen = main_ini().chosen;
  for (const IniSection& section : after)
    for (const IniEntry& e : section.entries) {
      if (e.key.empty() || e.key.front() == ';') continue;
      const auto old = INIGET(before, section.name, IniRef(e.key));
      if (!old || *old != e.value) INIPUT(chosen, section.name, e.key, e.value);
    }
  for (const IniSection& section : before)
    for (const IniEntry& e : section.entries)
      if (!e.key.empty() && e.key.front() != ';' && !INIEXISTS(after, section.name, IniRef(e.key)))
        INIDEL(chosen, section.name, IniRef(e.key));
}

}  // namespace

MainIniReading::MainIniReading() {
  ++main_ini().readings;
}
MainIniReading::~MainIniReading() {
  if (--main_ini().readings == 0) main_ini().looked = false;
}

IniModel& AINI() {
  ROUTINE("AINI");
  return main_ini().model;
}

std::optional<std::string> main_ini_get(const std::string& section, const std::string& key) {
  refresh();
  return INIGET(main_ini().model, section, IniRef(key));
}

namespace {

// A save that did not reach the file: the user believes the setting stored
// unless told, once, which file and why.
void tell_refused_save(int error) {
  if (main_ini().refusal_told) return;
  main_ini().refusal_told = true;
  ALERT("ERRORE: impostazioni non salvate;" + platform::os::file_error_text(kMainIni, error) +
        ";valgono solo fino all'uscita dal programma");
}

}  // namespace

bool store_main_ini(const std::function<void(IniModel&)>& change) {
  const auto noted = [&](IniModel& model) {
    const IniModel before = model;
    change(model);
    note_chosen(before, model);
  };
  int error = 0;
  std::optional<IniShared> updated = ini_update(kMainIni, noted, {}, &error);
  if (!updated) {
    noted(main_ini().model);
    tell_refused_save(error);
    return false;
  }
  main_ini().refusal_told = false;
  take(std::move(*updated));
  return true;
}

namespace {

bool is_setting(const IniEntry& e) {
  return !e.key.empty() && e.key.front() != ';';
}

// What an edit from `before` to `after` did, applied to `model`: the keys
// it added or changed get their new value, the keys it removed go, and a
// section it removed goes once nothing another workstation stored is left
// in it. Comments and keys the edit left alone stay as `model` has them.
void apply_edit(const IniModel& before, const IniModel& after, IniModel& model) {
  for (const IniSection& section : after) {
    if (section.name == kIniNulSection) continue;
    for (const IniEntry& e : section.entries) {
      if (!is_setting(e)) continue;
      const auto old = INIGET(before, section.name, IniRef(e.key));
      if (!old || *old != e.value) INIPUT(model, section.name, e.key, e.value);
    }
  }
  for (const IniSection& section : before) {
    if (section.name == kIniNulSection) continue;
    for (const IniEntry& e : section.entries)
      if (is_setting(e) && !INIEXISTS(after, section.name, IniRef(e.key)))
        INIDEL(model, section.name, IniRef(e.key));
    if (!INIEXISTS(after, section.name) && INIEXISTS(model, section.name) &&
        INICOUNT(model, IniRef(section.name)) == 0)
      INIDEL(model, section.name);
  }
}

}  // namespace

bool store_main_ini_edit(const std::string& before, const std::string& after) {
  const IniModel from = ini_parse(before);
  const IniModel to = ini_parse(after);
  return store_main_ini([&](IniModel& model) { apply_edit(from, to, model); });
}

bool store_main_ini_key(const std::string& section, const std::string& key,
                        const std::string& value) {
  return store_main_ini([&](IniModel& model) { INIPUT(model, section, key, value); });
}

std::filesystem::path user_settings_file() {
  const std::string config = platform::os::environment("XDG_CONFIG_HOME");
  const std::filesystem::path base = !config.empty() && config.front() == '/'
                                         ? std::filesystem::path(config)
                                         : platform::os::home_folder() / ".config";
  return base / "planzoti" / "main.ini";
}

namespace {

// Each refusal is told once a run.
bool first_telling(const std::string& what) {
  static std::vector<std::string> told;
  if (std::find(told.begin(), told.end(), what) != told.end()) return false;
  told.push_back(what);
  return true;
}

// The key from this user's own settings file; nothing when it is missing
// or has no such key. A file that is not this user's alone is not read.
std::optional<std::string> user_setting(const std::string& section, const std::string& key) {
  const std::filesystem::path file = user_settings_file();
  const platform::os::IoResult<std::string> text = platform::os::read_user_file(file);
  if (!text.ok()) {
    // Missing, or out of this user's reach: no settings of this user's.
    const bool none = text.error == ENOENT || text.error == ENOTDIR || text.error == EACCES;
    // The file and the reason on lines of their own: each is short enough
    // for the screen, however long the home folder's name.
    if (!none && first_telling(file.string()))
      ALERT("ATTENZIONE: " + file.string() + ";" + platform::os::file_error_reason(text.error) +
            ";non viene letto: deve essere un file dell'utente;modificabile solo da lui"_cp.str());
    return std::nullopt;
  }
  return INIGET(ini_parse(text.value), section, IniRef(key));
}

// The one gate of the keys that name a program or a device: the value
// `value` the model holds for the key is this user's choice. It was read
// from a main.ini that no other user could write nor put under its name
// then (a file of this user's alone in a folder of this user's alone), or
// this run stored it. What happened to the file since changes neither.
bool chosen_by_user(const std::string& section, const std::string& key, const std::string& value) {
  const MainIni& m = main_ini();
  if (m.read_only_mine) return true;
  const std::optional<std::string> chosen = INIGET(m.chosen, section, IniRef(key));
  return chosen && *chosen == value;
}

// `stored`, the model's value of the key, when it may be used; else the
// user is told, once a run and key, and the answer is nothing.
std::optional<std::string> vetted(const std::string& section, const std::string& key,
                                  const std::string& stored,
                                  const std::function<bool(const std::string&)>& needs_care) {
  if (trim(stored).empty() || (needs_care && !needs_care(stored)) ||
      chosen_by_user(section, key, stored))
    return stored;
  if (first_telling("[" + section + "] " + key))
    ALERT("ATTENZIONE: [" + section + "] " + key + " di main.ini non viene usato;" +
          "main.ini può essere modificato da altri utenti;"_cp.str() +
          "per questo utente va impostato in;" + user_settings_file().string());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> trusted_setting(
    const std::string& section, const std::string& key,
    const std::function<bool(const std::string&)>& needs_care) {
  if (auto own = user_setting(section, key)) return own;
  const std::optional<std::string> stored = main_ini_get(section, key);
  if (!stored) return stored;
  return vetted(section, key, *stored, needs_care);
}

bool INIREAD() {
  ROUTINE("INIREAD");
  int error = 0;
  std::optional<IniShared> loaded = ini_load_shared(kMainIni, &error);
  const bool read = loaded.has_value();
  // What cannot be read gives an empty model; its stamp then tells when it
  // changes.
  take(read ? std::move(*loaded)
            : IniShared{.model = {}, .stamp = platform::os::stamp_of(kMainIni)});
  // What another user put in its place, or a file this user may not read,
  // is neither read nor written over: said here, and not again at each key.
  main_ini().refusal_told = !read;
  if (!read)
    ALERT("ERRORE: " + platform::os::file_error_text(kMainIni, error) +
          ";le impostazioni non vengono lette né salvate"_cp.str());
  INIDEF("screen", "FontSize", Value(16), "N");
  INIDEF("screen", "FontWidth", Value(8), "N");
  const int n_row = static_cast<int>(INIDEF("screen", "nRow", Value(53), "N").as_double());
  const int n_col = static_cast<int>(INIDEF("screen", "nCol", Value(132), "N").as_double());
  // In a terminal the font keys are kept but have no effect; the size is
  // asked of the terminal, and the size in force is the terminal's.
  request_screen_size(n_row, n_col);
  SETDEV(INIOUTDEV());
  INICOLBROWSE();
  INICOLDELETE();
  INIME();
  return true;
}

Value INIDEF(const std::string& section, const std::string& key,
             const std::optional<Value>& default_value, const std::string& type) {
  ROUTINE("INIDEF");
  const bool numeric = type == "N" || type == "n";
  std::optional<std::string> stored = main_ini_get(section, key);
  if (!stored) {
    std::string proposal;
    if (!default_value) {
      ALERT("Non ho trovato nell'ini la sezione:" + section + " e la chiave:" + key +
            ";e non e' stato specificato un valore per crearla");
      proposal = WINCAMPO(Value(std::string(60, ' ')), section, key).as_text();
    } else {
      proposal = text_of(*default_value);
    }
    ALERT("ATTENZIONE:Confermare il valore per:" + section + " " + key);
    std::string value = trim(text_of(WINCAMPO(Value(proposal), section, key)));
    // An issuer value an invoice cannot carry is asked again; Esc leaves the
    // key missing (the invoice checks then name it) rather than store it.
    if (issuer_key(section, key)) {
      for (std::string problem = issuer_value_problem(key, value); !problem.empty();
           problem = issuer_value_problem(key, value)) {
        ALERT("ERRORE: valore non accettato per " + section + " " + key + ";" + problem);
        const lib::get::BoxAnswer again =
            lib::get::input_box(Value(pad_right(value, proposal.size())), section, key);
        if (again.escaped) return Value(std::string());
        value = trim(text_of(again.value));
      }
    }
    ALERT("inidef;selsezione:" + section + ";selchiave:" + key + ";selvalore:" + value);
    // A file that cannot be written keeps the value in memory for this run.
    (void)store_main_ini_key(section, key, value);
    stored = value;
  }
  if (numeric) {
    const std::string t = trim(*stored);
    char* end = nullptr;
    const double n = std::strtod(t.c_str(), &end);
    return Value(
        platform::core::Number{end != nullptr && *end == '\0' && !t.empty() ? n : 0.0, 10, 0});
  }
  return Value(*stored);
}

std::string issuer_value_problem(const std::string& key, const std::string& value) {
  const std::string k = lower(key);
  const std::string v = trim(value);
  for (const auto& [name, placeholder] : kPlaceholders)
    if (k == name && !v.empty() && lower(v) == lower(placeholder))
      return "e' il valore di esempio, inserire il dato vero";
  if (k == "mycf" && (v.empty() || !CHKCF(v))) return "codice fiscale errato";
  if (k == "mypiva" && (v.empty() || !CHKIVA(v))) return "partita IVA errata";
  if (k == "myiban" && !v.empty() && !valid_iban(v)) return "IBAN errato (cifre di controllo)";
  return {};
}

bool valid_iban(const std::string& iban) {
  std::string s;
  for (char c : iban) {
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    s += c;
  }
  if (s.size() < 15 || s.size() > 34) return false;
  if (!(s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z' && s[2] >= '0' && s[2] <= '9' &&
        s[3] >= '0' && s[3] <= '9'))
    return false;
  // An Italian IBAN has a fixed length.
  if (s.compare(0, 2, "IT") == 0 && s.size() != 27) return false;
  int remainder = 0;
  for (char c : s.substr(4) + s.substr(0, 4)) {
    const int digit_value = c <= '9' ? c - '0' : c - 'A' + 10;
    remainder = (remainder * (digit_value >= 10 ? 100 : 10) + digit_value) % 97;
  }
  return remainder == 1;
}

std::string INIOUTDEV(const std::optional<std::string>& device) {
  ROUTINE("INIOUTDEV");
  return SETDEV(text_key("print", "outdev", "PDF", device));
}
std::string INICOLBROWSE(const std::optional<std::string>& colours) {
  ROUTINE("INICOLBROWSE");
  return text_key("colors", "colbrowse", "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG", colours);
}
std::string INICOLDELETE(const std::optional<std::string>& colours) {
  ROUTINE("INICOLDELETE");
  return text_key("colors", "coldelete", "R/N,R+/N", colours);
}
std::string INIME() {
  ROUTINE("INIME");
  return text_key("me", "tipo", "1");
}
std::string INIBKUPDIR(const std::optional<std::string>& folder) {
  ROUTINE("INIBKUPDIR");
  return expand_one_variable(text_key("backup", "bkupdir", "c:\\tmp\\", folder));
}
std::string INIPREFBKUP(const std::optional<std::string>& prefix) {
  ROUTINE("INIPREFBKUP");
  return text_key("backup", "prefbkup", "PLANZOTI", prefix);
}
std::string INIPDFMAKE(const std::optional<std::string>& command) {
  ROUTINE("INIPDFMAKE");
  // A program to run: never one another member wrote into main.ini.
  if (auto own = user_setting("pdf", "pdfmake")) return trim(*own);
  return trim(vetted("pdf", "pdfmake", text_key("pdf", "pdfmake", "", command), {}).value_or(""));
}
std::string XMLINI() {
  ROUTINE("XMLINI");
  return text_key("xml", "xmlini", "?xml version=\"1.0\" encoding=\"utf-8\"?");
}
std::string XMLSTYLESHEET() {
  ROUTINE("XMLSTYLESHEET");
  return text_key("xml", "xml-stylesheet",
                  "?xml-stylesheet type=\"text/xsl\" href=\"fatturapa_v1.2.xsl\"?");
}
std::string XMLNSDS() {
  ROUTINE("XMLNSDS");
  return text_key("xml", "xmlns-ds", "http://www.w3.org/2000/09/xmldsig#");
}
std::string XMLNSP() {
  ROUTINE("XMLNSP");
  return text_key("xml", "xmlns-p",
                  "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2");
}
std::string XMLNSXSI() {
  ROUTINE("XMLNSXSI");
  return text_key("xml", "xmlns-xsi", "http://www.w3.org/2001/XMLSchema-instance");
}
std::string FPA() {
  ROUTINE("FPA");
  return text_key("xml", "versioneFPA", "FPA12");
}
std::string FPR() {
  ROUTINE("FPR");
  return text_key("xml", "versioneFPR", "FPR12");
}
std::string MYNAZIONE() {
  ROUTINE("MYNAZIONE");
  return text_key(kFe, "mynazione", "IT");
}
std::string MYCF() {
  ROUTINE("MYCF");
  return text_key(kFe, "mycf", "aaaaaa##a##a###a");
}
std::string MYPIVA() {
  ROUTINE("MYPIVA");
  return text_key(kFe, "mypiva", "###########");
}
std::string MYNOME() {
  ROUTINE("MYNOME");
  return text_key(kFe, "mynome", pad_right("ilmionome", 36));
}
std::string MYCOGNOME() {
  ROUTINE("MYCOGNOME");
  return text_key(kFe, "mycognome", pad_right("ilmiocognome", 33));
}
std::string MYTITOLO() {
  ROUTINE("MYTITOLO");
  return text_key(kFe, "mytitolo", "ilmiotitolo");
}
std::string MYIND() {
  ROUTINE("MYIND");
  return text_key(kFe, "myinf", pad_right("lamiavia, innrcivico", 37));
}
std::string MYCAP() {
  ROUTINE("MYCAP");
  return text_key(kFe, "mycap", "#####");
}
std::string MYCMN() {
  ROUTINE("MYCMN");
  return text_key(kFe, "mycmn", pad_right("ilniocomune", 37));
}
std::string MYSP() {
  ROUTINE("MYSP");
  return text_key(kFe, "mysp", "MI");
}
std::string MYCELLULARE() {
  ROUTINE("MYCELLULARE");
  return text_key(kFe, "mycellulare", pad_right("nrtelefono", 21));
}
std::string MYEMAIL() {
  ROUTINE("MYEMAIL");
  return text_key(kFe, "myemail", pad_right("lamiamail-ma-non-la-mai-pec", 49));
}
std::string MYREGIMEFISCALE() {
  ROUTINE("MYREGIMEFISCALE");
  return text_key(kFe, "myregimefiscale", "RF01");
}
std::string MYTIPORITENUTA() {
  ROUTINE("MYTIPORITENUTA");
  return text_key(kFe, "mytiporitenuta", "RT01");
}
std::string MYTIPODOCUMENTO() {
  ROUTINE("MYTIPODOCUMENTO");
  return text_key(kFe, "mytipodocumento", "TD01");
}
std::string MYCAUSALEPAGAMENTO() {
  ROUTINE("MYCAUSALEPAGAMENTO");
  return text_key(kFe, "mycausalepagamento", "A");
}
std::string MYTIPOPAGAMENTO() {
  ROUTINE("MYTIPOPAGAMENTO");
  return text_key(kFe, "mytipopagamento", "TP02");
}
std::string MYBANCA() {
  ROUTINE("MYBANCA");
  return text_key(kFe, "mybanca", "Banca Popolare di Tessavino");
}
std::string MYIBAN() {
  ROUTINE("MYIBAN");
  return text_key(kFe, "myiban", "IT00X0000000000000000000000");
}
std::string MYCCINTESTATOA() {
  ROUTINE("MYCCINTESTATOA");
  return text_key(kFe, "myccitestatoa", "Ing. Ermide Palvo Velcastro");
}
std::string MYCHKXML() {
  ROUTINE("MYCHKXML");
  return text_key(
      kFe, "mychkxml",
      std::string("https://") + kPortal + "/SdI2FatturaPAWeb/ControllaFatturaAction.do");
}
std::string MYVIEWXML() {
  ROUTINE("MYVIEWXML");
  return text_key(kFe, "myviewxml",
                  std::string("https://") + kPortal +
                      "/SdI2FatturaPAWeb/AccediAlServizioAction.do?pagina=visualizza_file_sdi");
}
std::string MYCHKSENDXML() {
  ROUTINE("MYCHKSENDXML");
  return text_key(kFe, "mychksendxml",
                  std::string("https://") + kPortal + "/SdI2FatturaPAWeb/login.jsp");
}
std::string MYALBO() {
  ROUTINE("MYALBO");
  return text_key(kFe, "myalbo", pad_right("ilmioordineprofessionale", 50));
}
std::string MYALBOSP() {
  ROUTINE("MYALBOSP");
  return text_key(kFe, "myalbosp", "MI");
}
std::string MYALBONRISCR() {
  ROUTINE("MYALBONRISCR");
  return text_key(kFe, "myalboiscr", "0000000");
}
platform::core::Date MYALBODATAISCR() {
  ROUTINE("MYALBODATAISCR");
  return platform::core::Date::from_text(text_key(kFe, "myalbodataiscr", "gg-mm-aaaa"));
}
std::string MYTIPOCASSA() {
  ROUTINE("MYTIPOCASSA");
  return text_key(kFe, "mytipocassa", "TC04");
}
std::string MYMODALITAPAGAMENTO() {
  ROUTINE("MYMODALITAPAGAMENTO");
  return text_key(kFe, "mymodalitapagamento", "MP05");
}

std::string MYRASUCASSA() {
  ROUTINE("MYRASUCASSA");
  return "";
}
std::string MYESIGIBILITAIVA(bool split) {
  ROUTINE("MYESIGIBILITAIVA");
  return split ? "S" : "I";
}
std::string MYRIFERNORSPLIPAY(bool split) {
  ROUTINE("MYRIFERNORSPLIPAY");
  return split ? "operazione soggetta alla scissione dei pagamenti ai sensi art. 17 ter DPR 633/72"
               : "";
}

namespace {
std::string work_subfolder(const char* name, bool full) {
  if (!full) return std::string("./") + name + "/";
  return (std::filesystem::current_path() / name).string() + "/";
}
}  // namespace

namespace {
std::string& xml_data_folder() {
  static std::string folder;
  return folder;
}
}  // namespace

void set_xml_data_folder(const std::string& folder) {
  xml_data_folder() = folder;
}

std::string MYXMLDIR(bool full) {
  ROUTINE("MYXMLDIR");
  const std::string& data = xml_data_folder();
  if (data.empty()) return work_subfolder("xml", full);
  std::filesystem::path folder(data);
  if (full && folder.is_relative()) folder = std::filesystem::current_path() / folder;
  return (folder / "xml").string() + "/";
}
std::string MYPDFDIR(bool full) {
  ROUTINE("MYPDFDIR");
  return work_subfolder("pdf", full);
}

std::string expand_one_variable(const std::string& value) {
  const auto first = value.find('%');
  if (first != std::string::npos) {
    const auto second = value.find('%', first + 1);
    if (second != std::string::npos) {
      const std::string name = value.substr(first + 1, second - first - 1);
      return trim(platform::os::environment(name) + value.substr(second + 1));
    }
  }
  return trim(value);
}
