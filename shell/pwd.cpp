#include "shell/pwd.h"

#include <sodium.h>

#include <optional>
#include <stdexcept>

#include "datamodel/lockrec.h"
#include "datamodel/tablescope.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/read.h"
#include "lib/get/winget.h"
#include "lib/tb/filebrowse.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/program_exit.h"
#include "platform/os/environment.h"
#include "settings/secrets.h"

using db::field;

namespace {

constexpr std::size_t kNameWidth = 12;
// Every password the program stores can be typed: the field scrolls.
constexpr std::size_t kTypedWidth = kPasswordWidth;
constexpr const char* kTypedPicture = "@!S20";
constexpr const char* kCellPicture = "@!S8";

std::string uname;  // the user name entered at the last login

using platform::core::fit;

void init_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// Writes the fields of the current record, already locked, and commits;
// false (after the error box) when they could not be written.
bool write_locked(pd::WorkArea& a, const std::vector<std::pair<const char*, Value>>& values) {
  for (const auto& [name, value] : values)
    if (!db::store(a, name, value)) return false;
  return db::commit(a);
}

bool table_empty(pd::WorkArea& a) {
  (void)a.go_top();
  return a.eof();
}

// An empty users table gets the administrator with the password of the
// secret setting; he logs in at the next start.
[[noreturn]] void create_administrator(pd::WorkArea& a) {
  const std::string password = SECRET(secret::kAdminPassword, kAdminPasswordDefault);
  bool made = false;
  if (ADD_REC(5)) {
    made = write_locked(a, {{"UTENTE", std::string("ADMIN")},
                            {"PASSWORD", password_hash(password)},
                            {"LIVELLO", platform::core::Number{9, 1, 0}},
                            {"ENABLEEDIT", true}});
    made = db::unlock_record(a, a.recno()) && made;
  }
  if (made) {
    ALERT(
        "Mancano le password: Assegnato utente ADMIN;"
        "la password è quella di amministratore in secrets.ini"_cp);
  } else {
    ALERT("Mancano le password: impossibile assegnare l'utente ADMIN");
  }
  throw platform::core::ProgramExit{0};
}

// Replaces a password still stored in clear by its hash; left for the next
// login when the record is in use elsewhere.
void upgrade_clear_password(pd::WorkArea& a, std::string_view typed) {
  const std::uint32_t recno = a.recno();
  const bool held = a.is_locked(recno);
  if (!held && !REC_LOCK(1)) return;
  // One not written stays in clear until a later login (the error box said
  // why).
  (void)write_locked(a, {{"PASSWORD", password_hash(typed)}});
  if (!held) (void)db::unlock_record(a, recno);
}

// One-field entry at a window position; Esc keeps the value it had (and
// the answer is false).
bool edit_one(const WinRecord& w, int row, int col, Value& value, bool secret) {
  lib::get::GetList list;
  lib::get::FieldDef d;
  d.row = w.top + row;
  d.col = w.left + col;
  d.access = lib::get::var_access(value);
  d.name = secret ? "password" : "utente";
  d.picture = secret ? kTypedPicture : "@!";
  d.color = w.body_colour;
  d.secret = secret;
  list.emplace_back(std::move(d));
  lib::get::show_field(list.back());
  return !lib::get::read_modal(list).escaped;
}

// Stores a new password for the user `name` (the row is found again and
// locked); false when it could not be written.
bool store_password(const std::string& name, std::string_view typed) {
  TableScope scope("PWD");
  if (!scope.ok() || !SEEKIN(fit(name_form(name), kNameWidth), db::OrderRef(1))) return false;
  pd::WorkArea& a = db::area();
  if (!REC_LOCK(1)) return false;
  const bool written = write_locked(a, {{"PASSWORD", password_hash(typed)}});
  return db::unlock_record(a, a.recno()) && written;
}

// The password shipped with the program is in every copy of it: whoever
// logs in with it chooses another before going on. False when none was
// chosen (Esc) or it could not be stored.
bool replace_shipped_password(const std::string& name) {
  WinRecord w = WINOPEN(
      9, 4, 17, 75,
      {.title = "NUOVA PASSWORD", .frame_colour = "GR+/W,W/GR+", .body_colour = "N/W,N/BG"});
  WINSAY(w, 1, 2, "La password usata è quella fornita con il programma:"_cp.str());
  WINSAY(w, 2, 2, std::string("sceglierne una nuova (Esc per uscire)."));
  WINSAY(w, 4, 2, std::string("NUOVA PASSWORD:"));
  WINSAY(w, 6, 2, std::string("CONFERMA:"));
  bool stored = false;
  for (;;) {
    Value first = std::string(kTypedWidth, ' ');
    Value again = std::string(kTypedWidth, ' ');
    if (!edit_one(w, 4, 20, first, true) || !edit_one(w, 6, 20, again, true)) break;
    const std::string chosen = name_form(first.as_text());
    if (chosen.empty() || chosen == name_form(kAdminPasswordDefault)) {
      ALERT("La nuova password non può essere vuota;né quella fornita con il programma"_cp);
    } else if (chosen != name_form(again.as_text())) {
      ALERT("Le due password non coincidono");
    } else {
      stored = store_password(name, first.as_text());
      if (!stored) ALERT("Impossibile registrare la nuova password");
      break;
    }
  }
  WINCLOSE(w);
  return stored;
}

}  // namespace

