#include "lib/db/open.h"

#include <cmath>
#include <cstdint>

#include "lib/db/db.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/errorhdl/error.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"

namespace pd = platform::dbf;
using errorhdl::Answer;
using errorhdl::Kind;

namespace {

constexpr int kAttempts = 5;

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "1,234,567": picture "999,999,999" without the leading blanks.
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The window of an index build: the index files, the orders, the key and
// the records to read.
WinRecord open_build_window(const std::string& bag, const std::string& tag, const std::string& key,
                            std::uint32_t records) {
  WinRecord w = WINOPEN(8, 10, 20, 72);
  WINSAY(w, 2, 5, "File indice (BAG)   :");
  WINSAY(w, 3, 5, "Nome indice (TAG)   :");
  WINSAY(w, 4, 5, "Espressione chiave  :");
  WINSAY(w, 5, 5, "n° Records totali   :"_cp.str());
  WINSAY(w, 6, 5, "n° Record  corrente :"_cp.str());
  WINSAY(w, 7, 5, "Percentuale complet.:");
  WINSAY(w, 9, 5, "0%---------------------50%--------------------100%");
  WINSAY(w, 10, 5, std::string(50, '\xB2'));
  WINSAY(w, 2, 28, bag.substr(0, 32));
  WINSAY(w, 3, 28, tag.substr(0, 32));
  WINSAY(w, 4, 28, ("(" + key + ")").substr(0, 32));
  WINSAY(w, 5, 28, grouped(records));
  return w;
}

// The window of an index build and its progress, handed to the engine as
// the build's callback. The window opens when the build starts (or at once
// through open()); the count is redrawn by the clock, not by the records: a
// terminal shows no more than that, and drawing every few records took a
// fifth of a large build. The last record is always drawn.
class BuildProgress {
 public:
  BuildProgress(std::string bag, std::string tag, std::string key)
      : bag_(std::move(bag)), tag_(std::move(tag)), key_(std::move(key)) {}
  ~BuildProgress() {
    if (w_) WINCLOSE(*w_);
  }
  BuildProgress(const BuildProgress&) = delete;
  BuildProgress& operator=(const BuildProgress&) = delete;

  void open(std::uint32_t records) {
    records_ = records;
    w_ = open_build_window(bag_, tag_, key_, records);
    // Shown now: building gives the terminal no other chance to catch up.
    platform::console::console().refresh();
  }
  // The engine's progress call: `done` 0 when a build starts.
  void operator()(std::uint32_t done, std::uint32_t total) {
    if (!w_) open(total);
    if (done == 0) {
      counter_ = 0;
      return;
    }
    ++counter_;
    if (counter_ != records_) {
      const std::int64_t now = clock_.ticks_ms();
      if (now - drawn_at_ < kRedrawMs) return;
      drawn_at_ = now;
    }
    const double percent = records_ == 0 ? 0 : 100.0 * counter_ / records_;
    WINSAY(*w_, 6, 28, grouped(counter_));
    WINSAY(*w_, 7, 28, std::to_string(std::lround(percent)));
    WINSAY(*w_, 10, 5, std::string(static_cast<std::size_t>(percent / 2), '\xDB'));
    platform::console::console().refresh();
  }
  // A callback for the engine that draws through this object.
  std::function<void(std::uint32_t, std::uint32_t)> callback() {
    return [this](std::uint32_t done, std::uint32_t total) { (*this)(done, total); };
  }

 private:
  static constexpr std::int64_t kRedrawMs = 100;
  std::string bag_, tag_, key_;
  std::optional<WinRecord> w_;
  std::uint32_t records_ = 0, counter_ = 0;
  platform::core::Clock& clock_ = platform::core::clock();
  std::int64_t drawn_at_ = clock_.ticks_ms();
};

// The names of several indexes in one line of the window:
// "CDAT1.ntx,CDAT2.ntx".
std::string joined(const std::vector<IndexEntry>& indexes, bool files) {
  std::string out;
  for (const IndexEntry& ix : indexes) {
    if (!out.empty()) out += ',';
    out += files ? base_name(db::native_path(ix.file)) + pd::kIndexExtension
                 : std::to_string(ix.order);
  }
  return out;
}

std::string right3(int n) {
  std::string s = std::to_string(n);
  return s.size() >= 3 ? s : std::string(3 - s.size(), ' ') + s;
}

}  // namespace

