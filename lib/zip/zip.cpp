#include "lib/zip/zip.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "lib/zip/entry_name.h"
#include "platform/os/file.h"
#include "platform/os/files.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"

namespace lib::zip {

namespace fs = std::filesystem;
using platform::core::LocalTime;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint64_t kZip64Limit = 0xFFFFFFFFull;

std::string errno_text(int err) {
  return std::strerror(err);
}

bool write_all(int fd, const void* data, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd, static_cast<const char*>(data) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// minizip's file functions over an open descriptor: the archive is written
// through the temporary file's descriptor, never reopened by name. minizip
// writes an entry's headers a field at a time, two or four bytes a call:
// the bytes wait here and go to the file in blocks, before any seek or read
// and at close, which reports a block that could not be written.
struct FdStream {
  int fd = -1;
  bool failed = false;
  ZPOS64_T at = 0;      // where the next byte goes
  std::string pending;  // written, not yet in the file

  bool flush() {
    if (!pending.empty() && !failed && !write_all(fd, pending.data(), pending.size()))
      failed = true;
    pending.clear();
    return !failed;
  }
};

voidpf ZCALLBACK fd_open(voidpf opaque, const void*, int) {
  auto* s = static_cast<FdStream*>(opaque);
  const off_t at = ::lseek(s->fd, 0, SEEK_CUR);
  s->at = at < 0 ? 0 : static_cast<ZPOS64_T>(at);
  s->pending.reserve(kChunk);
  return opaque;
}
uLong ZCALLBACK fd_read(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<FdStream*>(stream);
  if (!s->flush()) return 0;
  for (;;) {
    const ssize_t r = ::read(s->fd, buf, size);
    if (r >= 0) {
      s->at += static_cast<ZPOS64_T>(r);
      return static_cast<uLong>(r);
    }
    if (errno != EINTR) return s->failed = true, 0;
  }
}
uLong ZCALLBACK fd_write(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* s = static_cast<FdStream*>(stream);
  if (s->failed) return 0;
  if (s->pending.size() + size > kChunk && !s->flush()) return 0;
  if (size >= kChunk) {
    if (!write_all(s->fd, buf, size)) return s->failed = true, 0;
  } else {
    s->pending.append(static_cast<const char*>(buf), size);
  }
  s->at += size;
  return size;
}
ZPOS64_T ZCALLBACK fd_tell(voidpf, voidpf stream) {
  return static_cast<FdStream*>(stream)->at;
}
long ZCALLBACK fd_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<FdStream*>(stream);
  if (!s->flush()) return -1;
  const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
                     : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                        : SEEK_SET;
  const off_t at = ::lseek(s->fd, static_cast<off_t>(offset), whence);
  if (at < 0) return -1;
  s->at = static_cast<ZPOS64_T>(at);
  return 0;
}
int ZCALLBACK fd_close(voidpf, voidpf stream) {
  // The temporary file keeps its descriptor.
  return static_cast<FdStream*>(stream)->flush() ? 0 : -1;
}
int ZCALLBACK fd_error(voidpf, voidpf stream) {
  return static_cast<FdStream*>(stream)->failed ? 1 : 0;
}

// Traditional PKWARE encryption. The packaged minizip is built without it
// (a password makes it flag the entry and write data nobody can read), so
// entries with a password are compressed and enciphered here and handed to
// minizip as raw data.
class ZipCipher {
 public:
  explicit ZipCipher(std::string_view password) {
    for (char c : password) update(static_cast<unsigned char>(c));
  }
  unsigned char encrypt(unsigned char c) {
    const unsigned char t = stream_byte();
    update(c);
    return c ^ t;
  }
  unsigned char decrypt(unsigned char c) {
    const unsigned char p = c ^ stream_byte();
    update(p);
    return p;
  }

