// A ZIP archive of any bytes: its entries listed, then extracted with the
// program's archive password into a fresh folder. Nothing may land outside
// that folder and nothing may run past small limits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/zip/zip.h"
#include "seed_check.h"

namespace fs = std::filesystem;

namespace {

// A folder of this process for the archive and the extraction; removed at exit.
char g_folder[4096];

void remove_folder() {
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

fs::path work_folder() {
  if (g_folder[0] == '\0') {
    // In memory where the system offers it: every input is written and extracted.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    const std::string templ = base + "/planzoti-fuzz-zip-XXXXXX";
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
  const fs::path archive = folder / "in.zip";
  const fs::path target = folder / "out";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string error;
  const bool listed = lib::zip::read_info(archive, &error).has_value();
  std::error_code ec;
  fs::create_directory(target, ec);
  (void)lib::zip::extract(archive, target,
                          {.password = "pw", .max_total = 1 << 20, .ratio_free = 1 << 16});
  // Only the archive and the target folder may stand in the work folder.
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path() != archive && e.path() != target) std::abort();
  fs::remove_all(target, ec);
  return listed ? 0 : fuzz::refused(error);
}
