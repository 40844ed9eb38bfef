/*
 * Manages the LETT correspondence records of one RIF in a browse, with the highlighted document's
 * text previewed above it, and prints a document through LETTERE. A new document starts either
 * from a picked standard text, its placeholders filled from the current CCLI patient, or from a
 * chosen type alone. Printing reads the current LETT record, takes the recipient from DCINT and
 * builds sender and recipient lines whose shape depends on the type. On leaving, the order is
 * restored and, after Esc, the entry record.
 */
#include "documents/lett.h"

#include <optional>
#include <string>
#include <vector>

#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "documents/browse_parts.h"
#include "documents/lettere.h"
#include "documents/text.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/me/editmemo.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/textlines.h"
#include "print/job.h"

using platform::core::trim;

namespace {

const char* const kLabelColour = "GR+/W,W/GR+";
// Breaks TESTO at 63 columns with 4-wide tabs for the line-count column.
constexpr platform::core::LineBreaking kPreview{.width = 63, .tab_width = 4};

using documents::field;
using documents::on_row;
using documents::store;

std::string cleaned(const std::string& s) {
  return print::printable(s);
}

// Title, surname and name, each trimmed, separated by a blank.
std::string full_name(const QuoteRecord& q) {
  // A blank title still adds its separator, giving a leading blank as in " Rossi Luca".
  return trim(cleaned(q.titolo)) + " " + trim(cleaned(q.cognome)) + " " + trim(cleaned(q.nome));
}

// The sender and recipient lines of a document of `type`.
struct Lines {
  std::vector<std::string> sender;
  std::vector<std::string> recipient;
};

Lines lines_for(const std::string& type, const QuoteRecord& q) {
  const std::string p10(documents::kPitch10);
  const std::string p15(documents::kPitch15);
  // Letterhead lines M1 to M6 come from the settings; F takes four and P none.
  int letterhead = 6;
  if (type == "F") letterhead = 4;
  if (type == "P") letterhead = 0;
  Lines l;
  {
    const SettingsRecord csetup;
    if (csetup.open()) {
      for (int i = 1; i <= letterhead; ++i)
        l.sender.push_back(cleaned(field(("M" + std::to_string(i)).c_str()).as_text()));
    }
  }
  // Prescriptions and faxes print the letterhead small, and leave 10 cpi on.
  if ((type == "R" || type == "F") && !l.sender.empty()) {
    // With a single letterhead line both codes land on it. The empty check covers settings that
    // failed to open.
    l.sender.front() = p15 + l.sender.front();
    l.sender.back() += p10;
  }
  const bool note = !trim(q.nota).empty();
  // R, F and P address the recipient by one name line, R adding the note when it isn't blank. Any
  // other type gets the postal block below.
  if (type == "R" || type == "F" || type == "P") {
    l.recipient.push_back(full_name(q));
    if (type == "R" && note) l.recipient.push_back(cleaned(q.nota));
    return l;
  }
  // The title keeps its own line even when blank. The last line is cap, then the trimmed citta,
  // then sp in brackets.
  l.recipient.push_back(cleaned(q.titolo));
  l.recipient.push_back(trim(cleaned(q.cognome)) + " " + trim(cleaned(q.nome)));
  if (note) l.recipient.push_back(cleaned(q.nota));
  l.recipient.push_back(cleaned(q.indirizzo));
  l.recipient.push_back(cleaned(q.cap) + " " + trim(cleaned(q.citta)) + " (" + cleaned(q.sp) + ")");
  return l;
}

// --- The browse

TbColumns columns() {
  const auto cell = [](const char* heading, const char* name, const char* picture) {
    return TbColumn{.heading = heading, .field = name, .editable = true, .picture = picture};
  };
  TbColumn type = cell("TIPO", "TIPO", "!");
  type.footing = "L/F/P/R";
  return {
      // A full date: a one-character picture would cut it.
      cell("DATA", "DATA", "@D"),
      cell("OGGETTO", "OGGETTO", ""),
      cell("Cortese Attenzione", "CA", ""),
      type,
      TbColumn{.heading = "TESTO",
               .data = [](const std::optional<Value>&) -> Value {
                 // Both answers are two characters, so the column keeps its width.
                 return std::string(field("TESTO").as_text().empty() ? "  " : "Si");
               }},
      TbColumn{.heading = "Nr;linee",
               .data = [](const std::optional<Value>&) -> Value {
                 // The count uses kPreview's line breaking and is shown five wide.
                 const auto n = platform::core::line_count(field("TESTO").as_text(), kPreview);
                 return Value(Number{static_cast<double>(n), 5, 0});
               }},
  };
}

// The standard text picked, its placeholders filled from the current patient.
struct NewDocument {
  std::string type, subject, body;
};

NewDocument from_text() {
  NewDocument d;
  // When no text is picked, type, subject and body stay empty and the merge runs on an empty body.
  if (TEXT()) {
    TableScope text("TEXT");
    d.type = field("TIPO").as_text();
    d.subject = field("OGGETTO").as_text();
    d.body = field("TESTO").as_text();
  }
  MergeRecord merge;
  {
    TableScope ccli("CCLI");
    // Without a current patient the merge record stays empty.
    if (ccli.ok() && !db::area().eof()) {
      merge[MM_TITOLO] = field("TITOLO").as_text();
      merge[MM_NOME] = field("NOME").as_text();
      merge[MM_COGNOME] = field("COGNOME").as_text();
    }
  }
  d.body = documents::merge_placeholders(d.body, merge);
  return d;
}

NewDocument of_type() {
  static const char* const kTypes[] = {"L", "R", "F", "P"};
  const int choice =
      ALERT("Tipo di documento da creare", {"Lettera", "Ricetta", "Fax", "Promemoria"});
  NewDocument d;
  // Choices 1 to 4 map to L, R, F and P; any other answer leaves the type empty.
  if (choice >= 1 && choice <= 4) d.type = kTypes[choice - 1];
  return d;
}

std::optional<bool> new_document(TBrowse& b, long rif) {
  if (!TBEDITABLE(b)) {
    refuse();
    return false;
  }
  const NewDocument d =
      ALERT("Seleziono da un testo pre-definito", {"Si", "No"}) == 1 ? from_text() : of_type();
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  NEWLETT([&] {
    // RIF is stored in the same 6-wide form the browse is kept to, so the new record stays inside
    // it.
    store(a, "RIF", Value(Number{static_cast<double>(rif), 6, 0}));
    store(a, "TIPO", Value(d.type));
    store(a, "TESTO", Value(d.body));
    store(a, "OGGETTO", Value(d.subject));
  });
  return true;
}

void edit_text(TBrowse& b) {
  // Opens the TESTO memo under the title TESTO ESTESO, read-only when the browse isn't editable.
  EDITMEMO(4, 9, 23, 74, "TESTO ESTESO", std::string("TESTO"), TBEDITABLE(b),
           {.frame_colour = "W/GR+,GR+/W,,,B/W", .body_colour = "N/W,N/BG"});
}

}  // namespace

