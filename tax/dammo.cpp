#include "tax/dammo.h"

#include "datamodel/lookups.h"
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
      return Number{importo.to_double(), 12, 2};
    case 5:
      return data_ins;
    default:
      return {};
  }
}

Array AssetRecord::array() const {
  Array out;
  for (int i = 1; i <= kElements; ++i) out.push_back(element(i));
  return out;
}

AssetRecord DAMMO(long arif) {
  ROUTINE("DAMMO");
  AssetRecord r;
  datamodel::look_up("AMMO", 1, Value(Number{static_cast<double>(arif), 6, 0}),
                     [&](platform::dbf::WorkArea& a) {
                       auto get = [&a](const char* field) {
                         auto v = a.get(field);
                         return v.ok() ? v.take() : Value{};
                       };
                       r.data = get("DATA").as_date();
                       r.desc = get("DESC").as_text();
                       r.anni = static_cast<long>(get("ANNI").as_double());
                       r.importo = Money::from_double(get("IMPORTO").as_double());
                       r.data_ins = get("DATA_INS").as_date();
                     });
  return r;
}

Value DAMMO(long arif, int n) {
  ROUTINE("DAMMO");
  const AssetRecord r = DAMMO(arif);
  return n == 0 ? Value(r.array()) : r.element(n);
}
