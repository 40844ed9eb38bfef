// Memo windows: a memo field of the current record edited under the
// record's lock (EDITMEMO), a text edited or shown (EDITTEXT), and the key
// handler both give to the memo editor (MEUDF).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "lib/me/memo_editor.h"

namespace lib::me {

// The outcome of trying to lock a record.
enum class LockResult {
  kTaken,        // locked now, by this call
  kAlreadyHeld,  // this workstation held it before the call
  kRefused,      // another workstation holds it
};

// A record of an open table, as a memo window needs it. The table layer
// implements it over its own record locks (REC_LOCK, tried for a while).
class RecordAccess {
 public:
  virtual ~RecordAccess() = default;
  // Tries to lock the record for up to `seconds`, reading no key while it
  // waits (what is typed meanwhile is for the window that opens after).
  virtual LockResult lock(double seconds) = 0;
  // Releases the lock taken by lock() (called only after kTaken).
  virtual void unlock() = 0;
};

// A memo or character field of the current record of a table.
class MemoFieldAccess : public RecordAccess {
 public:
  // The field's text (code page 437, CR LF line ends).
  virtual std::string read() = 0;
  // Stores the text in the current record and commits it; called only
  // while the record is locked. A failure is reported by the table layer.
  virtual void write(const std::string& text) = 0;
};

// What EDITMEMO asks of the table layer.
struct MemoTables {
  // The field named "field" of the current work area or "alias->field";
  // nothing when there is no memo or character field of that name.
  std::function<std::unique_ptr<MemoFieldAccess>(const std::string& name)> field;
  // The current record of the current work area (locked while a memo given
  // as an action is shown); nothing when no table is selected.
  std::function<std::unique_ptr<RecordAccess>()> current_record;
};
// Installs the table layer's accessors; returns the previous ones.
MemoTables set_memo_tables(MemoTables tables);

}  // namespace lib::me

// Everything the memo windows take besides the corners, title, source and
// edit flag.
struct MemoOptions {
  std::string frame_colour = "GR+/W,W/GR+";
  std::string body_colour = "W/GR+,GR+/W";
  std::string box{};   // accepted, but the window always has the single-line box
  bool unlock = true;  // EDITMEMO: release the lock it took when done
  bool shadow = true;
  int shadow_attr = 8;
  std::optional<int> line_length{};  // EDITMEMO 67, EDITTEXT the editor's width
};

// A text to show (view only), given by an action.
using ShowAction = std::function<std::string()>;
// EDITMEMO's source: an action, or a field name ("memo", "ccli->memo").
using MemoSource = std::variant<ShowAction, std::string>;

// Edits the memo field of the current record in a window, locking the
// record for the time the window is open; only shows it when `edit` is
// false, the user has no edit right, the source is an action or the record
// is locked by another workstation. A lock held before the call is still
// held after it. Returns true when the field went from empty to non-empty
// or back; false at once, showing nothing, when the field does not exist.
bool EDITMEMO(int top, int left, int bottom, int right, const std::string& title,
              const MemoSource& field, std::optional<bool> edit = std::nullopt,
              const MemoOptions& options = {});

// A text given literally, or by an action (then only shown). Returns the
// edited text; the given one in view mode or when the edit was abandoned.
using TextSource = std::variant<ShowAction, std::string>;
std::string EDITTEXT(int top, int left, int bottom, int right, const std::string& title,
                     const TextSource& source, std::optional<bool> edit = std::nullopt,
                     const MemoOptions& options = {});

// The memo windows' key handler: status 0 idle, 1 an unhandled key while
// the text is unchanged, 2 after a change; answers a lib::me::MemoAction
// code for the console's last key (Esc after a change asks first).
int MEUDF(int status);