void LET_PRT(long rif) {
  ROUTINE("LET_PRT");
  std::string type, ca, subject, text;
  platform::core::Date date;
  {
    TableScope lett("LETT");
    // Nothing prints when LETT can't open or stands at end of file. The fields are copied before
    // the scope closes.
    if (!lett.ok() || db::area().eof()) return;
    type = field("TIPO").as_text();
    ca = field("CA").as_text();
    date = field("DATA").as_date();
    subject = field("OGGETTO").as_text();
    text = field("TESTO").as_text();
  }
  // DCINT gives CINT its record back.
  const QuoteRecord q = DCINT(rif);
  const Lines l = lines_for(type, q);
  LETTERE(type, l.sender, l.recipient, ca, date, subject, text,
          MergeRecord{q.titolo, q.nome, q.cognome});
}

bool LETT(long rif) {
  ROUTINE("LETT");
  TableScope table("LETT");
  if (!table.ok()) return false;
  pd::WorkArea& a = db::area();
  // eof is saved beside recno, so Esc returns to record 0 when LETT stood at end of file on entry.
  const std::uint32_t entry = a.recno();
  const bool entry_eof = a.eof();
  const std::string previous_order = SETORDER(1);

  WinRecord w = WINOPEN(1, 0, MYMAXROW(), MYMAXCOL() - 1,
                        {.title = "GESTIONE CORRISPONDENZA",
                         .frame_colour = "W/R,R/W",
                         .body_colour = "N/W,N/BG",
                         .shadow = true});
  WINSAY(w, 1, 2, Value(std::string("TESTO:")), kLabelColour);
  // Row 10 separates the text preview from the browse, which starts at the window's top plus 10.
  WINLINE(w, 10, kLabelColour, '-');
  auto b = TBMAKE(columns(), w, WINFTOP(w) + 10, WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w),
                  "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG");
  TBEDITABLE(*b, EDITABLE());
  TBORDER(*b, 1);
  keep_to_key(*b, KeyAction::field("RIF"), Value(Number{static_cast<double>(rif), 6, 0}));
  // The callback refers to the local window, which stays alive until TBACTIVATE returns.
  TBUDF(*b, [&w](TBrowse& br) { documents::preview_text(br, w, 9); });
  TBACTIVATE(*b, {{key::F2, [rif](TBrowse& br) { return new_document(br, rif); }, "F2=Ins"},
                  {key::F3, documents::delete_row, "F3=Can"},
                  {key::F6, documents::on_a_row([rif](TBrowse&) { LET_PRT(rif); }), "F6=Stampa"},
                  {key::F7, documents::on_a_row(edit_text), "F7=Testo"}});
  // As in LABO, any last key but Esc counts as F10.
  const bool left_with_f10 = platform::console::console().last_key() != key::Esc;
  WINCLOSE(w);
  db::workspace().select(b->area_number());
  SETORDER(previous_order);
  if (!left_with_f10) (void)a.go_to(entry_eof ? 0 : entry);
  return left_with_f10;
}
