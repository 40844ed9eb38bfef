/*
 * Keeps the statistics filter for the whole run, shows the dialog that edits it, tests chart items
 * against it and builds its one-line description. run_filter creates the record on first use,
 * covering from the first of January of the current year to today. FLT_DATA copies the record into
 * Values for the form, writes the edited values back padded and upper-cased, and rebuilds descr
 * through describe, which chains TXTADD calls. passes is the per-item test the reports apply.
 */
#include "stats/flt_data.h"

#include <optional>
#include <string>

#include "lib/get/field.h"
#include "lib/get/gobj.h"
#include "lib/str/str.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"

using platform::core::Date;
using platform::core::Value;

namespace stats {

namespace {

// A function-local static, so the record exists only once it is asked for; after reset the next
// run_filter builds the defaults again.
std::optional<FLTDATA>& stored() {
  static std::optional<FLTDATA> f;
  return f;
}

// Pads with blanks or cuts so the result is exactly width characters long.
std::string sized(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

}  // namespace

FLTDATA& run_filter() {
  if (!stored()) {
    FLTDATA f;
    const Date today = Date::today();
    f.dalla_data = Date::from_ymd(today.year(), 1, 1);
    f.alla_data = today;
    stored() = f;
  }
  return *stored();
}

void reset_filter_for_tests() {
  stored().reset();
}

bool passes(const FLTDATA& f, const ItemKeys& item) {
  // A blank code admits any item; otherwise the stored code, already upper-cased and sized by
  // FLT_DATA, must equal the item's upper-cased code exactly, blanks included.
  if (!platform::core::trim(f.cod_tar).empty() && f.cod_tar != platform::core::upper(item.cod_tar))
    return false;
  if (!platform::core::trim(f.cod_ope).empty() && f.cod_ope != platform::core::upper(item.cod_ope))
    return false;
  // With a lower bound set, an empty deseguito sorts before it and fails; with flg_nuove "S" such
  // an undated item passes both bounds.
  const bool undated_admitted = f.flg_nuove == "S" && item.deseguito.empty();
  // The empty date sorts before every date.
  if (!f.dalla_data.empty() && f.dalla_data > item.deseguito && !undated_admitted) return false;
  if (!f.alla_data.empty() && f.alla_data < item.deseguito && !undated_admitted) return false;
  return true;
}

std::string describe(const FLTDATA& f) {
  std::string d = TXTADD("", "DEL COD TAR", ":", Value(f.cod_tar));
  d = TXTADD(d, "DEL COD OPE", ":", Value(f.cod_ope));
  d = TXTADD(d, "DALLA DATA", ":", Value(f.dalla_data));
  d = TXTADD(d, "ALLA  DATA", ":", Value(f.alla_data));
  return TXTADD(d, "INCLUDO NUOVE", ":", Value(f.flg_nuove));
}

}  // namespace stats

std::string TXTADD(const std::string& description, const std::string& name,
                   const std::string& separator, const Value& value) {
  ROUTINE("TXTADD");
  // An empty value adds nothing, so blank codes and empty dates leave no trace in the description.
  if (XEMPTY(value)) return description;
  const std::string text = value.is_date() ? value.as_date().format("dd-mm-yyyy") : VAR2STR(value);
  std::string out = description;
  // A blank goes only between criteria. Example: "" with cod_tar "ABC" gives "DEL COD TAR:ABC",
  // and adding cod_ope "12" gives "DEL COD TAR:ABC DEL COD OPE:12".
  if (!out.empty()) out += ' ';
  // "ALLA  DATA" keeps its inner blanks: only the ends are trimmed.
  return out + platform::core::trim(name) + separator + platform::core::trim(text);
}

FLTDATA FLT_DATA() {
  ROUTINE("FLT_DATA");
  FLTDATA& f = stats::run_filter();
  // Working copies for the form's fields; the run's record changes only after the form has closed.
  Value cod_tar(f.cod_tar), dalla(f.dalla_data), alla(f.alla_data), cod_ope(f.cod_ope),
      flag(f.flg_nuove);

  constexpr char kLabels[] = "GR+/W,W/GR+";
  GOBJ g = GNEW();
  GWIND(g, {2,
            2,
            14,
            78,
            {.title = "FILTRO DATE",
             .footer = "F10=Exit Esc=Interrompe",
             .frame_colour = "W/GR+,GR+/W,,,B/W",
             .body_colour = "N/W,N/BG",
             .shadow = true}});
  // Each label runs on with shades up to the end of its field, which covers them.
  const auto say = [&](int row, const char* label, int field_col, std::size_t width) {
    // GSAY starts at column 3, so padding the label to field_col - 3 puts the shades exactly at
    // the field's column. Example: a field at 25 gets a 22-character label, then width shades.
    std::string text = stats::sized(label, static_cast<std::size_t>(field_col - 3));
    text += std::string(width, '\xB0');
    GSAY(g, {row, 3, text, kLabels});
  };
  say(2, "DEL COD. OPERAZIONE:", 25, 3);
  say(4, "DALLA DATA ESEGUITO:", 25, 10);
  say(5, "ALLA  DATA ESEGUITO:", 25, 10);
  say(7, "DELL'OPERATORE:", 25, 2);
  say(9, "INCLUDO OP.DA ESEGURE:", 26, 1);
  GGET(g, {.row = 2,
           .col = 25,
           .access = lib::get::var_access(cod_tar),
           .name = "COD_TAR",
           .picture = "!!!"});
  GGET(g, {.row = 4, .col = 25, .access = lib::get::var_access(dalla), .name = "DALLA_DATA"});
  GGET(g, {.row = 5, .col = 25, .access = lib::get::var_access(alla), .name = "ALLA_DATA"});
  GGET(g, {.row = 7,
           .col = 25,
           .access = lib::get::var_access(cod_ope),
           .name = "COD_OPE",
           .picture = "!!"});
  GGET(g, {.row = 9,
           .col = 26,
           .access = lib::get::var_access(flag),
           .name = "FLG_NUOVE",
           .picture = "!"});
  GWINOPEN(g);
  // Esc is the form's own key; the entry only names it in the footer.
  GACTIVATE(g, {{platform::console::key::None, "Esc=Interrompe", {}}});
  GWINCLOSE(g);

  // Written back into the run's record, so the next report opens on these values; the codes are
  // upper-cased and sized to 3 and 2 so that passes can compare them exactly.
  f.cod_tar = stats::sized(platform::core::upper(cod_tar.as_text()), 3);
  f.cod_ope = stats::sized(platform::core::upper(cod_ope.as_text()), 2);
  f.dalla_data = dalla.as_date();
  f.alla_data = alla.as_date();
  f.flg_nuove = stats::sized(flag.as_text(), 1);
  f.descr = stats::describe(f);
  return f;
}
