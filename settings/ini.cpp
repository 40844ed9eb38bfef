/*
 * Parses INI text into a vector of sections whose entries keep settings, comments and blank lines
 * in file order. Callers look up and change settings in that model, and it is turned back into
 * CRLF text for a whole-file write. Every lookup goes through find_section and find_key, which
 * take a case-insensitive name or a number; only settings count as keys. The file functions put
 * ini_parse and ini_text around a read, a write or an update_file call.
 */
#include "settings/ini.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/os/file.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace {

using platform::core::upper;

// ".INI" is added only when no '.' appears anywhere in the string, folder names included: "APPLIC"
// becomes "APPLIC.INI", while "./APPLIC" stays as is. With no existing match the computed name is
// kept, so a save creates it.
std::filesystem::path ini_file_name(const std::string& file) {
  const std::filesystem::path p = file.find('.') == std::string::npos ? file + ".INI" : file;
  return platform::os::find_existing(p).value_or(p);
}

bool is_key(const IniEntry& e) {
  return !e.key.empty() && e.key.front() != ';';
}

// Position of a section; `low` is the first number accepted (0 or 1).
int find_section(const IniModel& model, const IniRef& ref, int low) {
  // A number is a vector index from low to size - 1. An empty model gives -1 as the upper bound,
  // so every number fails.
  if (const int* n = std::get_if<int>(&ref)) {
    const int count = static_cast<int>(model.size()) - 1;
    return *n >= low && *n <= count ? *n : -1;
  }
  // Names are upper-cased but not trimmed, and the first match wins.
  const std::string wanted = upper(std::get<std::string>(ref));
  for (std::size_t i = 0; i < model.size(); ++i) {
    if (upper(model[i].name) == wanted) return static_cast<int>(i);
  }
  return -1;
}

int find_key(const IniSection& section, const IniRef& ref) {
  // Finds the n-th key counted from 1 among settings only, and returns its entry index: after one
  // comment, key 1 is entry 1. A number of zero or less never matches.
  if (const int* n = std::get_if<int>(&ref)) {
    int seen = 0;
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
      if (is_key(section.entries[i]) && ++seen == *n) return static_cast<int>(i);
    }
    return -1;
  }
  const std::string wanted = upper(std::get<std::string>(ref));
  for (std::size_t i = 0; i < section.entries.size(); ++i) {
    if (upper(section.entries[i].key) == wanted) return static_cast<int>(i);
  }
  return -1;
}

int key_count(const IniSection& section) {
  return static_cast<int>(std::count_if(section.entries.begin(), section.entries.end(), is_key));
}

}  // namespace

IniModel INIINI() {
  ROUTINE("INIINI");
  return {};
}

IniModel ini_parse(std::string_view data) {
  // Lines before the first header land in this first section.
  IniModel model{{kIniNulSection, {}}};
  std::size_t pos = 0;
  while (pos < data.size()) {
    // Lines end in CR LF, CR or LF alone: a file edited on Linux reads too.
    std::size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = data.size();
    std::string line(data.substr(pos, end - pos));
    pos = end;
    // CR LF counts as one ending, and a final ending adds no empty line.
    if (pos < data.size() && data[pos] == '\r') ++pos;
    if (pos < data.size() && data[pos] == '\n') ++pos;

    IniSection& last = model.back();
    // Blank means spaces only, not tabs. A comment keeps the whole line as its key, and a header
    // name is kept untrimmed. A line that is none of these and has no '=' is dropped.
    if (line.find_first_not_of(' ') == std::string::npos) {
      last.entries.push_back({"", ""});
    } else if (line.front() == ';') {
      last.entries.push_back({line, ""});
    } else if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      model.push_back({line.substr(1, line.size() - 2), {}});
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
      last.entries.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
  }
  return model;
}

std::optional<IniShared> ini_load_shared(const std::string& file, int* error) {
  platform::os::FileOrigin origin;
  const auto read =
      platform::os::read_file(ini_file_name(file), platform::os::kMaxWholeRead, &origin);
  // A missing file is no error: it gives an empty model without the unnamed section, a default
  // stamp and only_mine true.
  if (read.error == ENOENT) return IniShared{};
  if (!read.ok()) {
    if (error != nullptr) *error = read.error;
    return std::nullopt;
  }
  return IniShared{ini_parse(read.value), origin.stamp, origin.only_this_user};
}

std::optional<IniModel> ini_load_existing(const std::string& file, int* error) {
  std::optional<IniShared> loaded = ini_load_shared(file, error);
  if (!loaded) return std::nullopt;
  return std::move(loaded->model);
}

IniModel INILOAD(const std::string& file) {
  ROUTINE("INILOAD");
  return ini_load_existing(file).value_or(IniModel{});
}

