// Low-level text-file functions over an open platform::os::File. Lines are
// written with CR LF; CR LF and LF alone are both read as line ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/os/file.h"

// The current position.
std::int64_t FILEPOS(platform::os::File& file);
// Moves to the start; answers 0.
std::int64_t FILETOP(platform::os::File& file);
// Moves to the end; answers the length.
std::int64_t FILEBOTTOM(platform::os::File& file);
// The length; the position is unchanged.
std::int64_t FILELEN(platform::os::File& file);
// True when the position is at the end.
bool FEOF(platform::os::File& file);

// Writes the text, or its first `length` bytes, then CR LF. Answers the bytes
// written, CR LF included; 0 when the write failed.
std::int64_t FWRITELN(platform::os::File& file, std::string_view text,
                      std::optional<int> length = std::nullopt);
std::int64_t FPUTS(platform::os::File& file, std::string_view text,
                   std::optional<int> length = std::nullopt);

// The next `lines` lines joined, each with the delimiter that ended it. Each
// line is read `max_length` bytes at a time until the delimiter is found; the
// default delimiter CR LF also accepts LF alone; a last line without a
// delimiter is read too. Empty text at the end of the file.
std::string FREADLN(platform::os::File& file, int lines = 1, int max_length = 80,
                    std::string_view delimiter = "\r\n");
std::string FGETS(platform::os::File& file, int lines = 1, int max_length = 80,
                  std::string_view delimiter = "\r\n");
// FREADLN with every line end removed.
std::string FREADLNNODELIM(platform::os::File& file, int lines = 1, int max_length = 80,
                           std::string_view delimiter = "\r\n");

// Calls `action` with (line, line number, extra) for each line read with
// FREADLN(file, 1, 256), the number starting at 1 in every call, and once more
// with empty text at the end. Answers the action's last result.
using FevalAction = std::function<platform::core::Value(const std::string& line, int number,
                                                        const platform::core::Value& extra)>;
platform::core::Value FEVAL(platform::os::File& file, const FevalAction& action,
                            const platform::core::Value& extra = {});
