// Fuzz target: hazbox-merge's reader of a split's manifest.json. Every input must be read as a
// manifest or refused with one message; a manifest that is read must read back the same from
// the text the split would write for it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "regions.h"

namespace {

std::string work_dir() {
  static std::string dir = [] {
    char name[] = "/tmp/hazbox-fuzz-manifest-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name);
  }();
  return dir;
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace r = hazbox::regions;
  const std::string path = work_dir() + "/manifest.json";
  spit(path, std::string(reinterpret_cast<const char*>(data), size));
  r::Manifest m;
  try {
    m = r::read_manifest(path);
  } catch (const r::RegionError&) {
    return 0;  // one message naming the file; anything else is a finding
  }
  const std::string text = r::manifest_json(m);
  spit(path, text);
  if (r::manifest_json(r::read_manifest(path)) != text) {
    std::fprintf(stderr, "FINDING: the manifest does not read back as written:\n%s\n",
                 text.c_str());
    std::abort();
  }
  return 0;
}