 private:
  static std::uint32_t crc_byte(std::uint32_t crc, unsigned char c) {
    return static_cast<std::uint32_t>(table_[(crc ^ c) & 0xFF]) ^ (crc >> 8);
  }
  unsigned char stream_byte() const {
    const std::uint32_t t = (keys_[2] & 0xFFFF) | 2;
    return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
  }
  void update(unsigned char c) {
    keys_[0] = crc_byte(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crc_byte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  inline static const z_crc_t* table_ = get_crc_table();
  std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

constexpr std::size_t kCipherHeader = 12;

LocalTime local_time_of(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

zip_fileinfo file_info(const LocalTime& t) {
  zip_fileinfo zi{};
  zi.tmz_date.tm_year = static_cast<uInt>(t.year);
  zi.tmz_date.tm_mon = static_cast<uInt>(t.month - 1);
  zi.tmz_date.tm_mday = static_cast<uInt>(t.day);
  zi.tmz_date.tm_hour = static_cast<uInt>(t.hour);
  zi.tmz_date.tm_min = static_cast<uInt>(t.minute);
  zi.tmz_date.tm_sec = static_cast<uInt>(t.second);
  return zi;
}

struct UnzCloser {
  void operator()(void* u) const {
    if (u != nullptr) unzClose(u);
  }
};
using UnzPtr = std::unique_ptr<void, UnzCloser>;

void set_file_time(int fd, const tm_unz& t) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(t.tm_year) - 1900;
  tm.tm_mon = static_cast<int>(t.tm_mon);
  tm.tm_mday = static_cast<int>(t.tm_mday);
  tm.tm_hour = static_cast<int>(t.tm_hour);
  tm.tm_min = static_cast<int>(t.tm_min);
  tm.tm_sec = static_cast<int>(t.tm_sec);
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  if (when == static_cast<std::time_t>(-1)) return;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ::futimens(fd, times);
}

using WriteFn = std::function<bool(const void*, std::size_t)>;

// An entry without encryption: minizip inflates it and checks its CRC.
bool read_plain(unzFile uf, const WriteFn& write) {
  if (unzOpenCurrentFile(uf) != UNZ_OK) return false;
  std::vector<char> buf(kChunk);
  bool ok = true;
  for (int n;
       ok && (n = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned>(buf.size()))) != 0;) {
    if (n < 0)
      ok = false;
    else
      ok = write(buf.data(), static_cast<std::size_t>(n));
  }
  if (unzCloseCurrentFile(uf) != UNZ_OK) ok = false;
  return ok;
}

// An enciphered entry: raw bytes from minizip, deciphered and inflated here,
// the check byte and the CRC compared. A wrong password fails one or the other.
bool read_enciphered(unzFile uf, const unz_file_info64& info, std::string_view password,
                     const WriteFn& write) {
  int method = 0, level = 0;
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return false;
  if (unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK) return false;
  ZipCipher cipher(password);
  z_stream zs{};
  const bool deflated = method == Z_DEFLATED;
  if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    unzCloseCurrentFile(uf);
    return false;
  }
  std::vector<unsigned char> in(kChunk), out(kChunk);
  std::size_t head = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool ok = true, ended = !deflated;
  // With a data descriptor the check byte is the high byte of the time.
  const unsigned char check = (info.flag & 8) != 0
                                  ? static_cast<unsigned char>((info.dosDate >> 8) & 0xFF)
                                  : static_cast<unsigned char>((info.crc >> 24) & 0xFF);
  for (int n;
       ok && (n = unzReadCurrentFile(uf, in.data(), static_cast<unsigned>(in.size()))) != 0;) {
    if (n < 0) {
      ok = false;
      break;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) in[i] = cipher.decrypt(in[i]);
    while (head < kCipherHeader && start < static_cast<std::size_t>(n)) {
      if (++head == kCipherHeader && in[start] != check) ok = false;
      ++start;
    }
    if (!ok || start == static_cast<std::size_t>(n)) continue;
    const std::size_t len = static_cast<std::size_t>(n) - start;
    if (!deflated) {
      crc = crc32(crc, in.data() + start, static_cast<uInt>(len));
      ok = write(in.data() + start, len);
      continue;
    }
    zs.next_in = in.data() + start;
    zs.avail_in = static_cast<uInt>(len);
    while (ok && zs.avail_in > 0 && !ended) {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) ok = false;
      const std::size_t produced = out.size() - zs.avail_out;
      crc = crc32(crc, out.data(), static_cast<uInt>(produced));
      ok = ok && write(out.data(), produced);
      if (rc == Z_STREAM_END) ended = true;
    }
  }
  if (deflated) inflateEnd(&zs);
  unzCloseCurrentFile(uf);
  return ok && ended && head == kCipherHeader && crc == info.crc;
}

// minizip refuses an archive without entries; its end record alone holds
// the comment. Nothing when the file is not such an archive.
std::optional<std::string> empty_archive_comment(const fs::path& archive) {
  platform::os::File in = platform::os::File::open(archive, platform::os::File::Mode::read);
  if (!in.is_open()) return std::nullopt;
  std::string bytes;
  std::vector<char> buf(kChunk);
  for (std::int64_t n; (n = in.read(buf.data(), buf.size())) > 0 && bytes.size() < 70000;)
    bytes.append(buf.data(), static_cast<std::size_t>(n));
  if (bytes.size() < 22 || bytes.compare(0, 4, "PK\x05\x06") != 0) return std::nullopt;
  auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  if (u16(10) != 0 || 22 + u16(20) != bytes.size()) return std::nullopt;
  return bytes.substr(22);
}

// True when `inner` lies inside `outer` once links are resolved.
bool inside(const fs::path& outer, const fs::path& inner) {
  std::error_code ec;
  const fs::path o = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  const fs::path i = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  auto [end, ignored] = std::mismatch(o.begin(), o.end(), i.begin(), i.end());
  return end == o.end();
}

}  // namespace

