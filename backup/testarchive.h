// The test archive: a sandbox copy of the data kept in the working folder as
// "$000.swp", a ZIP archive stored with its bytes mirrored block by block.
// Opened, it is extracted into the test folder, which becomes the data
// folder; closed, the test folder is packed into it again.
#pragma once

#include <string>

inline constexpr const char* kTestZip = "$000.zip";
inline constexpr const char* kTestSwap = "$000.swp";
inline constexpr const char* kSemaphore = "semaforo.lck";

// Opens the test archive into the test folder: true when the test folder may
// be used as the data folder, false on an error. Without an archive it offers
// to make one from the live tables and then ends the program.
bool ESTRAITEST();
// Packs the test folder into the test archive again; true when the ZIP was
// written.
bool CHIUDITEST();
// Writes `target` as the block mirror of `source` (1024-byte blocks, each
// reversed; a short last block on its own length). True on success.
bool RIBALTA(const std::string& source, const std::string& target);
// Mirrors `file` in place; true on success or when it does not exist.
bool FILEREWRITE(const std::string& file);