void db::report_refusal(const std::string& path) {
  const auto& env = errorhdl::program_env();
  const std::filesystem::path folder =
      env.log_folder.empty() ? std::filesystem::current_path() : env.log_folder;
  const int code = ERRORCODE();
  // The program's own refusal (a folder under the table's name) in words.
  const std::string why = errorhdl::file_refusal().empty() ? "" : ";" + errorhdl::file_refusal();
  DOSAPPE(errorhdl::error_log_path(folder), "ACCESSO NEGATO AL FILE:" + path + why);
  ALERT("ACCESSO NEGATO AL FILE:" + path + ";doserror:" + right3(code) + why);
}

namespace {

bool open_reported(const std::string& path, bool exclusive, const std::string& alias) {
  if (NET_USE(db::native_path(path), exclusive, kAttempts, alias)) return true;
  db::report_refusal(path);
  return false;
}

// Attaches every order of the definition; false when an index file is
// missing or unusable (foreign, made for another key, left dirty, damaged).
bool attach_all(const TableDef& def) {
  const std::string folder = db::native_path(def.head.folder);
  std::vector<IndexEntry> indexes = def.indexes;
  for (IndexEntry& ix : indexes) ix.file = folder + ix.file;
  return db::attach_orders(indexes);
}

}  // namespace

bool NET_USE(const std::string& file, bool exclusive, double seconds, const std::string& alias,
             bool new_area) {
  ROUTINE("NET_USE");
  pd::Workspace& ws = db::workspace();
  if (new_area) ws.select(0);
  const std::string path = db::native_path(file);
  std::string name = alias.empty() ? base_name(path) : alias;
  name = name.substr(0, name.find('.'));
  if (seconds < 0) return false;
  const bool forever = seconds == 0;
  double count = seconds;
  for (;;) {
    errorhdl::set_network_error(false);
    pd::Status s = ws.use(path, name, {.exclusive = exclusive});
    if (s.ok()) {
      errorhdl::set_file_error(0);
      return true;
    }
    if (db::report(s, Kind::kOpen, "USE").answer == Answer::kRetry) continue;
    // Only a refusal is worth waiting for; the handler has shown anything else.
    if (!errorhdl::network_error()) return false;
    platform::console::console().read_key(1.0);
    count -= 1;
    if (!forever && count <= 0) return false;
  }
}

bool OPENDBF(bool ok, const TableDef& def, OpenOptions options) {
  ROUTINE("OPENDBF");
  const TableHead& h = def.head;
  const std::string path = h.folder + h.file;
  auto fail = [&] {
    ALERT("Apertura del file non riuscita:" + path);
    return false;
  };
  if (!ok) return fail();
  const bool pack = options.pack;
  bool reindex = options.reindex || pack;

  pd::Workspace& ws = db::workspace();
  if (!ws.select(h.alias)) ws.select(0);
  if (!open_reported(path, h.exclusive, h.alias)) return fail();
  if (def.indexes.empty()) return true;

  // Attaching builds a missing index file and rebuilds a stale one while the
  // other workstations keep the table open: the table is taken alone only
  // for an asked rebuild, or when attaching failed.
  if (!reindex && attach_all(def)) return true;

  // A rebuild, asked or after attaching failed, that cannot have the table
  // alone leaves it open as the other workstations have it, with the index
  // files it has; the refused attempt has closed it.
  if (!open_reported(path, true, h.alias)) {
    if (!open_reported(path, h.exclusive, h.alias)) return fail();
    if (attach_all(def)) return true;
    (void)ws.close();
    return fail();
  }
  bool built = !pack || db::pack_current(h.file);
  if (built) {
    const std::string folder = db::native_path(h.folder);
    std::vector<IndexEntry> indexes = def.indexes;
    for (IndexEntry& ix : indexes) ix.file = folder + ix.file;
    built = DOINDEX(indexes);
  }
  if (!built) {
    (void)ws.close();
    return fail();
  }
  if (!open_reported(path, h.exclusive, h.alias)) return fail();
  if (!attach_all(def)) {
    (void)ws.close();
    return fail();
  }
  return true;
}

