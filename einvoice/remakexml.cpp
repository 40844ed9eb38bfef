#include "einvoice/remakexml.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "einvoice/fatturapa.h"
#include "einvoice/series.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/errorhdl/callstack.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "lib/zip/zip.h"
#include "platform/console/console.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/os/paths.h"
#include "settings/mainini.h"
#include "settings/secrets.h"

using db::field;
using einvoice::series_key;

namespace {

// The text of a line that names an invoice; numbers wider than their places
// print whole.
std::string invoice_line(const char* what, long numero, const Date& demiss) {
  return fmt::format("{}{:4d} del:{}", what, numero, demiss.text());
}

using platform::core::pad_right;

// A file written by the walk, and where its bytes stand in the walk's copy.
struct Written {
  std::string path;
  std::size_t from = 0, size = 0;
  platform::core::LocalTime when;
};

// The files of the invoices taken by the walk. Their bytes are kept one
// after the other in one buffer rather than each in its own allocation, so
// a month of files held for the pack does not scatter the heap the writer
// works in.
struct Walk {
  std::vector<Written> written;
  std::string bytes;
  int taken = 0;
  std::string_view bytes_of(const Written& w) const {
    return std::string_view(bytes).substr(w.from, w.size);
  }
};

Walk rewrite_invoices(WinRecord& w, int year, int month) {
  Walk walk;
  TableScope scope("CFAT");
  if (!scope.ok()) return walk;
  pd::WorkArea& cfat = db::area();
  const datamodel::Position back = datamodel::position(cfat);
  const int back_order = cfat.order();
  const int by_series = cfat.order_number("CFAT3");
  (void)cfat.set_order(by_series);
  // The order runs by series, then date: each series is entered at the
  // first day of the period and left after its last, so invoices of other
  // periods are neither read nor listed. Without a year the whole series
  // is walked.
  const std::string period = year == 0    ? std::string()
                             : month == 0 ? fmt::format("{:04d}", year)
                                          : fmt::format("{:04d}{:02d}", year, month);
  std::string bytes;
  // An invoice another workstation is still making is no invoice yet.
  const std::vector<long> made = invoices_being_made();
  (void)cfat.go_top();
  while (!cfat.eof()) {
    const std::string series = series_key(cfat);
    if (!period.empty() && !cfat.seek(Value(series + period), true).ok()) break;
    for (; !cfat.eof(); (void)cfat.skip()) {
      const std::string full_series = field(cfat, "VERSIONEPA").as_text();
      const Date demiss = field(cfat, "DEMISS").as_date();
      if (series_key(cfat) != series || demiss.key().compare(0, period.size(), period) != 0) break;
      const long numero = static_cast<long>(field(cfat, "NUMERO").as_double());
      const long frif = static_cast<long>(field(cfat, "FRIF").as_double());
      if (being_made(frif, made)) continue;
      const bool taken = full_series.rfind("FP", 0) != 0 && (year == 0 || demiss.year() == year) &&
                         (month == 0 || demiss.month() == month) && numero != 0;
      if (!taken) {
        WINPUSH(w, invoice_line("SALTA   fattura Paziente:", numero, demiss));
        continue;
      }
      ++walk.taken;
      const std::uint32_t here = cfat.recno();
      WINPUSH(w, invoice_line("Elabora fattura Paziente:", numero, demiss));
      // Only a file written now is packed: a refused invoice must not bring
      // in an older file under its name.
      // Packed from memory: a file just written need not be read back.
      if (const auto path = write_invoice_file(frif, bytes)) {
        walk.written.push_back(
            {*path, walk.bytes.size(), bytes.size(), platform::core::clock().now()});
        walk.bytes += bytes;
      } else
        WINPUSH(w, invoice_line("ERRORE  fattura Paziente:", numero, demiss));
      (void)cfat.set_order(by_series);
      (void)cfat.go_to(here);
    }
    // Past the period but still in the series: on to the next series (every
    // date sorts below "~").
    if (!cfat.eof() && series_key(cfat) == series &&
        !cfat.seek(Value(series + "~"), true).ok())
      break;
  }
  (void)cfat.set_order(back_order);
  datamodel::restore(cfat, back);
  return walk;
}

// Writes the archive (under a temporary name, renamed when complete, so the
// month's previous archive stays whole after a failure).
bool pack(WinRecord& w, const std::string& archive, const Walk& walk) {
  const std::string password = SECRET(secret::kXmlPackPassword, "QwTbn");
  lib::zip::Writer zip;
  if (!zip.open(archive)) return false;
  int position = 0;
  for (const Written& file : walk.written) {
    const std::string name = std::filesystem::path(file.path).filename().string();
    if (!zip.add_data(walk.bytes_of(file), {.name = name, .level = 6, .password = password},
                      file.when))
      return false;
    WINPUSH(w, pad_right(fmt::format("{:02d} {}", ++position, file.path), 60));
  }
  return zip.close();
}

}  // namespace

std::string xml_pack_name(int year, int month) {
  return fmt::format("{:04d}-{:02d}.zip", year, month);
}

std::string xml_incomplete_pack_name(int year, int month) {
  return fmt::format("{:04d}-{:02d}-incompleto.zip", year, month);
}

bool REMAKEXML() {
  ROUTINE("REMAKEXML");
  WinRecord w = WINMONITOR("Crea XML Fatture Pazienti", "Attendere", 24, 80);
  const Date today = Date::today();
  Value year = Number{static_cast<double>(today.year()), 4, 0};
  Value month = Number{static_cast<double>(today.month()), 2, 0};
  WINACAMPO({&year, &month}, "Seleziona Anno", {"Anno", "Mese"}, {"9999", "99"});
  const int y = static_cast<int>(year.as_double());
  const int m = static_cast<int>(month.as_double());

  const Walk walk = rewrite_invoices(w, y, m);
  if (walk.taken == 0) {
    ALERT("Non sono state trovate fatture nel periodo");
  } else if (walk.written.empty()) {
    ALERT("ERRORE: nessun file XML valido nel periodo");
  } else {
    const std::string archive = MYXMLDIR(true) + xml_pack_name(y, m);
    const int left_out = walk.taken - static_cast<int>(walk.written.size());
    // A pack that misses invoices says so by its name, and never takes the
    // place of one already there, which may hold them all: it goes beside.
    const std::string written =
        left_out > 0 ? MYXMLDIR(true) + xml_incomplete_pack_name(y, m) : archive;
    const bool kept_there = left_out > 0 && platform::os::find_existing(archive).has_value();
    const std::string kept =
        kept_there ? ";Il file zippato già presente non è stato sostituito:;"_cp.str() + archive
                   : "";
    if (!pack(w, written, walk)) {
      ALERT("ERRORE: impossibile creare il file zippato: " + written + kept);
    } else {
      platform::console::console().set_clipboard(written);
      std::string text = fmt::format(
          "Elaborato:{:5d};e creato il file zippato: {};copiato in "
          "Clipboard Ctrl-V",
          walk.written.size(), written);
      if (left_out > 0) text += fmt::format(";Non inclusi:{:5d}", left_out);
      ALERT(text + kept);
    }
  }
  WINCLOSE(w);
  return true;
}
