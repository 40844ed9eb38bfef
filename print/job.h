// The print stream of the one job that can be open at a time: where reports
// write their lines between PRDEV("ON") and PRDEV("OFF").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace print {

// Starts writing the job into `target`: a file is made anew (what stood
// under its name is removed first, unless `replace` is false: then a file
// already there is left alone and nothing is opened), a device path is
// opened for writing and never created. False when it cannot be opened;
// error_text() says why.
bool open_stream(const std::filesystem::path& target, bool device, bool replace = true);
// Ends the stream; the file is complete on disk afterwards.
void close_stream();
bool stream_open();
// The path being written, or last written.
const std::filesystem::path& stream_path();
// Why the stream could not be opened or the first write failed; empty when
// all went well.
std::string error_text();

// Bytes as they are (printer codes, text on the current line).
void text(std::string_view bytes);
// A new line (CR LF), then the bytes: each report line starts a line.
void line(std::string_view bytes = {});
// A form feed: the page is ejected.
void eject();

// A value taken from a table, with the bytes 0x00-0x1F and 0x7F turned into
// blanks, so data never becomes a printer command and columns keep their
// places.
std::string printable(std::string_view value);
// The same in place, on `count` bytes of `text` from `from`.
void make_printable(std::string& text, std::size_t from, std::size_t count);
// `value` written from `column` (from 1) of a report line, made printable in
// place: a report places values on every line. Text past the end lengthens
// the line (with blanks up to the column).
void place(std::string& line, int column, std::string_view value);

}  // namespace print
