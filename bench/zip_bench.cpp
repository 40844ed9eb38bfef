// The ZIP writer against `zip -6` on the same files in the same run, in CPU
// time: a month of small invoice files and a few large tables, plain and
// enciphered. The goal is at most 1.5 times zip on each.
//
//   zip_bench [small files] [folder]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/ratio.h"
#include "lib/zip/zip.h"
#include "platform/os/files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A small invoice file: the same frame, other names, amounts and dates.
std::string invoice_file(unsigned n) {
  const std::string amount = std::to_string(40 + n % 900) + "." + std::to_string(10 + n % 90);
  std::string s =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<p:FatturaElettronica versione=\"FPR12\">\r\n";
  s += "\t<FatturaElettronicaHeader>\r\n\t\t<DatiTrasmissione>\r\n\t\t\t<ProgressivoInvio>" +
       std::to_string(n) + "</ProgressivoInvio>\r\n";
  for (int line = 0; line < 30; ++line)
    s += "\t\t\t<Elemento" + std::to_string(line) + ">Paziente " + std::to_string(n * 7 + line) +
         " Via Verdi " + std::to_string(n % 97) + " importo " + amount + "</Elemento" +
         std::to_string(line) + ">\r\n";
  s += "\t\t</DatiTrasmissione>\r\n\t</FatturaElettronicaHeader>\r\n</p:FatturaElettronica>\r\n";
  return s;
}

// A large table: fixed-width records of names, codes and amounts.
std::string table_file(unsigned seed, std::size_t bytes) {
  std::string s;
  s.reserve(bytes);
  unsigned x = seed;
  const char* names[] = {"ROSSI", "BIANCHI", "VERDI", "ESPOSITO", "ROMANO", "COLOMBO"};
  while (s.size() < bytes) {
    x = x * 1103515245u + 12345u;
    char rec[96];
    std::snprintf(rec, sizeof rec, " %6u%-20s%-16s%11.2f%08u", x % 999999, names[(x >> 8) % 6],
                  "MI", static_cast<double>(x % 100000) / 100.0, 20200101 + (x >> 4) % 1231);
    s += rec;
  }
  s.resize(bytes);
  return s;
}

// Runs `zip -q -6 -j [-P password] archive files...`; its CPU time, or -1.
double run_zip(const fs::path& archive, const std::vector<fs::path>& files,
               const std::string& password) {
  std::vector<std::string> args = {"zip", "-q", "-6", "-j"};
  if (!password.empty()) args.insert(args.end(), {"-P", password});
  args.push_back(archive.string());
  for (const fs::path& f : files) args.push_back(f.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double before = bench::children_cpu_seconds();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "zip", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return bench::children_cpu_seconds() - before;
}

// Our writer on the same files; its CPU time, or -1.
double run_ours(const fs::path& archive, const std::vector<fs::path>& files,
                const std::string& password) {
  const double before = bench::cpu_seconds();
  lib::zip::Writer w;
  if (!w.open(archive)) return -1;
  for (const fs::path& f : files)
    if (!w.add_file(f, {.name = {}, .level = 6, .password = password})) return -1;
  if (!w.close()) return -1;
  const double t = bench::cpu_seconds() - before;
  const auto info = lib::zip::read_info(archive);
  return info && info->entries.size() == files.size() ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned small = argc > 1 ? static_cast<unsigned>(std::atol(argv[1])) : 1000;
  const fs::path folder =
      argc > 2 ? fs::path(argv[2])
               : fs::temp_directory_path() / ("zip_bench." + std::to_string(getpid()));
  fs::create_directories(folder / "small");
  fs::create_directories(folder / "large");
  std::vector<fs::path> small_files, large_files;
  for (unsigned n = 1; n <= small; ++n) {
    small_files.push_back(folder / "small" / ("24-" + std::to_string(n) + ".xml"));
    if (!platform::os::write_file(small_files.back(), invoice_file(n)).ok()) return 1;
  }
  for (unsigned n = 1; n <= 4; ++n) {
    large_files.push_back(folder / "large" / ("table" + std::to_string(n) + ".dbf"));
    if (!platform::os::write_file(large_files.back(), table_file(n, 4u << 20)).ok()) return 1;
  }

  struct Case {
    const char* name;
    const std::vector<fs::path>* files;
    std::string password;
  } cases[] = {{"small files", &small_files, ""},
               {"small files enciphered", &small_files, "QwTbn"},
               {"large tables", &large_files, ""},
               {"large tables enciphered", &large_files, "QwTbn"}};
  bool met = true;
  for (const Case& c : cases) {
    // The best of three runs of each, alternating, so that neither pays
    // for a cold cache or a busy moment alone.
    double ours = 1e9, zip = 1e9;
    for (int run = 0; run < 3; ++run) {
      fs::remove(folder / "ours.zip");
      fs::remove(folder / "zip.zip");
      const double o = run_ours(folder / "ours.zip", *c.files, c.password);
      const double z = run_zip(folder / "zip.zip", *c.files, c.password);
      if (o < 0 || z < 0) {
        std::fprintf(stderr, "%s: archive not written\n", c.name);
        return 1;
      }
      ours = std::min(ours, o);
      zip = std::min(zip, z);
    }
    const double ratio = ours / zip;
    met = met && ratio <= 1.5;
    bench::print_ratio({c.name, "writer", ours, "zip -6", zip, "   (CPU, goal 1.50)"});
  }
  if (argc <= 2) fs::remove_all(folder);
  return met ? 0 : 1;
}
