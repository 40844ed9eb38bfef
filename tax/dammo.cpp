/*
 * Reads one AMMO asset by number into an AssetRecord and also offers it as a five-element list,
 * numbered as in the record's field comments, through element, array and the two DAMMO overloads.
 */
#include "tax/dammo.h"

#include "datamodel/lookups.h"
#include "lib/db/fields.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "platform/dbf/work_area.h"

using platform::core::Array;

Value AssetRecord::element(int n) const {
  switch (n) {
    case 1:
      return data;
    case 2:
      return desc;
    case 3:
      return Number{static_cast<double>(anni), 2, 0};
    case 4:
      // IMPORTO comes back as a 12-digit number with 2 decimals, so a Money of 1234.50 gives
      // 1234.5.
      return Number{importo.to_double(), 12, 2};
    case 5:
      return data_ins;
    default:
      return {};
  }
}

Array AssetRecord::array() const {
  return datamodel::elements(*this);
}

AssetRecord DAMMO(long arif) {
  ROUTINE("DAMMO");
  AssetRecord r;
  // The number is the 6-digit key of order 1; an unknown number yields blank fields, with DESC as
  // spaces.
  datamodel::look_up("AMMO", 1, Value(Number{static_cast<double>(arif), 6, 0}),
                     [&](platform::dbf::WorkArea& a) {
                       r.data = db::field(a, "DATA").as_date();
                       r.desc = db::field(a, "DESC").as_text();
                       r.anni = db::number(a, "ANNI");
                       r.importo = db::money(a, "IMPORTO");
                       r.data_ins = db::field(a, "DATA_INS").as_date();
                     });
  return r;
}

Value DAMMO(long arif, int n) {
  ROUTINE("DAMMO");
  return datamodel::element_or_all(DAMMO(arif), n);
}
