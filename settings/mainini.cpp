#include "settings/mainini.h"

#include <cstdlib>
#include <filesystem>

#include "lib/get/winget.h"
#include "lib/str/str.h"
#include "lib/win/alert.h"
#include "platform/core/cp437.h"
#include "platform/os/environment.h"
#include "settings/screen.h"

using platform::core::Value;

namespace {

using platform::core::trim;

std::string padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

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
constexpr const char* kPortal = "ivaservizi.agenziaentrate.gov.it";

}  // namespace

IniModel& AINI() {
  static IniModel model;
  return model;
}

bool INIREAD() {
  AINI() = INILOAD(kMainIni);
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
  const bool numeric = type == "N" || type == "n";
  std::optional<std::string> stored = INIGET(AINI(), section, IniRef(key));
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
    const std::string value = trim(text_of(WINCAMPO(Value(proposal), section, key)));
    ALERT("inidef;selsezione:" + section + ";selchiave:" + key + ";selvalore:" + value);
    INIPUT(AINI(), section, key, value);
    // A file that cannot be written keeps the value in memory for this run.
    (void)INISAVE(AINI(), kMainIni);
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

std::string INIOUTDEV(const std::optional<std::string>& device) {
  return SETDEV(text_key("print", "outdev", "PDF", device));
}
std::string INICOLBROWSE(const std::optional<std::string>& colours) {
  return text_key("colors", "colbrowse", "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG", colours);
}
std::string INICOLDELETE(const std::optional<std::string>& colours) {
  return text_key("colors", "coldelete", "R/N,R+/N", colours);
}
std::string INIME() {
  return text_key("me", "tipo", "1");
}
std::string INIBKUPDIR(const std::optional<std::string>& folder) {
  return expand_one_variable(text_key("backup", "bkupdir", "c:\\tmp\\", folder));
}
std::string INIPREFBKUP(const std::optional<std::string>& prefix) {
  return text_key("backup", "prefbkup", "PLANZOTI", prefix);
}
std::string INIPDFMAKE(const std::optional<std::string>& command) {
  return trim(text_key("pdf", "pdfmake", "", command));
}
std::string XMLINI() {
  return text_key("xml", "xmlini", "?xml version=\"1.0\" encoding=\"utf-8\"?");
}
std::string XMLSTYLESHEET() {
  return text_key("xml", "xml-stylesheet",
                  "?xml-stylesheet type=\"text/xsl\" href=\"fatturapa_v1.2.xsl\"?");
}
std::string XMLNSDS() {
  return text_key("xml", "xmlns-ds", "http://www.w3.org/2000/09/xmldsig#");
}
std::string XMLNSP() {
  return text_key("xml", "xmlns-p",
                  "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2");
}
std::string XMLNSXSI() {
  return text_key("xml", "xmlns-xsi", "http://www.w3.org/2001/XMLSchema-instance");
}
std::string FPA() {
  return text_key("xml", "versioneFPA", "FPA12");
}
std::string FPR() {
  return text_key("xml", "versioneFPR", "FPR12");
}
std::string MYNAZIONE() {
  return text_key(kFe, "mynazione", "IT");
}
std::string MYCF() {
  return text_key(kFe, "mycf", "aaaaaa##a##a###a");
}
std::string MYPIVA() {
  return text_key(kFe, "mypiva", "###########");
}
std::string MYNOME() {
  return text_key(kFe, "mynome", padded("ilmionome", 36));
}
std::string MYCOGNOME() {
  return text_key(kFe, "mycognome", padded("ilmiocognome", 33));
}
std::string MYTITOLO() {
  return text_key(kFe, "mytitolo", "ilmiotitolo");
}
std::string MYIND() {
  return text_key(kFe, "myinf", padded("lamiavia, innrcivico", 37));
}
std::string MYCAP() {
  return text_key(kFe, "mycap", "#####");
}
std::string MYCMN() {
  return text_key(kFe, "mycmn", padded("ilniocomune", 37));
}
std::string MYSP() {
  return text_key(kFe, "mysp", "MI");
}
std::string MYCELLULARE() {
  return text_key(kFe, "mycellulare", padded("nrtelefono", 21));
}
std::string MYEMAIL() {
  return text_key(kFe, "myemail", padded("lamiamail-ma-non-la-mai-pec", 49));
}
std::string MYREGIMEFISCALE() {
  return text_key(kFe, "myregimefiscale", "RF01");
}
std::string MYTIPORITENUTA() {
  return text_key(kFe, "mytiporitenuta", "RT01");
}
std::string MYTIPODOCUMENTO() {
  return text_key(kFe, "mytipodocumento", "TD01");
}
std::string MYCAUSALEPAGAMENTO() {
  return text_key(kFe, "mycausalepagamento", "A");
}
std::string MYTIPOPAGAMENTO() {
  return text_key(kFe, "mytipopagamento", "TP02");
}
std::string MYBANCA() {
  return text_key(kFe, "mybanca", "Banca Popolare di Tessavino");
}
std::string MYIBAN() {
  return text_key(kFe, "myiban", "IT00X0000000000000000000000");
}
std::string MYCCINTESTATOA() {
  return text_key(kFe, "myccitestatoa", "Ing. Ermide Palvo Velcastro");
}
std::string MYCHKXML() {
  return text_key(kFe, "mychkxml",
                  std::string("https://") + kPortal + "/SdI2FatturaPAWeb/ControllaFatturaAction.do");
}
std::string MYVIEWXML() {
  return text_key(kFe, "myviewxml",
                  std::string("https://") + kPortal +
                      "/SdI2FatturaPAWeb/AccediAlServizioAction.do?pagina=visualizza_file_sdi");
}
std::string MYCHKSENDXML() {
  return text_key(kFe, "mychksendxml",
                  std::string("https://") + kPortal + "/SdI2FatturaPAWeb/login.jsp");
}
std::string MYALBO() {
  return text_key(kFe, "myalbo", padded("ilmioordineprofessionale", 50));
}
std::string MYALBOSP() {
  return text_key(kFe, "myalbosp", "MI");
}
std::string MYALBONRISCR() {
  return text_key(kFe, "myalboiscr", "0000000");
}
platform::core::Date MYALBODATAISCR() {
  return platform::core::Date::from_text(text_key(kFe, "myalbodataiscr", "gg-mm-aaaa"));
}
std::string MYTIPOCASSA() {
  return text_key(kFe, "mytipocassa", "TC04");
}
std::string MYMODALITAPAGAMENTO() {
  return text_key(kFe, "mymodalitapagamento", "MP05");
}

std::string MYRASUCASSA() {
  return "";
}
std::string MYESIGIBILITAIVA(bool split) {
  return split ? "S" : "I";
}
std::string MYRIFERNORSPLIPAY(bool split) {
  return split ? "operazione soggetta alla scissione dei pagamenti ai sensi art. 17 ter DPR 633/72"
               : "";
}

namespace {
std::string work_subfolder(const char* name, bool full) {
  if (!full) return std::string("./") + name + "/";
  return (std::filesystem::current_path() / name).string() + "/";
}
}  // namespace

std::string MYXMLDIR(bool full) {
  return work_subfolder("xml", full);
}
std::string MYPDFDIR(bool full) {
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
