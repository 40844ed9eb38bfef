// Pieces shared by the table browse's own sources.
#pragma once

#include "lib/tb/tbrowse.h"
#include "platform/dbf/work_area.h"

namespace lib::tb {

// Two key parts alike: numbers by value (whatever their width), dates, text.
bool same_key_part(const Value& a, const Value& b);
// The key actions of a scope as a list.
KeyActions key_list(const TbKey& k);
// A column's value on the current record, and the write of an editable one.
Value column_get(TBrowse& b, const TbColumn& c);
bool column_put(TBrowse& b, const TbColumn& c, const Value& v);
// The work area a column's field lives in (nullptr when its alias is not open).
platform::dbf::WorkArea* column_area(TBrowse& b, const TbColumn& c);
// The record past the last one.
void go_phantom(platform::dbf::WorkArea& a);
// The current record's bytes as read (deletion mark and fields); empty at
// end of file.
std::string record_image(platform::dbf::WorkArea& a);
// Whether the current record is deleted while deleted records are hidden:
// another workstation deleted it under the browse.
bool gone(const platform::dbf::WorkArea& a);
// The current row drawn again from the record as it is now, and the
// screen's row-changed action told when it differs from what it last saw.
void show_as_it_stands(TBrowse& b);

}  // namespace lib::tb
