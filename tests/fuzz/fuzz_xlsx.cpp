// A spreadsheet template of any bytes, as a member of the practice may put
// one in the shared folder: opened as the program opens a template, read,
// written to and saved. Nothing may read past a buffer or run unbounded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "print/ole/ole.h"
#include "seed_check.h"

namespace fs = std::filesystem;

// The two functions of ole.cpp the reader calls, as ole.cpp has them for
// what the driver gives (plain paths); the rest of ole.cpp (viewers,
// alerts and the screen they need) is left out of the build.
std::string print::ole::path_of_url(const std::string& address) {
  return address;
}
long RGB(const RgbColour& colour) {
  return static_cast<long>(colour[0]) * 65536L + static_cast<long>(colour[1]) * 256L + colour[2];
}

namespace {

char g_folder[4096];

void remove_folder() {
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

fs::path work_folder() {
  if (g_folder[0] == '\0') {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    const std::string templ = base + "/planzoti-fuzz-xlsx-XXXXXX";
    if (templ.size() >= sizeof g_folder) std::abort();
    templ.copy(g_folder, templ.size());
    if (::mkdtemp(g_folder) == nullptr) std::abort();
    std::atexit(remove_folder);
  }
  return g_folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = work_folder();
  const fs::path book = folder / "in.xlsx";
  {
    std::ofstream out(book, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TOLE_Calc calc;
  calc.New(book.string());
  if (!calc.lOk) return fuzz::refused("not a book the program opens");
  for (int n = 1; n <= calc.SheetsCount() && n <= 4; ++n) {
    (void)calc.SheetName(n);
    if (!calc.SelSheet(n)) continue;
    (void)calc.GetCell("A1");
    (void)calc.GetCellRC(2, 3, "N");
    calc.PutCellRC(3, 2, platform::core::Value(std::string("testo")));
    calc.PutCell("B4", "giallo", RgbColour{255, 255, 0});
  }
  std::error_code ec;
  (void)calc.SaveAsUrl((folder / "out.xlsx").string());
  fs::remove(folder / "out.xlsx", ec);
  return 0;
}