bool DOINDEX(const std::variant<int, std::string>& order, const std::string& key, bool unique,
             const std::optional<std::string>& index_file) {
  ROUTINE("DOINDEX");
  const std::string order_text = std::holds_alternative<int>(order)
                                     ? std::to_string(std::get<int>(order))
                                     : std::get<std::string>(order);
  const std::string file = index_file ? *index_file : order_text;
  pd::WorkArea& a = db::area();
  auto total = a.reccount();
  const std::uint32_t records = total.ok() ? total.value() : 0;

  BuildProgress progress(
      (index_file ? base_name(db::native_path(*index_file)) : order_text) + pd::kIndexExtension,
      order_text, key);
  progress.open(records);
  return db::with_retry(Kind::kCreate, "INDEX", [&] {
    return a.create_index(db::native_path(file), key, unique, progress.callback());
  });
}

bool DOINDEX(const std::vector<IndexEntry>& indexes) {
  ROUTINE("DOINDEX");
  if (indexes.empty()) return true;
  if (indexes.size() == 1)
    return DOINDEX(indexes[0].order, indexes[0].key, indexes[0].unique, indexes[0].file);
  pd::WorkArea& a = db::area();
  auto total = a.reccount();
  const std::uint32_t records = total.ok() ? total.value() : 0;
  BuildProgress progress(joined(indexes, true), joined(indexes, false), indexes[0].key + ",...");
  progress.open(records);
  std::vector<pd::IndexRequest> requests;
  for (const IndexEntry& ix : indexes)
    requests.push_back({db::native_path(ix.file), ix.key, ix.unique});
  // Every index from one read of the table.
  return db::with_retry(Kind::kCreate, "INDEX",
                        [&] { return a.create_indexes(requests, progress.callback()); });
}

bool USENET(bool ok, const std::string& file, bool exclusive, const std::string& alias) {
  ROUTINE("USENET");
  if (!ok) return false;
  const std::string native = db::native_path(file);
  if (NET_USE(native, exclusive, kAttempts, alias.empty() ? base_name(native) : alias)) return true;
  db::report_refusal(file);
  return false;
}

namespace db {

bool attach_order(int order, const std::string& file, const std::string& key, bool unique) {
  // The window of DOINDEX, opened when a build starts.
  BuildProgress progress(base_name(db::native_path(file)) + pd::kIndexExtension,
                         std::to_string(order), key);
  return db::area().add_order(db::native_path(file), key, unique, progress.callback()).ok();
}

bool attach_orders(const std::vector<IndexEntry>& indexes) {
  pd::WorkArea& a = db::area();
  a.clear_orders();
  std::vector<IndexEntry> missing;
  for (const IndexEntry& ix : indexes)
    if (platform::os::find_existing(db::native_path(ix.file) + pd::kIndexExtension) == std::nullopt)
      missing.push_back(ix);
  if (missing.size() < 2) {
    // Nothing to build together: each order attached (or rebuilt) alone.
    for (const IndexEntry& ix : indexes) {
      if (!db::attach_order(ix.order, ix.file, ix.key, ix.unique)) {
        a.clear_orders();
        return false;
      }
    }
    return true;
  }
  // The window of DOINDEX naming the files built together, opened when
  // the build starts.
  BuildProgress progress(joined(missing, true), joined(missing, false), missing[0].key + ",...");
  std::vector<pd::IndexRequest> requests;
  for (const IndexEntry& ix : indexes)
    requests.push_back({db::native_path(ix.file), ix.key, ix.unique});
  const bool ok = a.add_orders(requests, progress.callback()).ok();
  if (!ok) a.clear_orders();
  return ok;
}

bool pack_current(const std::string& file) {
  // Shown without WINDOW's tone: a compaction goes over every table, and a
  // tone for each made the user wait over a second for nothing.
  WinRecord w = WINDISP("Attendere compattamento dati:" + file);
  platform::console::console().refresh();
  const bool done = db::with_retry(Kind::kWrite, "PACK", [] { return db::area().pack(); });
  WINCLOSE(w);
  return done;
}

}  // namespace db
