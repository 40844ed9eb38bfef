#include "einvoice/pa.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include <fmt/format.h>

#include "datamodel/lckdb.h"
#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "einvoice/fatturapa.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/errorhdl/callstack.h"
#include "lib/errorhdl/error.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "print/ole/ole.h"
#include "settings/mainini.h"

using db::field;
using db::number;
using db::text;
using platform::core::trim;
using platform::core::upper;

namespace {

constexpr long kMostProgressive = 99999;

// A row is sent once the exchange system's identifier or an outcome is in.
bool sent(pd::WorkArea& pa) {
  return !trim(text(pa, "IDSDI")).empty() || !trim(text(pa, "ESITOINVIO")).empty();
}

// Whether the register holds a row of the invoice; PA keeps its position.
bool registered(long frif) {
  return in_send_register(frif).value_or(false);
}

// The highest progressive of the register.
long highest_progressive(pd::WorkArea& pa) {
  const datamodel::Position back = datamodel::position(pa);
  GOBOTTOM(2);
  const long highest = pa.eof() ? 0 : number(pa, "NPROGINVIO");
  datamodel::restore(pa, back);
  return highest;
}

std::uint32_t row_count(pd::WorkArea& pa) {
  auto count = pa.reccount();
  return count.ok() ? count.value() : 0;
}

// A row is whole or absent. Rows past `count` left by an append that failed
// half-way (the "PA" semaphore is held, so they are this append's) are
// blanked and deleted.
void drop_rows_after(pd::WorkArea& pa, std::uint32_t count) {
  for (std::uint32_t r = row_count(pa); r > count; --r) {
    if (!pa.go_to(r).ok() || pa.eof() || pa.deleted()) continue;
    if (!pa.is_locked(r) && !pa.lock_record(r).ok()) continue;
    (void)BLKREC(0);
    (void)db::unlock_record(pa, r);
  }
}

const char* kNotAdded =
    "ERRORE: Impossibile aggiungere un record a PA.DBF;il file XML non \x8A stato generato";

enum class Appended { kRow, kRegistered, kRefused };

struct Append {
  Appended what = Appended::kRefused;
  std::uint32_t row = 0;
};

// Appends the row of a new sending under the "PA" semaphore. A first sending
// is appended only when the register holds no row of the invoice, looked up
// under the same hold: two workstations registering one invoice at once
// make one row between them. A refusal is alerted here; "already
// registered" is left to the caller.
Append append_sending(long frif, const SendingOf& of, bool first) {
  if (!LCKDB("PA")) {
    ALERT(first ? "IMPOSSIBILE aggiornare la fattura: Annullato" : kNotAdded);
    note_xml_not_written("registro Invii in uso su un'altra postazione");
    return {};
  }
  if (first && registered(frif)) {
    LCKFREE();
    return {.what = Appended::kRegistered};
  }
  TableScope scope("PA");
  Append made;
  if (scope.ok()) {
    pd::WorkArea& pa = db::area();
    // A progressive given once is never given again, even after its row was
    // deleted: the semaphore row keeps the highest ever given.
    const long high = LCKHIGH();
    const long next = std::max(high, highest_progressive(pa)) + 1;
    const std::uint32_t rows_before = row_count(pa);
    if (high < 0) {
      // Without the mark the register alone could give a progressive again.
      note_xml_not_written("progressivo del registro Invii illeggibile in LCK.DBF");
    } else if (next > kMostProgressive) {
      // No row: the register's numbers are spent.
      note_xml_not_written("numeri del registro Invii esauriti");
    } else if (!ADD_REC(1)) {
      // The handler has shown why; its code says it again here.
      const int code = ERRORCODE();
      note_xml_not_written("riga del registro Invii non aggiunta" +
                           (code == 0 ? std::string() : ": " + errorhdl::os_code_text(code)));
      drop_rows_after(pa, rows_before);
    } else {
      bool ok = true;
      auto put = [&](const char* name, const Value& v) { ok = ok && pa.put(name, v).ok(); };
      put("DATA_INS", Value(Date::today()));
      put("NUMERO", Number{static_cast<double>(of.number), 5, 0});
      put("DEMISS", Value(of.date));
      put("NPROGINVIO", Number{static_cast<double>(next), 5, 0});
      put("NOMEFILEPA", Value(send_file_name(next)));
      put("VERSIONEPA", Value(of.series));
      put("XMLNS_DS", Value(trim(XMLNSDS())));
      put("XMLNS_P", Value(trim(XMLNSP())));
      put("XMLNS_XSI", Value(trim(XMLNSXSI())));
      put("STYLESHEET", Value(trim(XMLSTYLESHEET())));
      put("FRIF", Number{static_cast<double>(frif), 6, 0});
      ok = ok && pa.commit().ok();
      const std::uint32_t row = pa.recno();
      if (ok) {
        made = {.what = Appended::kRow, .row = row};
        (void)LCKRAISE(next);
      } else {
        // A half-filled row would name a file that was never written.
        note_xml_not_written("riga del registro Invii non scritta");
        (void)BLKREC(0);
      }
      (void)db::unlock_record(pa, row);
    }
  }
  LCKFREE();
  if (made.what != Appended::kRow) ALERT(kNotAdded);
  return made;
}

// Only web addresses are handed to the viewer.
bool web_address(const std::string& url) {
  const std::string u = upper(trim(url));
  return u.rfind("HTTPS://", 0) == 0 || u.rfind("HTTP://", 0) == 0;
}

void open_address(const std::string& address) {
  if (const auto why = print::ole::open_with_viewer(address))
    ALERT("ERRORE: browser non e' disponibile.;" + *why + ";" + address);
}

}  // namespace

