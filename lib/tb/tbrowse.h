// The table browse: the records of the current work area in one index
// order, optionally within a key scope, as rows of a browse object in a
// window; a key loop with key methods, in-place cell editing under a
// record lock, tagging and the key help.
//
// A browse keeps the work area that was current when it was made and works
// there (selecting it for each move). It holds no lock between keys: a cell
// edit takes the lock of the record its row shows, writes one field,
// commits, and releases only the lock it took itself. The current row is
// read again whenever it is drawn, so it shows what other workstations
// wrote; a record they deleted stays on its row as it now stands until the
// browse moves off it, and is never edited nor acted on: every key method
// reaches its row through act_on_row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/db/records.h"
#include "lib/get/field.h"
#include "lib/tb/browse_object.h"
#include "lib/win/win.h"
#include "platform/core/value.h"

class TBrowse;

// One column definition (an element of FLD).
struct TbColumn {
  std::string heading{};  // 1 ";" breaks it into lines
  std::string footing{};  // 2
  // 3 the data: a field name, or an action. The action is called with
  // nothing to read the value; an editable action column is also called
  // with the value to store.
  std::string field{};
  std::function<lib::tb::Value(const std::optional<lib::tb::Value>&)> data{};
  std::string alias{};    // 4 the field's work area ("" current)
  bool editable = false;  // 5
  std::string picture{};  // 6
  std::function<lib::tb::ColourPairs(const lib::tb::Value&)> colour{};  // 7
  lib::get::Check when{};                                               // 8
  lib::get::Check valid{};                                              // 9
  std::optional<bool> confirm{};  // 10 nothing: the read setting
  bool secret = false;            // shown masked; Alt+C refuses to copy it
};
using TbColumns = std::vector<TbColumn>;

// A key method: the key, the action, the footer label. The action answers
// true (repaint all rows), false (repaint the current row) or nothing
// (repaint the current row and leave the browse).
struct TbKeyMethod {
  int key = 0;
  std::function<std::optional<bool>(TBrowse&)> action;
  std::string label;
};
using TbKeyMethods = std::vector<TbKeyMethod>;

// The key of a scope: one key action, or a list of them.
using TbKey = std::variant<KeyAction, KeyActions>;
// The seek of a scope: (key text, order, soft).
using TbSeek = std::function<bool(const platform::core::Value&, int, bool)>;

// The browse cargo (slot numbers in the comments).
struct TbCargo {
  std::function<long(long)> skip;             // 1 kept for the screen
  TbKey key = KeyActions{};                   // 2
  platform::core::Value key_value;            // 3 a value, or a list of them
  TbSeek seek;                                // 4
  int order = 0;                              // 5
  std::string alias;                          // 7 kept for the screen
  bool scoped = false;                        // 8
  WinRecord window;                           // 9
  bool editable = true;                       // 11
  std::function<void(TBrowse&)> row_changed;  // 12
  bool multi_tag = false;                     // 14
  std::vector<std::uint32_t> tags;            // 15 record numbers, in tagging order
  double auto_refresh = 0;                    // 16 seconds, 0 none
};

class TBrowse {
 public:
  TBrowse(platform::console::Rect area, const WinRecord& window);
  TBrowse(const TBrowse&) = delete;
  TBrowse& operator=(const TBrowse&) = delete;

  lib::tb::BrowseObject& object() { return object_; }
  TbCargo& cargo() { return cargo_; }
  const TbColumns& columns() const { return columns_; }
  TbColumns& columns() { return columns_; }
  // The work area the browse works in.
  int area_number() const { return area_; }
  void set_area_number(int n) { area_ = n; }

  // Whether the current record belongs to the scope.
  bool in_scope();
  // The record number drawn on each data row (0: none), as last drawn.
  const std::vector<std::uint32_t>& row_records() const { return row_records_; }
  // The record the current row shows (0: none), and its bytes as drawn.
  std::uint32_t shown_record() const;
  const std::string& shown_image() const { return shown_image_; }
  // Calls the row-changed action when the current record is another than
  // at its last call or was changed since (here or by another
  // workstation), or when `moved` says the row changed.
  void tell_row_changed(bool moved);

