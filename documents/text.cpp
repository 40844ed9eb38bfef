/*
 * Manages the TEXT table of standard texts and their immediate printing. TEXT opens a browse with
 * a preview and keys to insert, delete, print and edit the body. It returns whether a row was
 * chosen and restores the entry record on Esc. TXT_PRT reads the current text's type, subject and
 * body and takes the sender lines from CSETUP according to the type. It asks for the recipient in
 * a dialog and hands everything to LETTERE. The dialog's values live in a function-local static
 * that persists between prints until reset_recipient_for_tests clears it.
 */
#include "documents/text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "documents/browse_parts.h"
#include "documents/lettere.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/get/field.h"
#include "lib/get/winget.h"
#include "lib/me/editmemo.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/textlines.h"
#include "print/job.h"

namespace {

constexpr int kLineWidth = 40;
const char* const kLabelColour = "GR+/W,W/GR+";
const char* const kFrame = "W/GR+,GR+/W,,,B/W";
const char* const kBody = "N/W,N/BG";

using documents::field;
using documents::on_row;
using documents::store;

// An empty value becomes 40 blanks, so its input field gets full width; other values are left as
// they are.
std::string padded(std::string s) {
  if (s.empty()) s = std::string(kLineWidth, ' ');
  return s;
}

// The recipient dialog's values, kept from one immediate print to the next.
struct Recipient {
  Value ca{std::string(kLineWidth, ' ')};
  Value date{Date::today()};
  // Five address lines by default, and three merge values indexed by MM_TITOLO, MM_NOME and
  // MM_COGNOME.
  std::vector<Value> lines = std::vector<Value>(5, Value(std::string(kLineWidth, ' ')));
  std::vector<Value> merge = std::vector<Value>(3, Value(std::string()));
};
// Created empty on the first TXT_PRT and reused by every later call.
std::optional<Recipient>& kept() {
  static std::optional<Recipient> r;
  return r;
}

// The sender lines and the recipient lines asked, by the text's type.
struct TypeLines {
  std::vector<std::string> sender;
  std::size_t recipients = 5;
};

// "L" and any other type get 6 letterhead lines and 5 recipient lines; "R" gets 6 and 2, "F" gets
// 4 and 1, and "P" gets 0 and 1. If CSETUP does not open, the counts still apply but the sender
// lines are empty.
TypeLines lines_for(const std::string& type) {
  int letterhead = 6;
  TypeLines t;
  if (type == "R") {
    t.recipients = 2;
  } else if (type == "F") {
    letterhead = 4;
    t.recipients = 1;
  } else if (type == "P") {
    letterhead = 0;
    t.recipients = 1;
  }
  const SettingsRecord csetup;
  if (!csetup.open()) return t;
  for (int i = 1; i <= letterhead; ++i)
    t.sender.push_back(print::printable(field(("M" + std::to_string(i)).c_str()).as_text()));
  return t;
}

void recipient_dialog(Recipient& r) {
  WinRecord w = WINOPEN(2, 2, 15, 69,
                        {.title = "DESTINATARIO",
                         .footer = "F10=Exit Esc=Interrompe",
                         .frame_colour = kFrame,
                         .body_colour = kBody,
                         .shadow = true});
  // Label rows match the input rows: row 2 is C.A., row 3 is the date, the address lines start at
  // row 4, and rows 10 to 12 hold the merge values.
  const std::pair<int, const char*> labels[] = {{2, "C.A.:"},    {3, "DATA:"},  {4, "Dest:"},
                                                {10, "$titolo"}, {11, "$nome"}, {12, "$cognome"}};
  for (const auto& [row, text] : labels) WINSAY(w, row, 2, Value(std::string(text)), kLabelColour);
  lib::get::GetList list;
  WINGET(w, 2, 10, list, lib::get::var_access(r.ca), "CA", "", {}, {}, kBody);
  WINGET(w, 3, 10, list, lib::get::var_access(r.date), "DATA", "", {}, {}, kBody);
  for (std::size_t i = 0; i < r.lines.size(); ++i)
    WINGET(w, 4 + static_cast<int>(i), 10, list, lib::get::var_access(r.lines[i]), "DEST", "", {},
           {}, kBody);
  for (std::size_t i = 0; i < r.merge.size(); ++i)
    WINGET(w, 10 + static_cast<int>(i), 10, list, lib::get::var_access(r.merge[i]), "MM", "", {},
           {}, kBody);
  // The read's outcome is not checked, so r keeps whatever was edited and TXT_PRT goes on to
  // print.
  WINREAD(list);
  WINCLOSE(w);
}

// --- The browse

void preview(TBrowse& b, const WinRecord& w) {
  documents::preview_text(b, w, 8);
  // Row 9 sits under the preview, which gets 8 rows, and notes the merge placeholders.
  WINSAY(w, 9, 2, Value(std::string("$titolo, $nome e $cognome sostituiti automaticamente")),
         "R/W,W/R");
}

TbColumns columns() {
  const auto text_of = [](const char* name) {
    return [name](const std::optional<Value>&) -> Value {
      return print::printable(field(name).as_text());
    };
  };
  return {
      TbColumn{.heading = "TIPO", .footing = "L/F/P/R", .data = text_of("TIPO"), .picture = "!"},
      TbColumn{.heading = "OGGETTO", .data = text_of("OGGETTO")},
      TbColumn{.heading = "TESTO",
               .data = [](const std::optional<Value>&) -> Value {
                 // Shows "Si" when the body has text and two blanks otherwise.
                 return std::string(field("TESTO").as_text().empty() ? "  " : "Si");
               }},
      TbColumn{.heading = "DATA;INSERIMENTO", .field = "DATA_INS"}};
}

std::optional<bool> new_text(TBrowse& b) {
  // Without the edit right, the request is refused and no record is added.
  if (!TBEDITABLE(b)) {
    refuse();
    return false;
  }
  static const char* const kTypes[] = {"L", "R", "F", "P"};
  const int choice =
      ALERT("Tipo di documento da creare", {"Lettera", "Ricetta", "Fax", "Promemoria"});
  // The subject is asked even after the type alert is cancelled; a choice outside 1 to 4 then adds
  // nothing.
  const Value subject = WINCAMPO(Value(std::string(30, ' ')), "Oggetto", "oggetto");
  if (choice < 1 || choice > 4) return true;
  // The scope keeps the browse's table current while NEWTEXT runs the filler on its new record.
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  NEWTEXT([&a, &subject, type = kTypes[choice - 1]] {
    store(a, "TIPO", Value(std::string(type)));
    store(a, "OGGETTO", subject);
  });
  return true;
}

void edit_body(TBrowse&) {
  EDITMEMO(13, 9, 22, 74, "TESTO ESTESO", std::string("TESTO"), std::nullopt,
           {.frame_colour = "W/R,R/W", .body_colour = "N/W,N/BG"});
}

}  // namespace