std::string current_name(unzFile uf, unz_file_info64& info) {
  if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return {};
  std::string name(info.size_filename, '\0');
  // One byte more than the name: room for the zero minizip adds.
  if (unzGetCurrentFileInfo64(uf, &info, name.data(), static_cast<uLong>(name.size() + 1), nullptr,
                              0, nullptr, 0) != UNZ_OK)
    return {};
  return name;
}

// --- Writer

struct Writer::Output {
  explicit Output(const fs::path& path) : temp(path) {
    stream.fd = temp.fd();
    funcs.zopen64_file = fd_open;
    funcs.zread_file = fd_read;
    funcs.zwrite_file = fd_write;
    funcs.ztell64_file = fd_tell;
    funcs.zseek64_file = fd_seek;
    funcs.zclose_file = fd_close;
    funcs.zerror_file = fd_error;
    funcs.opaque = &stream;
  }
  platform::os::TemporaryFile temp;
  FdStream stream;
  zlib_filefunc64_def funcs{};
};

Writer::Writer() = default;

Writer::~Writer() {
  discard();
}

void Writer::discard() {
  if (zip_ != nullptr) {
    zipClose(zip_, nullptr);
    zip_ = nullptr;
  }
  out_.reset();
}

bool Writer::fail(std::string text) {
  if (error_.empty()) error_ = std::move(text);
  discard();
  return false;
}

bool Writer::open(const fs::path& path) {
  discard();
  error_.clear();
  path_ = path;
  // minizip writes the archive through the temporary file's descriptor; the
  // seam gives it its mode at close.
  out_ = std::make_unique<Output>(path);
  if (!out_->temp.ok()) return fail(platform::os::file_error_text(path, out_->temp.error()));
  zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &out_->funcs);
  if (zip_ == nullptr) return fail(path.string() + ": archivio non creato");
  return true;
}

// Where the bytes of an entry come from, read once from start to end.
struct EntrySource {
  std::function<std::size_t(char*, std::size_t)> read;  // 0 at the end
  std::function<bool()> failed;
};

// One compression stream for every entry of an archive, reset between
// entries, and its two buffers, made once and never zero-filled: a stream
// set up and freed per entry costs more than deflating a small file.
struct Writer::Machinery {
  z_stream zs{};
  int level = 0;  // of the stream; 0 before there is one
  std::unique_ptr<char[]> in = std::make_unique_for_overwrite<char[]>(kChunk);
  std::unique_ptr<unsigned char[]> out = std::make_unique_for_overwrite<unsigned char[]>(kChunk);