 private:
  friend std::unique_ptr<TBrowse> TBMAKE(const TbColumns&, const WinRecord&, std::optional<int>,
                                         std::optional<int>, std::optional<int>, std::optional<int>,
                                         const std::string&, const std::vector<std::string>&);
  lib::tb::BrowseObject object_;
  TbCargo cargo_;
  TbColumns columns_;
  int area_ = 1;
  std::vector<std::uint32_t> row_records_;
  std::string shown_image_;  // the current row's record as last drawn
  std::string told_image_;   // the current record at the last row-changed call
  bool told_ = false;
};

// Selects the browse's work area for its lifetime, then the previous one.
class TbAreaScope {
 public:
  explicit TbAreaScope(const TBrowse& b);
  ~TbAreaScope();
  TbAreaScope(const TbAreaScope&) = delete;
  TbAreaScope& operator=(const TbAreaScope&) = delete;

 private:
  int previous_;
};

// Told when an edit meets its record deleted by another workstation.
inline constexpr const char* kGoneRecord = "Non possibile rimpiazzare il record";
// Told when another workstation holds the record an edit or action needs.
inline constexpr const char* kBusyRecord = "Record in uso da altro utente";

inline constexpr const char* kTbColours = "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG,W/R,W/R+";

// Makes a browse of the current work area in its controlling order, in the
// window (the area defaults to the window's interior). Separators: heading,
// column, footing ("┬─", "│", "┴─" when not given).
std::unique_ptr<TBrowse> TBMAKE(const TbColumns& fld, const WinRecord& window,
                                std::optional<int> top = std::nullopt,
                                std::optional<int> left = std::nullopt,
                                std::optional<int> bottom = std::nullopt,
                                std::optional<int> right = std::nullopt,
                                const std::string& colours = "",
                                const std::vector<std::string>& separators = {});

// The key loop; true when the user left the browse.
bool TBACTIVATE(TBrowse& b, const TbKeyMethods& methods);

// Accessors: each sets its slot when given a value, then answers the slot.
std::function<long(long)> TBBSKIP(TBrowse& b, std::function<long(long)> action = {});
const TbKey& TBBKEY(TBrowse& b, std::optional<TbKey> keys = std::nullopt);
// Element i (from 1) of a list of key actions; the single action otherwise.
KeyAction TBBKEY(TBrowse& b, int i);
// With i (from 1) and a list of values: element i when i is within it.
platform::core::Value TBKEYVALUE(TBrowse& b,
                                 std::optional<platform::core::Value> values = std::nullopt,
                                 int i = 0);
TbSeek TBBSEEK(TBrowse& b, TbSeek action = {});
int TBORDER(TBrowse& b, int order = 0);
std::string TBALIAS(TBrowse& b, std::optional<std::string> alias = std::nullopt);
bool TBFILTRO(TBrowse& b, std::optional<bool> flag = std::nullopt);
const WinRecord& TBWSAVE(TBrowse& b, std::optional<WinRecord> window = std::nullopt);
bool TBEDITABLE(TBrowse& b, std::optional<bool> flag = std::nullopt);
std::function<void(TBrowse&)> TBUDF(TBrowse& b, std::function<void(TBrowse&)> action = {});
double TBAUTOREFRESH(TBrowse& b, std::optional<double> seconds = std::nullopt);
int TBFREEZE(TBrowse& b, std::optional<int> n = std::nullopt);

// The first / last record of the scope (the phantom record, with the hit
// flags set, when the scope is empty).
void TBTOP(TBrowse& b);
void TBBOTTOM(TBrowse& b);
// The browse's skip: records moved, negative backwards; never leaves the scope.
long FILTSKIPPER(long n, TBrowse& b);

// The value that follows `value` in key order; nothing for types without one.
platform::core::Value SUCCESSIVA(const platform::core::Value& value);
// Puts Enter (when asked) and the characters 32-126 of the text into the
// keyboard buffer; true.
bool PUTINKEYBOARD(const std::string& text, bool enter_first = false);

// Keeps the browse to the records whose key `key` reads as `value` in the
// browse's order: the filter on, the value sought with SEEKIN, and the
// browse on the first of them.
void keep_to_key(TBrowse& b, const TbKey& key, const platform::core::Value& value);
// The record the browse stands on; nothing on its empty row (no record in
// its scope, or the table past either end) and on a record another
// workstation deleted under it, as last read: a query for what the screen
// shows, never the test of an action (act_on_row is).
std::optional<std::uint32_t> current_record(TBrowse& b);

