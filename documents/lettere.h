// Printing one document of the correspondence in the layout of its type:
// a letter, a prescription, a fax cover or a memo. The callers (the standard
// texts' immediate print, the letters of a quote) build the sender and
// recipient lines; LETTERE replaces the merge placeholders, prints the
// copies the settings ask for and goes through the print-job bracket.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"

// The merge record: title, first name, surname, addressed by these numbers.
enum MergeField { MM_TITOLO = 0, MM_NOME = 1, MM_COGNOME = 2 };
using MergeRecord = std::array<std::string, 3>;

// Prints the document in the layout of `type` ("L" letter, "R"
// prescription, "F" fax cover, "P" memo; anything else, the empty type
// included, a letter) CSETUP->NCL times, each copy ending with a form feed,
// on the device the user picks. The sender lines go out as given (they may
// carry the caller's pitch selections); every other value, the body and the
// settings' texts are printed with their control bytes as blanks. When the
// job cannot start: the alert "INTERRUZIONE" and nothing printed. Needs
// CSETUP open. Returns true.
bool LETTERE(std::string_view type, const std::vector<std::string>& sender,
             const std::vector<std::string>& recipient, const std::string& ca,
             const platform::core::Date& date, const std::string& subject, const std::string& text,
             const MergeRecord& merge);

namespace documents {

// A placeholder of a text and what stands in its place.
struct Placeholder {
  std::string_view name;
  std::string value;
};

// `text` with the placeholders (case-sensitive) replaced in one pass: at
// each position the first of the list that stands there. A value is never
// read as a placeholder itself.
std::string replace_placeholders(std::string_view text, const std::vector<Placeholder>& list);

// `text` with every "$nome", "$cognome" and "$titolo" (case-sensitive)
// replaced by the trimmed value of the merge record, in one pass, so a
// value is never read as a placeholder itself.
std::string merge_placeholders(std::string_view text, const MergeRecord& merge);

// The whole text of a layout file of the working folder, found whatever the
// case of its name; nothing when it is missing or cannot be read (a link or
// anything but a regular file is never read), and then the alert that names
// the file and why has been shown.
std::optional<std::string> read_template(std::string_view name);

// The lines of a memo text wrapped at `width` (tab size 4, word wrap), each
// padded with blanks to the width. An empty text has no lines.
std::vector<std::string> wrapped_lines(std::string_view text, int width);

// The escape sequences of the layouts: 10 and 15 characters per inch.
inline constexpr std::string_view kPitch10 = "\x1b(s10h10B";
inline constexpr std::string_view kPitch15 = "\x1b(s15h10B";

}  // namespace documents
