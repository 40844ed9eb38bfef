#include "print/ole/ole.h"

#include <filesystem>

#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/os/environment.h"
#include "platform/os/launch.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

long RGB(const RgbColour& colour) {
  ROUTINE("RGB");
  // Worked example: {1, 2, 3} gives 65536 + 512 + 3 = 66051.
  return static_cast<long>(colour[0]) * 65536L + static_cast<long>(colour[1]) * 256L + colour[2];
}

OoProperty OOPROPERTY(const std::string& name, const platform::core::Value& value) {
  ROUTINE("OOPROPERTY");
  return {name, value};
}

std::string CONVERTTOURL(const std::string& path) {
  ROUTINE("CONVERTTOURL");
  fs::path p = platform::os::from_system_path(path);
  std::error_code ec;
  // If the current folder cannot be read, ec is set and the path stays relative.
  if (p.is_relative()) p = fs::current_path(ec) / p;
  // The path is normalised on paper, without touching the disk: "/tmp/./x/../y" becomes "/tmp/y".
  // Converting to UTF-8 first means a non-ASCII letter becomes several bytes, each escaped on its
  // own.
  const std::string utf8 = platform::core::cp437_to_utf8(p.lexically_normal().string());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~' || b == '/') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // The high nibble comes first, then the low one: a blank (0x20) becomes "%20".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

bool OPENWITHIEXPLORER(const std::string& file) {
  ROUTINE("OPENWITHIEXPLORER");
  if (const auto error = print::ole::open_with_viewer(CONVERTTOURL(file))) {
    ALERT("Error. IExplorer non e' disponibile.;" + *error + ";" + file);
    return false;
  }
  return true;
}

namespace print::ole {

std::optional<std::string> open_with_viewer(const std::string& target) {
  // With neither variable set there is no graphical session, so the reason is returned without
  // running anything.
  if (platform::os::environment("DISPLAY").empty() &&
      platform::os::environment("WAYLAND_DISPLAY").empty())
    return "nessun display disponibile";
  const platform::os::RunResult r = platform::os::run_and_wait({"xdg-open", target});
  if (r.succeeded()) return std::nullopt;
  // This separates a program that could not be started from one that ran and exited with a
  // non-zero status.
  if (r.outcome == platform::os::RunResult::Outcome::not_started) return "xdg-open: " + r.error;
  return "xdg-open: uscita " + std::to_string(r.status);
}

std::string path_of_url(const std::string& address) {
  if (!address.starts_with("file://")) return address;
  std::string rest = address.substr(7);
  // "file://host/path": only the local host is ours.
  if (!rest.starts_with("/")) {
    // The host part is dropped: "localhost/tmp/x" becomes "/tmp/x", and a host with no path after
    // it leaves nothing.
    const std::size_t slash = rest.find('/');
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  std::string decoded;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An escape that is cut short or has non-hex digits is copied as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      decoded.push_back(static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      decoded.push_back(rest[i]);
    }
  }
  // This reverses the code page 437 to UTF-8 step of CONVERTTOURL.
  return platform::core::utf8_to_cp437(decoded);
}

}  // namespace print::ole