  Machinery() = default;
  Machinery(const Machinery&) = delete;
  Machinery& operator=(const Machinery&) = delete;
  ~Machinery() {
    if (level != 0) deflateEnd(&zs);
  }

  // `n` (at most 256) unpredictable bytes, for a cipher header: drawn from
  // the system a block at a time, not a call for each entry.
  void random_bytes(unsigned char* to, std::size_t n) {
    if (random_left < n) {
      if (::getrandom(random_pool, sizeof random_pool, 0) !=
          static_cast<ssize_t>(sizeof random_pool)) {
        std::random_device device;
        for (unsigned char& b : random_pool) b = static_cast<unsigned char>(device() & 0xFF);
      }
      random_left = sizeof random_pool;
    }
    std::memcpy(to, random_pool + sizeof random_pool - random_left, n);
    random_left -= n;
  }
  unsigned char random_pool[256];
  std::size_t random_left = 0;

  // Ready to deflate a new entry at `to` (1 to 9).
  bool start(int to) {
    if (level == to) return deflateReset(&zs) == Z_OK;
    if (level != 0) deflateEnd(&zs);
    zs = z_stream{};
    level = deflateInit2(&zs, to, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK
                ? to
                : 0;
    return level != 0;
  }

  // Deflates `n` bytes of `in` (0 ends the entry), handing each piece of
  // output to `put(bytes, count)`, which may change the bytes in place;
  // false when zlib or `put` fails.
  template <class Put>
  bool feed(std::size_t n, bool* ended, Put&& put) {
    zs.next_in = reinterpret_cast<Bytef*>(in.get());
    zs.avail_in = static_cast<uInt>(n);
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      zs.next_out = out.get();
      zs.avail_out = static_cast<uInt>(kChunk);
      rc = deflate(&zs, flush);
      const std::size_t produced = kChunk - zs.avail_out;
      if (produced > 0 && !put(out.get(), produced)) return false;
    } while (rc == Z_OK && (zs.avail_out == 0 || flush == Z_FINISH));
    if (rc == Z_STREAM_END) *ended = true;
    return rc == Z_OK || rc == Z_BUF_ERROR || rc == Z_STREAM_END;
  }
};

bool Writer::add_entry(const std::string& name, const LocalTime& when, const EntryOptions& options,
                       std::uint64_t size_hint, EntrySource& src) {
  const zip_fileinfo zi = file_info(when);
  const int level = std::clamp(options.level, 0, 9);
  const int method = level == 0 ? 0 : Z_DEFLATED;
  if (!machinery_) machinery_ = std::make_unique<Machinery>();
  Machinery& m = *machinery_;
  if (method != 0 && !m.start(level)) return fail(name + ": compressione non riuscita");
  auto write = [&](const void* p, std::size_t n) {
    return zipWriteInFileInZip(zip_, p, static_cast<unsigned>(n)) == ZIP_OK;
  };

  if (options.password.empty()) {
    // Deflated here and handed to minizip as raw data, with the CRC and
    // size counted on the way.
    if (zipOpenNewFileInZip3_64(zip_, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method,
                                level, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                size_hint >= kZip64Limit ? 1 : 0) != ZIP_OK)
      return fail(name + ": voce non aggiunta");
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t size = 0;
    bool ok = true, ended = method == 0;
    for (;;) {
      const std::size_t n = src.read(m.in.get(), kChunk);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(m.in.get()), static_cast<uInt>(n));
      size += n;
      if (method == 0) {
        ok = n == 0 || write(m.in.get(), n);
      } else {
        ok = m.feed(n, &ended, write);
      }
      if (!ok || n == 0) break;
    }
    if (src.failed() || !ended) ok = false;
    if (zipCloseFileInZipRaw64(zip_, size, crc) != ZIP_OK || !ok)
      return fail(name + ": scrittura non riuscita");
    return true;
  }

  // The cipher header ends with the CRC, which is known only once the data
  // is read: the data is read once and deflated into memory with its CRC, so
  // the CRC and the bytes stored always come from the same reading.
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t size = 0;
  std::string packed;
  auto keep = [&](const void* p, std::size_t n) {
    packed.append(static_cast<const char*>(p), n);
    return true;
  };
  bool ok = true, ended = method == 0;
  for (;;) {
    const std::size_t n = src.read(m.in.get(), kChunk);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(m.in.get()), static_cast<uInt>(n));
    size += n;
    ok = method == 0 ? keep(m.in.get(), n) : m.feed(n, &ended, keep);
    if (!ok || n == 0) break;
  }
  if (src.failed()) return fail(name + ": lettura non riuscita");
  if (!ok || !ended) return fail(name + ": compressione non riuscita");
  if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method,
                              level, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                              0, 1, size >= kZip64Limit ? 1 : 0) != ZIP_OK)
    return fail(name + ": voce non aggiunta");
  ZipCipher cipher(options.password);
  // Enciphered in place: the bytes are this entry's own.
  auto put = [&](unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = cipher.encrypt(p[i]);
    return write(p, n);
  };
  unsigned char head[kCipherHeader];
  m.random_bytes(head, kCipherHeader - 2);
  head[kCipherHeader - 2] = static_cast<unsigned char>((crc >> 16) & 0xFF);
  head[kCipherHeader - 1] = static_cast<unsigned char>((crc >> 24) & 0xFF);
  ok = put(head, kCipherHeader);
  auto* bytes = reinterpret_cast<unsigned char*>(packed.data());
  for (std::size_t at = 0; ok && at < packed.size(); at += kChunk)
    ok = put(bytes + at, std::min(kChunk, packed.size() - at));
  if (zipCloseFileInZipRaw64(zip_, size, crc) != ZIP_OK || !ok)
    return fail(name + ": scrittura non riuscita");
  return true;
}