std::string send_file_name(long progressive) {
  return upper(trim(MYNAZIONE())) + upper(trim(MYCF())) + "_" + fmt::format("{:05d}", progressive) +
         ".xml";
}

bool XML_PRECHK(long frif) {
  ROUTINE("XML_PRECHK");
  // The writer's own checks, the ones the invoice form ran before the
  // number: what passed there is never refused here.
  return XMLPA_CHECK(frif);
}

namespace {

// A new sending or a regeneration (see NEWINVIOPA); with `first`, the first
// sending of XML_NEW, refused when the invoice is already registered.
Appended make_sending(long frif, const std::optional<SendingOf>& of, bool first) {
  pd::WorkArea* pa_area = db::workspace().find("PA");
  pd::WorkArea* cfat_area = db::workspace().find("CFAT");
  if (pa_area == nullptr || cfat_area == nullptr) {
    note_xml_not_written(pa_area == nullptr ? "tabella Invii (PA) non aperta"
                                            : "tabella Fatture non aperta");
    return Appended::kRefused;
  }
  pd::WorkArea& pa = *pa_area;
  const datamodel::Position pa_back = datamodel::position(pa);
  {
    TableScope scope("CFAT");
    pd::WorkArea& cfat = *cfat_area;
    const datamodel::Position back = datamodel::position(cfat);
    const bool found = SEEKIN(Value(Number{static_cast<double>(frif), 6, 0}), 1);
    datamodel::restore(cfat, back);
    if (!found) {
      ALERT("ERRORE: non \x8A stata trovata la fattura frif:" + std::to_string(frif));
      note_xml_not_written("fattura non trovata");
      return Appended::kRefused;
    }
  }

  SendingOf sending;
  bool new_sending = of.has_value();
  if (of) {
    sending = *of;
  } else {
    if (pa.eof()) return Appended::kRefused;
    sending.number = number(pa, "NUMERO");
    sending.date = field(pa, "DEMISS").as_date();
    sending.series = text(pa, "VERSIONEPA");
    if (sent(pa)) {
      const int answer = ALERT(
          "ATTENZIONE: Fattura gi\x85 inviata con esito/IdSdi;non e' possibile rigenerare l'XMP ma "
          "si puo' solo richiedere un nuovo invio?",
          {"Annulla", "Nuovo FilePA per invio"});
      if (answer != 2) return Appended::kRefused;
      new_sending = true;
    } else {
      const int answer = ALERT(
          "ATTENZIONE: XML gia' generato;Si desidera solo rigenerare l'XML e si vuole un nuovo "
          "FilePA?",
          {"Annulla", "Rigenerare XML", "Nuovo FilePA per invio"});
      if (answer != 2 && answer != 3) return Appended::kRefused;
      new_sending = answer == 3;
    }
  }

  std::uint32_t row = 0;
  if (new_sending) {
    // An invoice whose file cannot be valid gets no row.
    if (!XMLPA_CHECK(frif)) {
      note_xml_not_written("dati non validi per il file XML");
      return Appended::kRefused;
    }
    const Append made = append_sending(frif, sending, first);
    if (made.what != Appended::kRow) {
      datamodel::restore(pa, pa_back);
      return made.what;
    }
    row = made.row;
  } else {
    row = pa.recno();
  }
  // A file that could not be written is told by the writer, and noted: the
  // row stays, and the list's XML key writes the file later.
  (void)MAKEXMLPA(frif, true, row);
  // The register stays on the new row after a new sending.
  if (new_sending)
    (void)pa.go_to(row);
  else
    datamodel::restore(pa, pa_back);
  return Appended::kRow;
}

void show_registered(long frif) {
  ALERT("ATTENZIONE: esiste la registrazione per questa fattura elettronica, controllare");
  PA(frif);
}

}  // namespace