std::string trimmed(std::string_view text) {
  return platform::core::trim(text);
}

// Passwords compare so too, as the entry field's picture shows them.
std::string name_form(std::string_view text) {
  std::string s = trimmed(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string password_hash(std::string_view typed) {
  init_sodium();
  const std::string text = name_form(typed);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, text.data(), text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool is_password_hash(std::string_view stored) {
  return trimmed(stored).starts_with("$argon2id$");
}

bool password_matches(std::string_view stored, std::string_view typed) {
  const std::string text = name_form(typed);
  const std::string kept = trimmed(stored);
  if (!is_password_hash(kept)) return name_form(kept) == text;
  init_sodium();
  return crypto_pwhash_str_verify(kept.c_str(), text.data(), text.size()) == 0;
}

bool check_user(std::string_view name, std::string_view password) {
  PWDLEVEL(0);
  PWDEDITABLE(false);
  TableScope scope("PWD");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  if (table_empty(a)) create_administrator(a);
  const std::string wanted = name_form(name);
  if (!SEEKIN(fit(wanted, kNameWidth), db::OrderRef(1))) return false;
  const std::string stored = field(a, "PASSWORD").as_text();
  if (name_form(field(a, "UTENTE").as_text()) != wanted || !password_matches(stored, password))
    return false;
  if (!is_password_hash(stored)) upgrade_clear_password(a, password);
  PWDLEVEL(static_cast<int>(field(a, "LIVELLO").as_double()));
  PWDEDITABLE(field(a, "ENABLEEDIT").as_bool());
  return true;
}

bool access_editor(const char* alias, const TbColumns& columns, const char* help_file,
                   TbKeyMethods keys) {
  TableScope scope(alias);
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::uint32_t back = a.recno();
  WinRecord w = WINOPEN(9, 4, 22, 76,
                        {.title = "MODIFICA LIVELLI DI ACCESSO",
                         .frame_colour = "W/R,R/W",
                         .body_colour = "N/W,N/BG",
                         .shadow = true});
  keys.insert(keys.begin(), {key::AltF1,
                             [help_file](TBrowse&) -> std::optional<bool> {
                               LEGGIMI(help_file);
                               return true;
                             },
                             "AltF1=Help"});
  auto b = TBMAKE(columns, w);
  const bool left = TBACTIVATE(*b, keys);
  WINCLOSE(w);
  (void)a.go_to(back);
  return left;
}

bool PASSWORD() {
  ROUTINE("PASSWORD");
  con::Console& c = con::console();
  const con::CursorShape shape =
      c.set_cursor_shape(lib::get::insert_shape(lib::get::read_settings().insert));
  Value name = fit(name_form(platform::os::environment("USERNAME")), kNameWidth);
  Value typed = std::string(kTypedWidth, ' ');
  WinRecord w = WINOPEN(
      8, 2, 14, 75,
      {.title = "CONTROLLO ACCESSI", .frame_colour = "GR+/W,W/GR+", .body_colour = "N/W,N/BG"});
  WINSAY(w, 2, 2, std::string("UTENTE:"));
  WINSAY(w, 4, 2, std::string("PASSWORD:"));
  bool ok = false;
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    edit_one(w, 2, 15, name, false);
    edit_one(w, 4, 15, typed, true);
    uname = fit(name.as_text(), kNameWidth);
    if (!trimmed(uname).empty()) {
      ok = check_user(uname, typed.as_text());
      if (ok && name_form(typed.as_text()) == name_form(kAdminPasswordDefault) &&
          !replace_shipped_password(uname)) {
        // Without a new password there is no going on.
        PWDLEVEL(0);
        PWDEDITABLE(false);
        ok = false;
        attempt = 3;
      }
    } else {
      PWDLEVEL(0);
      PWDEDITABLE(false);
    }
    if (ok) {
      WINSAY(w, 4, 40, std::string("** OK **"));
    } else {
      WINSAY(w, 4, 40, std::string("** E R R A T A **"));
      c.tone(2000, 0);
    }
  }
  typed = std::string();
  c.set_cursor_shape(shape);
  WINCLOSE(w);
  return ok;
}

std::string USERNAME() {
  ROUTINE("USERNAME");
  return fit(uname, kNameWidth);
}

void apply_login_rights() {
  EDITABLE(PWDEDITABLE() && PWDLEVEL() >= 8);
}

bool CAMBIOUTENTE() {
  ROUTINE("CAMBIOUTENTE");
  // A failed change never goes on with the rights of the previous user.
  if (!PASSWORD()) throw platform::core::ProgramExit{1};
  apply_login_rights();
  return true;
}

bool PWD() {
  ROUTINE("PWD");
  if (PWDLEVEL() == 9) PWD_TAB();
  return true;
}

bool PWD_TAB() {
  ROUTINE("PWD_TAB");
  if (PWDLEVEL() != 9) return false;
  TbColumns columns = {
      {.heading = "UTENTE", .field = "UTENTE", .editable = true, .picture = "@!"},
      // The stored hash is never shown: the cell offers an empty entry, and
      // what is typed there is stored as its hash; nothing typed keeps the
      // stored password.
      {.heading = "PASSWORD",
       .data = [](const std::optional<Value>& v) -> Value {
         if (v && !trimmed(v->as_text()).empty())
           (void)db::area().put("PASSWORD", password_hash(v->as_text()));
         return std::string(kTypedWidth, ' ');
       },
       .editable = true,
       .picture = kCellPicture,
       .secret = true},
      {.heading = "LIVELLO;ACCESSO", .field = "LIVELLO", .editable = true, .picture = "9"},
      {.heading = "ABILITA;MODIFICHE",
       .footing = "t=Si;f=No",
       .field = "ENABLEEDIT",
       .editable = true},
  };
  return access_editor("PWD", columns, "PWD.HLP",
                       {{key::F2,
                         [](TBrowse& br) -> std::optional<bool> {
                           if (PWDLEVEL() != 9 || !TBEDITABLE(br)) return false;
                           TbAreaScope in(br);
                           pd::WorkArea& t = db::area();
                           // A user that could not be added is told in the
                           // error box.
                           if (ADD_REC(1)) {
                             (void)db::commit(t);
                             (void)db::unlock_record(t, t.recno());
                           }
                           return true;
                         },
                         "F2=Inserisce"},
                        {key::F3,
                         [](TBrowse& br) -> std::optional<bool> {
                           TbAreaScope in(br);
                           if (!TBEDITABLE(br) || db::area().eof()) return false;
                           if (ALERT("Confermi cancellazione Utente", {"No", "Si"}) == 2)
                             LOCKBLKREC();
                           return true;
                         },
                         "F3=Cancella"}});
}
