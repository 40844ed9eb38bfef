// The INI-file model: a file read whole into memory, read and changed key by
// key, and written back whole. Comments and blank lines keep their places.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/os/files.h"

// One line of a section: a setting {key, value}, a comment {";...", ""} or a
// blank line {"", ""}. Key and value are kept untrimmed.
struct IniEntry {
  std::string key;
  std::string value;
  bool operator==(const IniEntry&) const = default;
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
  bool operator==(const IniSection&) const = default;
};

// A loaded model starts with the unnamed section "**NUL SECTION**", which holds
// what stands before the first header and is never written as a header. A
// model loaded from a missing file is empty, without it.
using IniModel = std::vector<IniSection>;

// A section or key addressed by name (compared upper-cased, blanks counting)
// or by number (sections: n-th after the first; keys: n-th key).
using IniRef = std::variant<int, std::string>;

inline constexpr const char* kIniNulSection = "**NUL SECTION**";

IniModel INIINI();
// ".INI" is appended to a name without "."; the file is found whatever the
// case of its name; an unreadable file gives an empty model.
IniModel INILOAD(const std::string& file = "APPLIC");
// As INILOAD, but nothing when the file exists and cannot be read (`error`
// gets why: a link or anything but a regular file is never read), so that a
// caller that must never lose its content tells it from a missing file.
std::optional<IniModel> ini_load_existing(const std::string& file, int* error = nullptr);
// The model of the text of an INI file.
IniModel ini_parse(std::string_view data);
struct IniSaveOptions {
  bool secret = false;  // for files that hold secrets
};
// Replaces the file atomically; false when it could not be written. The file
// is found whatever the case of its name.
bool INISAVE(const IniModel& model, const std::string& file = "APPLIC",
             const IniSaveOptions& options = {});
// The text INISAVE writes for a model.
std::string ini_text(const IniModel& model);

// A file several workstations share: the model of the file as it is now,
// with its stamp, and whether no user but this one could have written the
// file its content was read from or put it under its name, as the
// descriptors of the file and its folder said then (FileOrigin; true when
// there was no file: nothing was read).
struct IniShared {
  IniModel model;
  platform::os::FileStamp stamp;
  bool only_mine = true;
};
// As ini_load_existing, with the stamp the file had as it was read (none
// for a missing file).
std::optional<IniShared> ini_load_shared(const std::string& file, int* error = nullptr);
// Applies `change` to the file as it stands now, under a lock that every
// such update waits for, and replaces it atomically: what other
// workstations stored meanwhile is kept. The model now in the file, or
// nothing when the file could not be read or written (`error` gets why).
std::optional<IniShared> ini_update(const std::string& file,
                                    const std::function<void(IniModel&)>& change,
                                    const IniSaveOptions& options = {}, int* error = nullptr);
// The value (or the key's own text with want_name); without a key, the
// section's name; nothing when the section or key is not found.
std::optional<std::string> INIGET(const IniModel& model, const IniRef& section,
                                  const std::optional<IniRef>& key = std::nullopt,
                                  bool want_name = false);
bool INIPUT(IniModel& model, const IniRef& section, const IniRef& key, const std::string& value);
bool INIDEL(IniModel& model, const IniRef& section,
            const std::optional<IniRef>& key = std::nullopt);
bool INIEXISTS(const IniModel& model, const IniRef& section,
               const std::optional<IniRef>& key = std::nullopt);
int INICOUNT(const IniModel& model, const std::optional<IniRef>& section = std::nullopt);