bool Writer::add_data(std::string_view data, const EntryOptions& options, const LocalTime& when) {
  if (zip_ == nullptr) return fail("archivio non aperto");
  if (!safe_entry_name(options.name)) return fail(options.name + ": nome non valido");
  std::size_t pos = 0;
  EntrySource src{.read =
                      [&](char* out, std::size_t room) {
                        const std::size_t n = std::min(room, data.size() - pos);
                        std::memcpy(out, data.data() + pos, n);
                        pos += n;
                        return n;
                      },
                  .failed = [] { return false; }};
  return add_entry(options.name, when, options, data.size(), src);
}

bool Writer::add_file(const fs::path& file, const EntryOptions& options) {
  if (zip_ == nullptr) return fail("archivio non aperto");
  const std::string name = options.name.empty() ? file.filename().string() : options.name;
  if (!safe_entry_name(name)) return fail(name + ": nome non valido");
  platform::os::File in = platform::os::File::open(file, platform::os::File::Mode::read);
  if (!in.is_open()) return fail(in.error_text());
  EntryOptions named = options;
  named.name = name;
  return add_file(in, named);
}

bool Writer::add_file(platform::os::File& in, const EntryOptions& options) {
  if (zip_ == nullptr) return fail("archivio non aperto");
  const std::string name = options.name.empty() ? in.path().filename().string() : options.name;
  if (!safe_entry_name(name)) return fail(name + ": nome non valido");
  // The date and size of the file read, whatever the name leads to now.
  const std::int64_t size = in.size();
  const std::int64_t modified = in.modified();
  if (size < 0 || modified < 0) return fail(in.path().string() + ": " + errno_text(errno));
  bool read_failed = false;
  EntrySource src{.read =
                      [&](char* out, std::size_t room) {
                        const std::int64_t n = in.read(out, room);
                        if (n < 0) read_failed = true;
                        return n < 0 ? std::size_t{0} : static_cast<std::size_t>(n);
                      },
                  .failed = [&] { return read_failed; }};
  return add_entry(name, local_time_of(static_cast<std::time_t>(modified)), options,
                   static_cast<std::uint64_t>(size), src);
}

bool Writer::close(std::string_view comment) {
  if (zip_ == nullptr) return fail("archivio non aperto");
  const std::string text(comment);
  const int rc = zipClose(zip_, text.empty() ? nullptr : text.c_str());
  zip_ = nullptr;
  if (rc != ZIP_OK) return fail(path_.string() + ": chiusura non riuscita");
  const platform::os::IoStatus adopted = out_->temp.adopt(path_);
  if (!adopted.ok()) {
    const fs::path named = adopted.error == platform::os::kSwapped ? out_->temp.name() : path_;
    return fail(platform::os::file_error_text(named, adopted.error));
  }
  out_.reset();
  return true;
}

