// Printer commands asked for by name, looked up in the printer-code file of
// the job's device, and the composition of report lines at fixed columns.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.h"

// The general printer-code file, used when a device has none of its own.
inline constexpr const char* kGeneralCodes = "setprint.mem";

// Writes into the print job the codes of the comma-separated commands, in
// order, then `extra` (unchanged). Returns the undo list, "," and the undoing
// command for each command that has one ("RESET,BEGINCOMPR" -> ",ENDCOMPR").
// An empty command list writes only `extra` and returns empty text.
std::string SETPRINT(const std::string& commands, const std::string& extra = "");
// The codes of the commands, written nowhere.
std::string GETPRINT(const std::string& commands);
// The FORMFEED codes; EJECT writes them.
std::string FORMFEED();
bool EJECT();

// With a resolved device name, selects its printer-code file and returns it
// ("LPT2" -> "2.MEM", "WIN" and "ASCI..." -> "none", "PDF.PRN" -> "PDF.MEM");
// without, returns the one selected ("" before any job).
std::string PRDRIVER(const std::optional<std::string>& name = std::nullopt);

// Three-digit decimal groups to bytes ("027064" -> ESC @); a group of three
// blanks stands for nothing, a group that is no number gives byte 0. A length
// that is not a multiple of 3 alerts and gives empty text.
std::string ASCII2CHR(std::string_view codes);
// True for empty text or whole groups of 0 to 255 (a wrong length alerts).
bool ISASCIFORMAT(std::string_view codes);
// Each byte as three decimal digits.
std::string CHR2ASCII(std::string_view bytes);

// `line` with `value` (as VAR2STR gives it) written from 1-based `column`:
// a positive width cuts or pads on the right, zero or negative trims and
// right-aligns in the absolute width (0 writes nothing), none takes the
// whole text. A column past the end appends; text past the end lengthens.
std::string AUTOSTUFF(std::string line, int column, const platform::core::Value& value,
                      std::optional<int> width = std::nullopt);

namespace print {

inline constexpr int kCodeCount = 19;
// The variable names of the printer-code files, in the order of codes below.
extern const std::array<const char*, kCodeCount> kCodeNames;

// The code texts of a printer-code file by variable (empty when undefined);
// nothing when the file cannot be opened. Reading stops at the first entry
// that is short or of an unknown type; what was read before counts.
std::optional<std::array<std::string, kCodeCount>> read_code_file(
    const std::filesystem::path& path);

// The built-in code texts.
const std::array<std::string, kCodeCount>& builtin_codes();

// A table value written into a report line as AUTOSTUFF writes it, its
// control bytes turned into blanks first.
std::string stuff_value(std::string line, int column, std::string_view value, int width);

}  // namespace print
