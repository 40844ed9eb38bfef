// The print-job bracket: PRDEV("ON") chooses the output device and opens the
// job's print stream, PRDEV("OFF") closes it and hands the print file on
// (a PDF document shown, a raw job on the default queue, a named text file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/win/win.h"

// "ON": the device menu "SELEZIONE STAMPANTE" opened on `device` (none:
// "OUT"), the choice resolved and its stream opened; `window`'s title shows
// `title` or "Stampa su:" and the name. False, after "STAMPANTE NON
// DISPONIBILE", when nothing was opened. Anything else closes the job,
// closes `window` and hands the file on; true.
bool PRDEV(const std::string& mode, const std::optional<std::string>& device = std::nullopt,
           WinRecord* window = nullptr, const std::optional<std::string>& title = std::nullopt);
// The resolved name of the last opened job ("PDF.PRN", "LPT2", a typed
// name); empty after a failed "ON".
std::string LASTPRDEV();
// Makes a PDF document of the print file with the renderer (or runs [pdf]
// pdfmake with it) and shows it. True. The viewer and the command are
// handed a file in a folder of this user's alone (TEMP + "pzv-<user id>"),
// never a name in the shared folder, where anyone of the group could put
// another file between the write and the hand-over; the rendered document
// is copied under its name in the working folder as well.
bool BAT(const std::string& print_file);
// Shows a file in the system's viewer; an alert names the file when that
// cannot be done. True.
bool VIEWPDF(const std::string& file);

namespace print {

// Where a document about to be shown is written: a name of this run's in a
// folder of this user's alone (TEMP + "pzv-<user id>"), the one BAT hands
// over from, so no one of the group can put another file there between the
// write and the viewer. Empty (with the reason in `error`) when that folder
// cannot be had.
std::optional<std::filesystem::path> own_draft(const std::string& shown, std::string* error);
// Copies the written draft under `shown` in the working folder and hands it
// to the viewer, under `shown`'s file name in the private folder. False,
// with the reason in `error` and the draft removed, when the copy fails.
bool publish_and_show(const std::filesystem::path& draft, const std::string& shown,
                      std::string* error);

// Opens a job in its window, the device menu on `device` (PRDEV "ON"); without
// one, on the device the user last chose (SETDEV). When none opens, the window
// is closed and "INTERRUZIONE" shown; false then.
bool open_job(WinRecord& window);
bool open_job(WinRecord& window, const std::optional<std::string>& device);

// Closes the open job without handing it on, for a report that finds it has
// nothing to print: no document, no raw job, its print file removed.
void discard(WinRecord* window = nullptr);

// The workstation identity that the job's own files carry in their names.
std::string station_id();

// "NAME.EXT" -> "NAME-<id>.EXT"; the name itself when `id` is empty.
std::string station_file(const std::string& name, const std::string& id);
// The same with this workstation's identity.
std::string station_file(const std::string& name);

// The print file of the device "OUT" for this workstation as it stands on
// disk: "out.prn", with the identity in its name when there is one
// ("out-r001.prn"), so workstations sharing the working folder never write
// into each other's listing.
std::string out_file();

// The print-file name of a resolved device for "?" and "AUTO": the rules of
// the device menu after a choice ("OUT" -> "OUT.PRN", "ASCIxx" -> "ASCI.TXT",
// "PDFxx" -> "PDF.PRN", a name with an extension or a "\\" path unchanged).
std::string resolve_name(const std::string& name);
// The first of "OUT.PRN", "OUT1.PRN" ... "OUT99.PRN" that does not exist in
// the working folder, "OUT99.PRN" when all do.
std::string next_auto_name();
// True for the program's own files, which a typed name never replaces:
// tables, memos, indexes, printer-code files, main.ini, secrets.ini, file.chk.
bool own_file(const std::string& name);

}  // namespace print