// --- Reading

bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos) return false;
  // A drive letter would be absolute where the archive came from.
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "." || part == "..") return false;
    // Empty parts only as the trailing "/" of a folder entry.
    if (part.empty() && end != name.size()) return false;
    start = end + 1;
  }
  return true;
}

std::optional<ArchiveInfo> read_info(const fs::path& archive, std::string* error) {
  UnzPtr uf(unzOpen64(archive.c_str()));
  if (!uf) {
    if (auto comment = empty_archive_comment(archive)) return ArchiveInfo{{}, *comment};
    if (error) *error = archive.string() + ": archivio non leggibile";
    return std::nullopt;
  }
  ArchiveInfo out;
  unz_global_info64 gi{};
  if (unzGetGlobalInfo64(uf.get(), &gi) != UNZ_OK) {
    if (error) *error = archive.string() + ": archivio danneggiato";
    return std::nullopt;
  }
  if (gi.size_comment > 0) {
    std::string comment(gi.size_comment + 1, '\0');
    const int n = unzGetGlobalComment(uf.get(), comment.data(), static_cast<uLong>(comment.size()));
    comment.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    out.comment = std::move(comment);
  }
  for (int rc = unzGoToFirstFile(uf.get()); rc == UNZ_OK; rc = unzGoToNextFile(uf.get())) {
    unz_file_info64 info{};
    EntryInfo e;
    e.name = current_name(uf.get(), info);
    e.size = info.uncompressed_size;
    e.compressed_size = info.compressed_size;
    e.crc = static_cast<std::uint32_t>(info.crc);
    e.method = static_cast<int>(info.compression_method);
    e.encrypted = (info.flag & 1) != 0;
    e.time = {static_cast<int>(info.tmu_date.tm_year),
              static_cast<int>(info.tmu_date.tm_mon) + 1,
              static_cast<int>(info.tmu_date.tm_mday),
              static_cast<int>(info.tmu_date.tm_hour),
              static_cast<int>(info.tmu_date.tm_min),
              static_cast<int>(info.tmu_date.tm_sec),
              0};
    out.entries.push_back(std::move(e));
  }
  return out;
}

namespace {

// Makes the folders of `rel` below `target` one by one, noting those it
// made. Each existing step must be a folder that, links resolved, stays
// inside the target; nothing is made past one that is not.
bool make_folders(const fs::path& target, const fs::path& rel, std::vector<fs::path>& made,
                  std::string& error) {
  fs::path at = target;
  for (const fs::path& part : rel) {
    at /= part;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(at, ec);
    if (st.type() == fs::file_type::not_found) {
      // Workstations share extracted folders through their group, as any
      // folder the program makes.
      if (!platform::os::make_folder(at, ec)) {
        error = ec ? ec.message() : "cartella non creata";
        return false;
      }
      made.push_back(at);
      continue;
    }
    if (ec || !fs::is_directory(at, ec) || !inside(target, at)) {
      error = "cartella non ammessa";
      return false;
    }
  }
  return true;
}

// An entry read into its temporary file, waiting to be renamed into place.
struct Staged {
  std::string name;
  std::unique_ptr<platform::os::TemporaryFile> temp;
  fs::path dest;
};

}  // namespace