bool XML_NEW(long frif) {
  ROUTINE("XML_NEW");
  clear_xml_not_written();
  // Looked up again under the semaphore before the row is made; here it
  // spares the writer's checks for an invoice already sent.
  if (registered(frif)) {
    show_registered(frif);
    return false;
  }
  // The checks of the writer come before a progressive is taken: an invoice
  // whose file cannot be valid gets no row.
  if (!XML_PRECHK(frif)) {
    note_xml_not_written("dati non validi per il file XML");
    return false;
  }
  SendingOf of;
  {
    TableScope scope("CFAT");
    if (!scope.ok()) {
      note_xml_not_written("tabella Fatture non aperta");
      return false;
    }
    pd::WorkArea& cfat = db::area();
    const datamodel::Position back = datamodel::position(cfat);
    if (SEEKIN(Value(Number{static_cast<double>(frif), 6, 0}), 1)) {
      of.number = number(cfat, "NUMERO");
      of.date = field(cfat, "DEMISS").as_date();
      of.series = text(cfat, "VERSIONEPA");
    }
    datamodel::restore(cfat, back);
  }
  switch (make_sending(frif, of, true)) {
    case Appended::kRegistered:
      show_registered(frif);
      return false;
    case Appended::kRefused:
      return false;
    case Appended::kRow:
      break;
  }
  PA(frif);
  return true;
}

bool NEWINVIOPA(long frif, const std::optional<SendingOf>& of) {
  ROUTINE("NEWINVIOPA");
  clear_xml_not_written();
  (void)make_sending(frif, of, false);
  return true;
}

bool PA(std::optional<long> frif) {
  ROUTINE("PA");
  TableScope scope("PA");
  if (!scope.ok()) return false;
  pd::WorkArea& pa = db::area();
  const std::string previous_order = SETORDER(frif ? 1 : 2);
  WinRecord w = WINOPEN(5, 0, MYMAXROW() - 3, MYMAXCOL() - 3,
                        {.title = "ANAGRAFICA INVII",
                         .footer = "",
                         .frame_colour = "W/GR+,GR+/W,,,B/W",
                         .body_colour = "N/W,N/BG",
                         .shadow = true});
  const TbColumns fld{
      {.heading = "Prog;Invio", .footing = "Auto", .field = "NPROGINVIO", .picture = "99999"},
      {.heading = "Vers;ione", .footing = "Auto", .field = "VERSIONEPA"},
      {.heading = "Nr;FattPA",
       .footing = "Auto",
       .data = [&pa](const std::optional<Value>&) -> Value {
         const std::string year = field(pa, "DEMISS").as_date().text();
         return Value(fmt::format("{:4d}", number(pa, "NUMERO")) + "/" +
                      year.substr(year.size() >= 2 ? year.size() - 2 : 0));
       }},
      {.heading = "Data;Fattura", .field = "DEMISS"},
      {.heading = "Data;Invio", .field = "DATA_INVIO", .editable = true},
      {.heading = "Data;Pagamento", .field = "DATA_PAGA", .editable = true},
      {.heading = "Esito Invio", .field = "ESITOINVIO", .editable = true},
      {.heading = "Nome file PA", .field = "NOMEFILEPA", .picture = "@!"},
      {.heading = "IdSdi", .field = "IDSDI", .editable = true},
      {.heading = "data_ins", .footing = "Auto", .field = "DATA_INS"},
      {.heading = "versione", .footing = "Auto", .field = "VERSIONEPA"},
      {.heading = "xmlns_ds", .footing = "Auto", .field = "XMLNS_DS"},
      {.heading = "xmlns_p", .footing = "Auto", .field = "XMLNS_P"},
      {.heading = "xmlns_xsi", .footing = "Auto", .field = "XMLNS_XSI"},
      {.heading = "stylesheet", .footing = "Auto", .field = "STYLESHEET"},
      {.heading = "frif", .footing = "Auto", .field = "FRIF", .picture = "99999"},
  };
  auto b = TBMAKE(fld, w);
  if (frif) {
    TBBKEY(*b, KeyAction::str("FRIF", 6));
    TBKEYVALUE(*b, Value(Number{static_cast<double>(*frif), 6, 0}));
    TBBSEEK(*b, [](const Value& k, int order, bool soft) { return SEEKIN(k, order, soft); });
    TBFILTRO(*b, true);
  } else {
    TBFREEZE(*b, 1);
  }
  TBTOP(*b);
  // The row's file, as the row now stands.
  auto page = [&](void (*open)(const std::string&)) {
    return [&, open](TBrowse& br) -> std::optional<bool> {
      (void)act_on_row(br, RowHold::kLook, [&] { open(trim(text(pa, "NOMEFILEPA"))); });
      return false;
    };
  };
  const TbKeyMethods methods{
      {key::F2,
       [&](TBrowse& br) -> std::optional<bool> {
         if (!may_edit(br)) return false;
         (void)act_on_row(br, RowHold::kIfFree, [&] { NEWINVIOPA(number(pa, "FRIF")); });
         return true;
       },
       "F2=Nuovo Invio/rigenerare XML"},
      {key::F3,
       [&](TBrowse& br) -> std::optional<bool> {
         if (!may_edit(br)) return false;
         (void)on_locked_row(br, "Impossibile cancellare il record", [&] {
           if (sent(pa)) {
             ALERT("ERRORE: impossibile cancellare una riga se esiste IdSdI o Esito");
             return;
           }
           if (ALERT("Confermi Cancellazione record INVIO; non cancellarlo se effettuato!",
                     {"No", "Si"}) != 2)
             return;
           if (ALERT("Confermi Cancellazione", {"No", "Si"}) == 2) BLKREC(1);
         });
         return true;
       },
       "F3=Cancella"},
      {key::F8, page(&BROWSER_VIEWLOCALXML), "F8=view xml"},
      {key::F9, page(&BROWSER_CHKXML), "F9=Chk Sintassi OnLine"},
      {key::AltF9, page(&BROWSER_VIEWONLINEXML), "AF9=view OnLine xml"},
      {key::CtrlF9, page(&BROWSER_CHKSENDXML), "CF9=Chk Send OnLine"},
  };
  TBACTIVATE(*b, methods);
  const bool escaped = platform::console::console().last_key() == key::Esc;
  WINCLOSE(w);
  SETORDER(previous_order);
  return !escaped;
}

