// Fuzz target: hazbox-merge's reader of a split's manifest.json. Every input must be read as a
// manifest or refused with one message; a manifest that is read must read back the same from
// the text the split would write for it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_files.h"
#include "regions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace r = hazbox::regions;
  const std::string path = fuzzing::work_dir("manifest") + "/manifest.json";
  fuzzing::spit(path, std::string_view(reinterpret_cast<const char*>(data), size));
  r::Manifest m;
  try {
    m = r::read_manifest(path);
  } catch (const r::RegionError&) {
    return 0;  // one message naming the file; anything else is a finding
  }
  const std::string text = r::manifest_json(m);
  fuzzing::spit(path, text);
  if (r::manifest_json(r::read_manifest(path)) != text) {
    std::fprintf(stderr, "FINDING: the manifest does not read back as written:\n%s\n",
                 text.c_str());
    std::abort();
  }
  return 0;
}
