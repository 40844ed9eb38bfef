// The settings file main.ini of the working folder, shared by every
// workstation: loaded into memory, read key by key (read again when the file
// changed since), and grown key by key. A missing key is created on first
// use after the user has confirmed or edited its default; the save changes
// only that key in the file as it stands then.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "settings/ini.h"

inline constexpr const char* kMainIni = "main.ini";

// The whole file in memory; every getter reads it. What is put into it
// directly is judged as what it was read from (trusted_setting).
IniModel& AINI();

// The stored value of a key, main.ini read again first when another
// workstation (or an editor) changed it since it was read; nothing when the
// key is missing.
std::optional<std::string> main_ini_get(const std::string& section, const std::string& key);
// While one lives, main.ini is looked at for changes once, at the first
// read: a caller reading many keys in one go (an invoice file) sees them
// all from one version of the file and pays one look, not one per key.
class MainIniReading {
 public:
  MainIniReading();
  ~MainIniReading();
  MainIniReading(const MainIniReading&) = delete;
  MainIniReading& operator=(const MainIniReading&) = delete;
};

// Applies `change` to main.ini as it stands now, under the file's lock, and
// replaces it atomically, so keys other workstations stored meanwhile stay;
// the model in memory becomes the file's. When the file cannot be written
// the change is made in memory only, for this run, and the answer is false;
// the user is told which file and why, once until a save goes through.
bool store_main_ini(const std::function<void(IniModel&)>& change);
// Saves an edit of the whole file, from the text `before` the editor
// started on to `after`, key by key onto main.ini as it stands now: the
// keys the edit added, changed or removed, and nothing else, so what other
// workstations stored meanwhile stays. Same lock and same report of a
// refusal as store_main_ini; false when refused.
bool store_main_ini_edit(const std::string& before, const std::string& after);
bool store_main_ini_key(const std::string& section, const std::string& key,
                        const std::string& value);

// This user's own settings file, for the keys that name a program to run
// or a device to write: $XDG_CONFIG_HOME/planzoti/main.ini, else
// ~/.config/planzoti/main.ini.
std::filesystem::path user_settings_file();

// The value of a key that names a program to run or a device path to write
// ([pdf] pdfmake, [print] lpt1 to lpt4), never one another user chose: from
// this user's own settings file when it holds the key, else from main.ini
// only when it is this user's choice: read from a main.ini that no other
// user could write nor put under its name when it was read (the file and
// its folder this user's alone, as their descriptors said), or stored by
// this run (typed or confirmed by the user). So the main.ini of a folder
// the practice's group writes never gives these keys, even as a file of
// this user's: his own program may have rewritten what a colleague planted,
// and the colleague can rename it into place. The verdict goes with
// the values read: a main.ini removed, renamed or replaced since changes
// nothing, until a new read brings new values with a verdict of their own.
// A value another member may have put in main.ini is not used: the user is
// told, once a run and key, which key and why, and the answer is nothing.
// `needs_care` says which values need this (every one when empty).
std::optional<std::string> trusted_setting(
    const std::string& section, const std::string& key,
    const std::function<bool(const std::string&)>& needs_care = {});

// Loads main.ini and applies the screen keys, the output device and the
// colour keys (creating them when missing). Runs first thing at start-up.
bool INIREAD();

// The value of `key` in `section`, created after confirmation when missing.
// `type` "N" answers a number (text that is no number gives 0), otherwise
// the text as stored. A missing key without a default asks for one.
platform::core::Value INIDEF(const std::string& section, const std::string& key,
                             const std::optional<platform::core::Value>& default_value = {},
                             const std::string& type = "");

// Why a value of a [FatturaElettronica] key cannot go into an invoice: the
// shipped placeholder, a tax code or VAT number that the program's own checks
// refuse, an IBAN whose check digits are wrong. Empty when it can (or when
// the key has no such rule).
std::string issuer_value_problem(const std::string& key, const std::string& value);

// An IBAN by ISO 13616: country letters, two check digits, up to 30 letters
// and digits, the whole rearranged number mod 97 being 1. Blanks inside are
// ignored, letters in any case.
bool valid_iban(const std::string& iban);

// Getters of the keys, each INIDEF on its section, key and default. Those
// with an argument use it as the default only when the key must be created.
std::string INIOUTDEV(const std::optional<std::string>& device = {});
std::string INICOLBROWSE(const std::optional<std::string>& colours = {});
std::string INICOLDELETE(const std::optional<std::string>& colours = {});
std::string INIME();
std::string INIBKUPDIR(const std::optional<std::string>& folder = {});
std::string INIPREFBKUP(const std::optional<std::string>& prefix = {});
// [pdf] pdfmake under the rule of trusted_setting: "" when refused.
std::string INIPDFMAKE(const std::optional<std::string>& command = {});
std::string XMLINI();
std::string XMLSTYLESHEET();
std::string XMLNSDS();
std::string XMLNSP();
std::string XMLNSXSI();
std::string FPA();
std::string FPR();
std::string MYNAZIONE();
std::string MYCF();
std::string MYPIVA();
std::string MYNOME();
std::string MYCOGNOME();
std::string MYTITOLO();
std::string MYIND();
std::string MYCAP();
std::string MYCMN();
std::string MYSP();
std::string MYCELLULARE();
std::string MYEMAIL();
std::string MYREGIMEFISCALE();
std::string MYTIPORITENUTA();
std::string MYTIPODOCUMENTO();
std::string MYCAUSALEPAGAMENTO();
std::string MYTIPOPAGAMENTO();
std::string MYBANCA();
std::string MYIBAN();
std::string MYCCINTESTATOA();
std::string MYCHKXML();
std::string MYVIEWXML();
std::string MYCHKSENDXML();
std::string MYALBO();
std::string MYALBOSP();
std::string MYALBONRISCR();
platform::core::Date MYALBODATAISCR();
std::string MYTIPOCASSA();
std::string MYMODALITAPAGAMENTO();

// Constants of the invoice XML.
std::string MYRASUCASSA();
std::string MYESIGIBILITAIVA(bool split);
std::string MYRIFERNORSPLIPAY(bool split);

// The xml folder of the data folder in use: "./xml/" in the working folder,
// or with `full` the absolute folder of the XML files ending in "/".
std::string MYXMLDIR(bool full = false);
// The data folder in use ("" for the working folder), kept by SETUPDIR: the
// xml folder hangs from it, so a sandbox never writes the live XML files.
void set_xml_data_folder(const std::string& folder);
std::string MYPDFDIR(bool full = false);

// The value with one %VARIABLE% expanded: the variable's value followed by
// the text after the second "%" (the text before the first is dropped),
// trimmed. Exposed for the backup folder and its tests.
std::string expand_one_variable(const std::string& value);
