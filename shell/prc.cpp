/*
 * Decides whether a named procedure may run at the current user's level by seeking its row in the
 * table PRC, keyed by the upper-case name padded with blanks. When a level-9 user meets a
 * procedure with no row, that user is asked for its level, and the row is appended with today's
 * date. At every check, level 9 is also offered a box to change the stored level. gated wraps an
 * action in this check while the login is on. PRC_TAB passes the same check before it opens the
 * level editor through access_editor.
 */
#include "shell/prc.h"

#include "datamodel/pwdlevel.h"
#include "datamodel/tablescope.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/tb/filebrowse.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "shell/pwd.h"

namespace {

constexpr std::size_t kNameWidth = 20;

// For example, "setup_m" becomes "SETUP_M" followed by 13 blanks (20 − 7), matching the padded
// index key.
std::string key_of(std::string_view procedure) {
  std::string k = name_form(procedure);
  k.resize(kNameWidth, ' ');
  return k;
}

// A field that cannot be read counts as 0, which PRCENABLE treats as refused.
int stored_level(pd::WorkArea& a) {
  auto v = a.get("PWDLEVEL");
  return v.ok() ? static_cast<int>(v.value().as_double()) : 0;
}

int level_box(int level, const std::string& title, const std::string& prompt) {
  // The box starts at the given level and takes one digit, so the result is 0 to 9.
  const Value v = WINCAMPO(Number{static_cast<double>(level), 1, 0}, title, prompt, "9");
  return static_cast<int>(v.as_double());
}

// A procedure met for the first time gets its level from a level-9 user;
// 0 (refused) when the row cannot be appended.
int assign_level(pd::WorkArea& a, const std::string& procedure, int user) {
  int level = level_box(user, "LIVELLO ACCESSO", "LIVELLO ACCESSO");
  // Only level 9 reaches this function, so the clamp keeps any answer at or below the user's own
  // level.
  if (level > user) {
    ALERT("ERRORE: questa password ha MAXLIVELLO=" + std::to_string(user));
    level = user;
  }
  // When the append fails, 0 is returned, so the procedure is refused this time and the question
  // comes back at the next check.
  if (!ADD_REC(5)) return 0;
  (void)a.put("PRCNAME", procedure);
  (void)a.put("PWDLEVEL", Number{static_cast<double>(level), 1, 0});
  (void)a.put("DATA_INS", platform::core::Date::today());
  // A level that could not be written is not assigned (the error box said
  // why).
  const bool written = db::commit(a);
  (void)db::unlock_record(a, a.recno());
  // The record is unlocked before this test, so a failed commit still releases it.
  if (!written) return 0;
  ALERT("ASSEGNATO;LIVELLO=" + std::to_string(level) + ";PROCEDURA=" + procedure);
  return level;
}

// Level 9 may change a procedure's level at each check.
void offer_level_change(pd::WorkArea& a, const std::string& procedure) {
  // With no row, for example after a failed append, the change box is skipped.
  if (!SEEKIN(key_of(procedure), db::OrderRef(1))) return;
  const int before = stored_level(a);
  const int after = level_box(before, procedure + "() delta Livello:", procedure + "() Livello:");
  if (after == before) return;
  const std::uint32_t recno = a.recno();
  const bool held = a.is_locked(recno);
  // A lock that is already held is kept and left in place, and only a lock taken here is released.
  // When the lock is refused, the change is dropped without a message.
  if (!held && !REC_LOCK(1)) return;
  (void)a.put("PWDLEVEL", Number{static_cast<double>(after), 1, 0});
  (void)db::commit(a);
  if (!held) (void)db::unlock_record(a, recno);
}

}  // namespace

// Process-wide switch: a call with a value sets it, and a call without one returns the last value
// set (false until then).
bool login_on(std::optional<bool> flag) {
  static bool on = false;
  if (flag) on = *flag;
  return on;
}

bool PRCENABLE(std::string_view procedure) {
  ROUTINE("PRCENABLE");
  const int user = PWDLEVEL();
  const std::string name = name_form(procedure);
  TableScope scope("PRC");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  // Read afresh each time: another workstation or the editor may have
  // changed the level.
  int minimum = 0;
  // With no row, only level 9 creates one. Below 9 the minimum stays 0, so the procedure is
  // refused.
  if (SEEKIN(key_of(name), db::OrderRef(1))) {
    minimum = stored_level(a);
  } else if (user == 9) {
    minimum = assign_level(a, name, user);
  }
  // For example, a stored 7 allows users at 7, 8 and 9 and refuses 5, while a stored 0 refuses
  // every user, level 9 included.
  const bool allowed = minimum != 0 && minimum <= user;
  if (!allowed) ALERT("Funzione non abilitata con questo codice di accesso;Procedura:" + name);
  // This runs after allowed is computed, so a change takes effect from the next check; setting 0
  // here still lets this call through.
  if (user == 9) offer_level_change(a, name);
  return allowed;
}

std::function<void()> gated(std::string procedure, std::function<void()> action) {
  return [procedure = std::move(procedure), action = std::move(action)] {
    // With the login off, PRCENABLE is not called and the action always runs.
    if (!login_on() || PRCENABLE(procedure)) action();
  };
}

bool PRC() {
  ROUTINE("PRC");
  if (PWDLEVEL() == 9) PRC_TAB();
  return true;
}

bool PRC_TAB() {
  ROUTINE("PRC_TAB");
  // PRC_TAB is itself a row in PRC, so the first entry by level 9 asks for its level before the
  // editor opens.
  if (!PRCENABLE("PRC_TAB")) return true;
  // The row of the editor itself keeps its level here.
  const lib::get::Check not_own_row = [](const Value&) {
    // The check reads PRCNAME from the current record, so it applies row by row. The level and
    // update-date cells stay closed only where the trimmed name is exactly PRC.
    auto v = db::area().get("PRCNAME");
    return !(v.ok() && trimmed(v.value().as_text()) == "PRC");
  };
  TbColumns columns = {
      {.heading = "NOME;PROCEDURA", .footing = "auto", .field = "PRCNAME"},
      {.heading = "LIVELLO;ACCESSO",
       .field = "PWDLEVEL",
       .editable = true,
       .picture = "9",
       .when = not_own_row},
      {.heading = "DATA;AGGIORNAMENTO", .field = "DATA_UPD", .editable = true, .when = not_own_row},
      {.heading = "DATA;INSERIMENTO", .footing = "auto", .field = "DATA_INS"},
  };
  // The result says whether the browse was left with Esc, and PRC ignores it.
  return access_editor("PRC", columns, "PRC.HLP");
}
