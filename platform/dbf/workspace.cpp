/*
 * Keeps the numbered work areas and the cached look-up areas, and turns table names into files and
 * aliases. Areas are made lazily by current(), so a selected number may have no area yet. use()
 * closes the current area, then checks that no other open area has the alias, then opens the file;
 * lock_busy raises the network-error flag. Look-up areas live apart in lookups_, keyed by table
 * path and order file, and close_all drops them before closing the numbered areas.
 */
#include "platform/dbf/workspace.h"

#include <cctype>

namespace platform::dbf {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// A dot counts as an extension only after the last slash: "dir.x/table" gives "dir.x/table.dbf",
// while "table." is left alone.
std::string with_extension(const std::string& path, const char* ext) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
  return path + ext;
}

Workspace::~Workspace() {
  (void)close_all();
}

// An area counts as free when it was never made or holds no open table; count() is checked first
// so the scan never inserts an empty slot.
int Workspace::select(int area) {
  if (area <= 0) {
    area = 1;
    while (areas_.count(area) != 0 && areas_[area]->is_open()) ++area;
  }
  current_ = area;
  return area;
}

int Workspace::area_of(std::string_view alias) const {
  // Aliases are stored upper-cased by use(), so upper-casing the wanted one makes the match
  // case-blind; closed areas are never matched.
  const std::string want = upper(alias);
  for (const auto& [n, a] : areas_)
    if (a->is_open() && a->alias() == want) return n;
  return 0;
}

bool Workspace::select(std::string_view alias) {
  const int n = area_of(alias);
  if (n == 0) return false;
  current_ = n;
  return true;
}

// Makes the area on first use, so select() alone never allocates one.
WorkArea& Workspace::current() {
  auto& slot = areas_[current_];
  if (!slot) slot = std::make_unique<WorkArea>(*this, current_);
  return *slot;
}

WorkArea* Workspace::find(std::string_view alias) {
  const int n = area_of(alias);
  return n == 0 ? nullptr : areas_[n].get();
}

std::string Workspace::current_alias() {
  auto it = areas_.find(current_);
  return it == areas_.end() || !it->second->is_open() ? std::string() : it->second->alias();
}

Status Workspace::use(const std::string& path, std::string alias, UseOptions options) {
  net_error_ = false;
  const std::string file = with_extension(path, ".dbf");
  // With no alias, the file name without its folder is taken; either way the text is cut at the
  // first dot and upper-cased: "/data/clienti.dbf" gives "CLIENTI".
  if (alias.empty()) {
    alias =
        file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
  }
  alias = upper(alias.substr(0, alias.find('.')));
  WorkArea& area = current();
  // Closing first frees this area's own alias, so reopening under the same alias is not refused; a
  // failed close opens nothing.
  Status s = area.close();
  if (!s.ok()) return s;
  const int other = area_of(alias);
  if (other != 0 && other != current_)
    return Status(Code::invalid_argument, file, "alias " + alias + " already in use");
  s = area.open(file, alias, options.exclusive);
  if (s.code() == Code::lock_busy) net_error_ = true;
  return s;
}

Status Workspace::close() {
  return current().close();
}

Status Workspace::close_all() {
  drop_lookup_areas();
  Status first;
  // Every area is closed even after a failure; only the first error is returned.
  for (auto& [n, a] : areas_) {
    Status s = a->close();
    if (first.ok()) first = s;
  }
  return first;
}

WorkArea* Workspace::lookup_area(WorkArea& of, int order) {
  // A kept area never gets look-up areas of its own, and order must name an existing order.
  if (!of.is_open() || of.kept_ || order < 1 || order > of.order_count()) return nullptr;
  const std::string path = of.table()->path();
  // operator[] inserts an empty slot here, so each failure below erases it rather than leave a
  // null entry behind.
  std::unique_ptr<WorkArea>& slot = lookups_[{path, of.order_file(order)}];
  if (slot && slot->is_open()) return slot.get();
  auto area = std::make_unique<WorkArea>(*this, 0);
  area->kept_ = true;
  // Opened shared, with the one order attached and made controlling; the area's number is 0 and
  // kept_ marks it.
  if (!area->open(path, of.alias(), false).ok() ||
      !area->add_order(of.order_file(order), of.order_key(order)).ok() ||
      !area->set_order(1).ok()) {
    lookups_.erase({path, of.order_file(order)});
    return nullptr;
  }
  slot = std::move(area);
  return slot.get();
}

void Workspace::drop_lookup_areas(const std::string& table_path) {
  if (table_path.empty()) {
    lookups_.clear();
    return;
  }
  // erase returns the next element, so the loop advances without touching a removed iterator.
  for (auto it = lookups_.begin(); it != lookups_.end();)
    it = it->first.first == table_path ? lookups_.erase(it) : std::next(it);
}

Status Workspace::commit_all() {
  Status first;
  for (auto& [n, a] : areas_) {
    Status s = a->commit();
    if (first.ok()) first = s;
  }
  return first;
}

Status Workspace::create_table(const std::string& path, const Structure& fields) {
  return DbfFile::create(fs_, with_extension(path, ".dbf"), fields);
}

Result<Structure> Workspace::read_structure(const std::string& path) {
  // Opened shared, only to copy out its field list.
  auto t = DbfFile::open(fs_, with_extension(path, ".dbf"), false);
  if (!t.ok()) return t.status();
  return t.value()->fields();
}

}  // namespace platform::dbf