std::string ini_text(const IniModel& model) {
  std::string text;
  for (const IniSection& s : model) {
    // Any section with this name is written without a header, and every line ends in CR LF.
    if (s.name != kIniNulSection) text += "[" + s.name + "]\r\n";
    for (const IniEntry& e : s.entries) {
      if (e.key.empty()) {
        text += "\r\n";
      } else if (e.key.front() == ';') {
        text += e.key + "\r\n";
      } else {
        text += e.key + "=" + e.value + "\r\n";
      }
    }
  }
  return text;
}

namespace {
platform::os::FileKind kind_of(const IniSaveOptions& options) {
  return options.secret ? platform::os::FileKind::secret : platform::os::FileKind::shared;
}
}  // namespace

bool INISAVE(const IniModel& model, const std::string& file, const IniSaveOptions& options) {
  ROUTINE("INISAVE");
  return platform::os::write_file(ini_file_name(file), ini_text(model), {.kind = kind_of(options)})
      .ok();
}

std::optional<IniShared> ini_update(const std::string& file,
                                    const std::function<void(IniModel&)>& change,
                                    const IniSaveOptions& options, int* error) {
  IniModel model;
  platform::os::FileOrigin origin;
  bool read = false;
  const auto updated = platform::os::update_file(
      ini_file_name(file),
      [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        // Each call rebuilds model from the content handed in, so change is never applied twice to
        // one model. With no content, it starts from an empty model.
        read = current.has_value();
        model = current ? ini_parse(*current) : IniModel{};
        change(model);
        return ini_text(model);
      },
      {.kind = kind_of(options)}, &origin);
  if (!updated.ok()) {
    if (error != nullptr) *error = updated.error;
    return std::nullopt;
  }
  return IniShared{std::move(model), updated.value, !read || origin.only_this_user};
}

std::optional<std::string> INIGET(const IniModel& model, const IniRef& section,
                                  const std::optional<IniRef>& key, bool want_name) {
  ROUTINE("INIGET");
  // Sections count from 1 here, so the unnamed one is reached only by its name.
  const int s = find_section(model, section, 1);
  if (s < 0) return std::nullopt;
  const IniSection& sec = model[static_cast<std::size_t>(s)];
  if (!key) return sec.name;
  const int k = find_key(sec, *key);
  if (k < 0) return std::nullopt;
  const IniEntry& e = sec.entries[static_cast<std::size_t>(k)];
  return want_name ? e.key : e.value;
}

bool INIPUT(IniModel& model, const IniRef& section, const IniRef& key, const std::string& value) {
  ROUTINE("INIPUT");
  int s = find_section(model, section, 1);
  if (s < 0) {
    // A section given by number is never created; one given by name is appended at the end.
    if (std::holds_alternative<int>(section)) return false;
    model.push_back({std::get<std::string>(section), {}});
    s = static_cast<int>(model.size()) - 1;
  }
  IniSection& sec = model[static_cast<std::size_t>(s)];
  if (const int* n = std::get_if<int>(&key)) {
    // Only a key that is also the n-th entry: with comments before it the
    // numbering is ambiguous and nothing is changed.
    const int k = find_key(sec, key);
    // In the tests' [print], a blank entry is entry 0, so key 1 is entry 1 and the put is refused.
    if (k < 0 || k != *n - 1) return false;
    sec.entries[static_cast<std::size_t>(k)].value = value;
    return true;
  }
  const int k = find_key(sec, key);
  if (k < 0) {
    // A new key goes after the whole section, trailing comments included.
    sec.entries.push_back({std::get<std::string>(key), value});
  } else {
    sec.entries[static_cast<std::size_t>(k)].value = value;
  }
  return true;
}

bool INIDEL(IniModel& model, const IniRef& section, const std::optional<IniRef>& key) {
  ROUTINE("INIDEL");
  // Sections count from 0 here, so 0 deletes the unnamed one. A missing section or key still gives
  // true, and deleting a section moves later ones down one number.
  const int s = find_section(model, section, 0);
  if (s < 0) return true;
  if (!key) {
    model.erase(model.begin() + s);
    return true;
  }
  IniSection& sec = model[static_cast<std::size_t>(s)];
  const int k = find_key(sec, *key);
  if (k >= 0) sec.entries.erase(sec.entries.begin() + k);
  return true;
}

bool INIEXISTS(const IniModel& model, const IniRef& section, const std::optional<IniRef>& key) {
  ROUTINE("INIEXISTS");
  const int s = find_section(model, section, 0);
  if (s < 0) return false;
  if (!key) return true;
  const IniSection& sec = model[static_cast<std::size_t>(s)];
  // A numbered key exists when the section has at least that many settings.
  if (const int* n = std::get_if<int>(&*key)) return key_count(sec) >= *n;
  return find_key(sec, *key) >= 0;
}

int INICOUNT(const IniModel& model, const std::optional<IniRef>& section) {
  ROUTINE("INICOUNT");
  // Counts the sections after the first, which gives -1 for an empty model.
  if (!section) return static_cast<int>(model.size()) - 1;
  const int s = find_section(model, *section, 0);
  return s < 0 ? 0 : key_count(model[static_cast<std::size_t>(s)]);
}
