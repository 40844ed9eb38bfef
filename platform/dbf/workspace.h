// The workspace: numbered work areas selected by number or alias, the run
// settings the engine honours and the network-error flag.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dbf/work_area.h"
#include "platform/os/random_access_file.h"

namespace platform::dbf {

struct Settings {
  bool hide_deleted = false;    // deleted records skipped by navigation and seek
  bool sync_on_commit = false;  // commit also asks the disk to sync
};

struct UseOptions {
  bool exclusive = false;
};

class Workspace {
 public:
  explicit Workspace(os::FileSystem& fs = os::real_file_system()) : fs_(fs) {}
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  os::FileSystem& fs() { return fs_; }
  Settings& settings() { return settings_; }

  // Set when an open or an append was refused because another work area or
  // workstation holds the table; cleared by the next open or append.
  bool net_error() const { return net_error_; }
  void set_net_error(bool on) { net_error_ = on; }

  // Selects area n (from 1); 0 selects the lowest free area. Returns it.
  int select(int area);
  // Selects the area of an alias (any letter case); false when none.
  bool select(std::string_view alias);
  int area_of(std::string_view alias) const;
  int current_number() const { return current_; }
  WorkArea& current();
  WorkArea* find(std::string_view alias);
  // Alias of the current area, empty when nothing is open there.
  std::string current_alias();

  // Opens a table in the current area under `alias` (upper-cased; the file
  // name without folder and extension when empty). ".dbf" is added when the
  // name has no extension. A refusal because of another open sets the
  // network-error flag and returns Code::lock_busy.
  Status use(const std::string& path, std::string alias = {}, UseOptions options = {});
  Status close();      // the current area
  Status close_all();  // the look-up areas too

  // A second area on the table open in `of`, with `of`'s order `order` as
  // its only one: a look-up there never moves `of` nor writes what `of`
  // holds, and sees what is stored now as any open does. Kept between calls
  // (an open costs more than most look-ups), one per table file and order;
  // dropped when an area here closes that table or opens any table
  // exclusively, and by drop_lookup_areas. Nullptr when it cannot be opened.
  WorkArea* lookup_area(WorkArea& of, int order);
  // Closes the look-up areas kept on `table_path` (as a table's path()
  // gives it), every one when empty: before this process opens a table
  // exclusively outside the workspace, or asks whether another holds it.
  void drop_lookup_areas(const std::string& table_path = {});
  Status commit_all();

  Status create_table(const std::string& path, const Structure& fields);
  // The field list of a table file without opening it in an area.
  Result<Structure> read_structure(const std::string& path);

 private:
  os::FileSystem& fs_;
  Settings settings_;
  bool net_error_ = false;
  int current_ = 1;
  std::map<int, std::unique_ptr<WorkArea>> areas_;
  // Keyed by table path and order file; never among the numbered areas.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<WorkArea>> lookups_;
};

// "ccli" + ".dbf" when `path` has no extension.
std::string with_extension(const std::string& path, const char* ext);

}  // namespace platform::dbf