ExtractResult extract(const fs::path& archive, const fs::path& target,
                      const ExtractOptions& options) {
  ExtractResult r;
  auto failed = [&r](std::string text) {
    if (r.error.empty()) r.error = std::move(text);
    r.ok = false;
    return r;
  };
  std::error_code ec;
  if (!fs::is_directory(target, ec)) return failed(target.string() + ": cartella inesistente");
  UnzPtr uf(unzOpen64(archive.c_str()));
  if (!uf && empty_archive_comment(archive)) {
    r.ok = options.only.empty();
    if (!r.ok) r.error = "voci assenti";
    return r;
  }
  if (!uf) return failed(archive.string() + ": archivio non leggibile");

  // What may be written in all: the total cap, and the ratio to the
  // archive's own size past the first bytes.
  const std::uint64_t archive_size = fs::file_size(archive, ec);
  std::uint64_t allowance = options.max_total;
  if (!ec && options.max_ratio > 0) {
    const std::uint64_t by_ratio =
        archive_size >
                (std::numeric_limits<std::uint64_t>::max() - options.ratio_free) / options.max_ratio
            ? std::numeric_limits<std::uint64_t>::max()
            : options.ratio_free + archive_size * options.max_ratio;
    allowance = std::min(allowance, by_ratio);
  }
  std::uint64_t written = 0;

  std::vector<Staged> staged;
  std::vector<fs::path> made;
  // A hard failure leaves the target as it was.
  auto abandon = [&](std::string text) {
    std::error_code ignored;
    staged.clear();
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
    r.extracted.clear();
    return failed(std::move(text));
  };

  r.ok = true;
  for (int rc = unzGoToFirstFile(uf.get()); rc == UNZ_OK; rc = unzGoToNextFile(uf.get())) {
    unz_file_info64 info{};
    const std::string name = current_name(uf.get(), info);
    if (!options.only.empty() &&
        std::find(options.only.begin(), options.only.end(), name) == options.only.end())
      continue;
    if (!safe_entry_name(name)) {
      r.refused.push_back(name);
      failed(name + ": nome non ammesso");
      continue;
    }
    const fs::path rel = fs::path(name).lexically_normal();
    const bool folder = name.back() == '/';
    std::string err;
    if (!make_folders(target, folder ? rel : rel.parent_path(), made, err)) {
      // A folder that is a link elsewhere would carry the entry out of the target.
      r.refused.push_back(name);
      failed(name + ": " + err);
      continue;
    }
    if (folder) continue;
    if (info.uncompressed_size > allowance - written)
      return abandon(name + ": dimensione oltre il limite ammesso, estrazione interrotta");
    const fs::path dest = target / rel;
    auto temp = std::make_unique<platform::os::TemporaryFile>(dest);
    if (!temp->ok()) return abandon(platform::os::file_error_text(dest, temp->error()));
    const int out = temp->fd();
    staged.push_back({name, std::move(temp), dest});
    bool too_long = false;
    // An entry stops at the size it declares, whatever its data holds.
    std::uint64_t left = info.uncompressed_size;
    auto write = [&](const void* p, std::size_t n) {
      if (n > left) {
        too_long = true;
        return false;
      }
      left -= n;
      return write_all(out, p, n);
    };
    const bool ok = (info.flag & 1) != 0 ? read_enciphered(uf.get(), info, options.password, write)
                                         : read_plain(uf.get(), write);
    written += info.uncompressed_size - left;
    set_file_time(out, info.tmu_date);
    // An archive may hold more entries than a process may hold files open.
    if (ok && !too_long)
      if (const auto aside = staged.back().temp->set_aside(); !aside.ok())
        return abandon(platform::os::file_error_text(dest, aside.error));
    if (too_long)
      return abandon(name + ": dati oltre la dimensione dichiarata, estrazione interrotta");
    if (!ok)
      return abandon(name + ": estrazione non riuscita (password errata o archivio danneggiato)");
  }

  for (std::size_t i = 0; i < staged.size(); ++i) {
    Staged& s = staged[i];
    // The extracted file takes the program's file mode as it goes in place.
    if (const auto moved = s.temp->adopt(s.dest, {.sync = false}); !moved.ok()) {
      failed(s.name + ": " + platform::os::file_error_text(s.dest, moved.error));
      staged.clear();
      return r;
    }
    r.extracted.push_back(s.name);
  }
  if (!options.only.empty()) {
    for (const std::string& want : options.only)
      if (std::find(r.extracted.begin(), r.extracted.end(), want) == r.extracted.end() &&
          std::find(r.refused.begin(), r.refused.end(), want) == r.refused.end())
        failed(want + ": voce assente");
  }
  return r;
}

}  // namespace lib::zip
