/*
 * Switches the data folder during the run. Both entry points first close every open table, then
 * extract either the test archive or a chosen backup, point SETUPDIR at the extracted folder and
 * rerun SETUP. A failed extraction goes through cannot_go_on, which shows an alert, restores the
 * underline cursor and throws ProgramExit with code 1.
 */
#include "shell/datafolder.h"

#include "backup/backup.h"
#include "backup/testarchive.h"
#include "datamodel/align.h"
#include "datamodel/setup.h"
#include "lib/win/alert.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"

namespace con = platform::console;

namespace {

[[noreturn]] void cannot_go_on() {
  ALERT("ERRORE: non è possibile proseguire"_cp);
  con::console().set_cursor_shape(con::CursorShape::kUnderline);
  throw platform::core::ProgramExit{1};
}

}  // namespace

int& CHIUDICONZIP() {
  ROUTINE("CHIUDICONZIP");
  // The flag lives in this function-local static, and callers read and write it through the
  // returned reference.
  static int open = 0;
  return open;
}

void MYOPENTEST() {
  ROUTINE("MYOPENTEST");
  close_all_tables();
  if (!ESTRAITEST()) cannot_go_on();
  CHK_FILEALLINEA("PLANZOTI", TESTDIR());
  // Set only after ESTRAITEST succeeded, because a failed extraction throws before reaching this
  // line.
  CHIUDICONZIP() = 1;
  SETUPDIR(TESTDIR());
  (void)SETUP(false, false);
}

void MYOPENZIP() {
  ROUTINE("MYOPENZIP");
  close_all_tables();
  switch (extract_chosen_backup()) {
    case ExtractOutcome::extracted:
      SETUPDIR(EXTRACTDIR());
      break;
    // SETUP still runs below, on the folder that was already in use.
    case ExtractOutcome::none_chosen:
      // Esc in the chooser: back to the menu on the data in use.
      break;
    case ExtractOutcome::failed:
      cannot_go_on();
  }
  (void)SETUP(false, false);
}
