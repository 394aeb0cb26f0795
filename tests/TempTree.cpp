/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp and offers
 * helpers that write, read and list files by paths relative to it. The destructor first adds owner
 * permissions to every folder it can reach, then removes the whole tree. Error codes are used
 * throughout the cleanup, so leftovers of a test never make it throw.
 */
#include "TempTree.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testutil {

TempTree::TempTree() {
  std::string tmpl = (fs::temp_directory_path() / "dublora-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy of
  // the template.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  root_ = buf.data();
}

TempTree::~TempTree() {
  std::error_code ec;
  // Read-only folders left by a test would stop the removal.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks to folders are passed over so no permissions change outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

std::string TempTree::file(const std::string& rel, const std::string& content) {
  std::string p = path(rel);
  // create_directories does nothing for parents that already exist; the file is then truncated or
  // created.
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  return p;
}

std::string TempTree::sized(const std::string& rel, int64_t size, int seed) {
  std::string content(static_cast<size_t>(size), '\0');
  // Byte i is (31i + 7·seed + i/251) mod 256; the i/251 term shifts the pattern every 251 bytes.
  // Example: seed 0, i = 252 gives 7812 + 1 = 7813, and 7813 & 0xFF = 133.
  for (int64_t i = 0; i < size; ++i) content[static_cast<size_t>(i)] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
  return file(rel, content);
}

std::string TempTree::dir(const std::string& rel) {
  std::string p = path(rel);
  fs::create_directories(p);
  return p;
}

void TempTree::setMtime(const std::string& rel, int64_t seconds) {
  using namespace std::chrono;
  auto sys = system_clock::time_point(std::chrono::seconds(seconds));
  // from_sys converts the system-clock time into the file clock that last_write_time expects.
  fs::last_write_time(path(rel), fs::file_time_type::clock::from_sys(sys));
}

std::map<std::string, std::string> TempTree::snapshot(const std::string& rel) const {
  std::map<std::string, std::string> out;
  fs::path base = path(rel);
  for (auto& e : fs::recursive_directory_iterator(base)) {
    std::string r = fs::relative(e.path(), base).string();
    // Keys are paths relative to base, so snapshots of two different folders compare equal when
    // their structure and contents match.
    out[r] = e.is_directory() ? "<dir>" : read(e.path().string());
  }
  return out;
}

std::string TempTree::read(const std::string& absPath) {
  std::ifstream in(absPath, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string.
  s << in.rdbuf();
  return s.str();
}

}  // namespace testutil