void IEXPLORERVIEWURL(const std::string& url, const std::string& file_name, bool notice) {
  ROUTINE("IEXPLORERVIEWURL");
  if (notice)
    ALERT("La funzione apre le pagine di controllo del sito FatturaPA;nomefile xml:" + file_name +
          ";;il nome del file e' copiato nella clipboard, usare CtrlV nella finestra di selezione "
          "di browser");
  platform::console::console().set_clipboard(MYXMLDIR(true) + file_name);
  if (!web_address(url) && url.rfind("file://", 0) != 0) {
    ALERT("ERRORE: browser non e' disponibile.;indirizzo non ammesso;" + url);
    return;
  }
  open_address(url);
}

void BROWSER_VIEWLOCALXML(const std::string& file_name) {
  ROUTINE("BROWSER_VIEWLOCALXML");
  const std::string sheet = MYXMLDIR(true) + "fatturapa_v1.2.xsl";
  std::error_code ec;
  if (!std::filesystem::exists(sheet, ec)) ALERT("ATTENZIONE: manca il file:;" + sheet);
  IEXPLORERVIEWURL(CONVERTTOURL(MYXMLDIR(true) + file_name), "", false);
}

namespace {

// A portal page named in main.ini, which any member of the group can edit:
// only a web address goes to the viewer, never a file, a desktop entry or
// another scheme it would act on as this user.
void open_portal(const char* key, const std::string& url, const std::string& file_name) {
  if (!web_address(url)) {
    ALERT("ERRORE: indirizzo non ammesso per " + std::string(key) +
          " in main.ini;(solo http:// o https://);" + url);
    return;
  }
  IEXPLORERVIEWURL(url, file_name, true);
}

}  // namespace

void BROWSER_CHKXML(const std::string& file_name) {
  ROUTINE("BROWSER_CHKXML");
  open_portal("mychkxml", trim(MYCHKXML()), file_name);
}

void BROWSER_VIEWONLINEXML(const std::string& file_name) {
  ROUTINE("BROWSER_VIEWONLINEXML");
  open_portal("myviewxml", trim(MYVIEWXML()), file_name);
}

void BROWSER_CHKSENDXML(const std::string& file_name) {
  ROUTINE("BROWSER_CHKSENDXML");
  open_portal("mychksendxml", trim(MYCHKSENDXML()), file_name);
}
