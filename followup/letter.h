// What the reminder and recall printouts share: the settings they read, the
// letter page and the small helpers that lay out report lines.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/win/win.h"
#include "platform/core/date.h"
#include "platform/core/money.h"

namespace platform::dbf {
class WorkArea;
}

namespace followup {

// The settings record as the reminders and recalls read it; the editor's
// defaults until the record exists.
struct LetterSettings {
  int maxline = 58;
  std::string heading = "Studio Dentistico Dr.";  // HDRSTP
  std::array<std::string, 6> letterhead;          // M1 to M6, control bytes blanked
  std::string place;                              // D1, trimmed
  std::string reminder_text;                      // TXTSOLLECI
  std::string reminder_postscript;                // PSSOLL
  int reminder_copies = 1;                        // NCS
  std::string recall_text;                        // TXTRICHIAM
  std::string recall_postscript;                  // PSRICH
  int recall_copies = 1;                          // NCR
};
LetterSettings letter_settings();

// The first record of the current work area in order 1; when there is
// none, the notice "OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE"
// and false.
bool first_record();

// Starts the print job of a run in its progress window, with the printer
// set-up of a list (compressed) or of letters (quality) and the PC-8 line
// printer typeface: the codes that undo it. When the job cannot start,
// "INTERRUZIONE", the window closed and nothing.
std::optional<std::string> start_job(WinRecord& w, bool list);

// One letter page: the letterhead after 10 blanks, the four address lines
// after 48, the date line, the caller's lines before the subject, the
// subject text wrapped at 45 (its further lines after 24 blanks), the
// caller's lines after it, the post-scriptum wrapped at 45 after 24 blanks
// (at least one line), then the eject. Address and caller lines go out as
// given: the caller has cleaned its table values.
void letter_page(const LetterSettings& s, const std::array<std::string, 4>& address,
                 const std::vector<std::string>& before_subject, const std::string& subject_text,
                 const std::vector<std::string>& after_subject, const std::string& postscript);

// A table value without control bytes and outer blanks.
std::string clean(std::string_view value);

// Whom a letter goes to: the address fields of a patient or quote record,
// each cleaned.
struct Addressee {
  std::string titolo, cognome, nome, indirizzo, cap, citta, sp;
};
void read_addressee(platform::dbf::WorkArea& a, Addressee& to);
// `text` written over `line` from 1-based `column`, the line lengthened when
// it runs past the end.
std::string put(std::string line, int column, std::string_view text);
// dd-mm-yyyy; blank digits (the dashes kept) for the empty date.
std::string dmy(platform::core::Date d);
// An amount with the picture ("@EZ 999,999.99" and the like): blank when zero.
std::string amount(platform::core::Money m, const char* picture = "@EZ 999,999.99");

}  // namespace followup