namespace documents {
void reset_recipient_for_tests() {
  kept().reset();
}
}  // namespace documents

void TXT_PRT() {
  ROUTINE("TXT_PRT");
  // Created on the first call; later calls reuse the values left by the previous print.
  if (!kept()) kept().emplace();
  Recipient& r = *kept();

  std::string type, subject, body;
  {
    TableScope text("TEXT");
    if (!text.ok()) return;
    type = field("TIPO").as_text();
    subject = field("OGGETTO").as_text();
    body = field("TESTO").as_text();
  }
  const TypeLines t = lines_for(type);
  // Fits the address lines to this type's count. Shrinking drops the extra lines, and the new ones
  // start empty.
  r.lines.resize(t.recipients, Value(std::string()));
  // Empty lines become 40 blanks so that the dialog's fields have their full width.
  for (Value& v : r.lines) v = padded(v.as_text());
  for (Value& v : r.merge) v = padded(v.as_text());

  recipient_dialog(r);

  std::vector<std::string> recipients;
  for (const Value& v : r.lines) recipients.push_back(v.as_text());
  const MergeRecord merge{r.merge[MM_TITOLO].as_text(), r.merge[MM_NOME].as_text(),
                          r.merge[MM_COGNOME].as_text()};
  LETTERE(type, t.sender, recipients, r.ca.as_text(), r.date.as_date(), subject, body, merge);
}

bool TEXT() {
  ROUTINE("TEXT");
  TableScope table("TEXT");
  if (!table.ok()) return false;
  pd::WorkArea& a = db::area();
  // Saved before browsing so that Esc can put TEXT back on its entry record; entry at end of file
  // is restored as record 0.
  const std::uint32_t entry = a.recno();
  const bool entry_eof = a.eof();

  WinRecord w = WINOPEN(3, 10, MYMAXROW() - 1, MYMAXCOL() - 3,
                        {.title = "GESTIONE TESTI STANDARD",
                         .frame_colour = kFrame,
                         .body_colour = kBody,
                         .shadow = true});
  WINSAY(w, 1, 2, Value(std::string("TESTO:")), kLabelColour);
  WINLINE(w, 10, "", '-');
  GOTOP();
  auto b = TBMAKE(columns(), w, WINFTOP(w) + 10, WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w),
                  "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG");
  TBUDF(*b, [&w](TBrowse& br) { preview(br, w); });
  TBACTIVATE(*b,
             {{key::F2, new_text, "F2=Ins"},
              {key::F3, documents::delete_row, "F3=Can"},
              {key::F6, documents::on_a_row([](TBrowse&) { TXT_PRT(); }), "F6=Stampa immediata"},
              {key::F7, documents::on_a_row(edit_body), "F7=Testo"}});
  // Taken before WINCLOSE while the browse's last key and row still hold; F10 on the empty row of
  // an empty table gives false.
  const bool chosen = platform::console::console().last_key() != key::Esc && on_row(*b);
  WINCLOSE(w);
  // Reselects the browse's area, so the caller finds TEXT selected.
  db::workspace().select(b->area_number());
  if (platform::console::console().last_key() == key::Esc) (void)a.go_to(entry_eof ? 0 : entry);
  return chosen;
}