// How a row action holds the lock of its record.
enum class RowHold {
  // The action runs under the lock; a record another workstation holds is
  // refused with the busy alert.
  kLocked,
  // Under the lock when it is free at once. A record held elsewhere is read
  // as it stands and the action runs without the lock: it waits for its own
  // or only shows (a note, a form that opens read-only). A browse without
  // the edit right writes nothing, so there the lock covers the look only.
  kIfFree,
  // The lock covers the look only and is let go before the action: a
  // sub-screen must not keep other workstations off the row while it is
  // open. The browse's place (record and index entry) is taken back after
  // it; a record deleted meanwhile is stepped off, never drawn.
  kLook,
};

// The one way every row action reaches its record. The record the row
// shows is locked and read as it now stands: on the empty row only the
// refusal tone; deleted by another workstation, the refusal tone and
// kGoneRecord, the row shown as it stands and nothing done; changed, the
// row and what the screen tells of it drawn again first, so the action
// acts on what is there now. The action runs with the browse's table
// selected, on that record. Only the lock taken here is released. False
// when the action did not run.
bool act_on_row(TBrowse& b, RowHold hold, const std::function<void()>& action,
                const std::string& busy = kBusyRecord);
// The first test of a key method. Each is true when the browse may be
// edited, stands on a record as it now stands in the file (act_on_row's
// look), or both; otherwise it only sounds the refusal tone (and tells of
// a deleted record) and is false.
bool may_edit(TBrowse& b);
bool may_use_row(TBrowse& b);
bool may_change_row(TBrowse& b);
// act_on_row under the lock (kLocked), `busy` told when it is refused.
bool on_locked_row(TBrowse& b, const std::string& busy, const std::function<void()>& action);
// Appends a record to the browse's table (ADD_REC) with the table selected,
// lets `fill` write its fields, commits it and releases its lock. A refused
// append: the alert `refused`, false.
bool on_new_row(TBrowse& b, const std::string& refused,
                const std::function<void(platform::dbf::WorkArea&)>& fill);
// A key method acting on the row the browse stands on through act_on_row
// (by default under the lock when it is free).
TbKeyMethod on_current_row(int key, std::string label, std::function<void(TBrowse&)> action,
                           RowHold hold = RowHold::kIfFree);
// The footer labels, each followed by one blank, the trailing blank removed.
std::string TBISTRUZIONI(const TBrowse& b, const TbKeyMethods& methods);
std::string TBISTRUZIONI(const TbKeyMethods& methods);
// Whether the footer TBACTIVATE writes ("F10=Exit " and the labels) takes
// two lines in a window from column `left` to `right`: such a window must
// be opened with two footer lines, or the first is drawn under the rows.
bool footer_needs_two_lines(const TbKeyMethods& methods, int left, int right);
// The list without its first entry for `key`.
TbKeyMethods TBDELMETHODS(TbKeyMethods methods, int key);
// The list without its first column headed `heading` (any letter case), or
// with that column's heading renamed.
TbColumns TBDELFLD(TbColumns fld, const std::string& heading);
TbColumns TBCOLSWAPTITOLO(TbColumns fld, const std::string& heading,
                          const std::string& new_heading);

// Edits the current cell; false when the edit ended with F10 (or Ctrl+W).
bool TBDOGET(TBrowse& b);

// Tags (multi-tag mode).
bool TBMULTITAG(TBrowse& b, std::optional<bool> flag = std::nullopt);
const std::vector<std::uint32_t>& TBRECORDTAG(
    TBrowse& b, std::optional<std::vector<std::uint32_t>> list = std::nullopt);
// True when the call removed a tag; false when it added one or refused (at 30).
bool TBTAG(TBrowse& b);
bool TBISTAG(TBrowse& b);
int TBCOUNTTAG(TBrowse& b);
std::vector<std::uint32_t> TBCLEARTAG(TBrowse& b);

// The key help window (F1).
void TBHELP(TBrowse& b, const TbKeyMethods& methods);
