// A fuzz target without libFuzzer: its seed corpus, then inputs made from
// it by a seeded random mutator, each checked by the target as under the
// fuzzer. For the builds that have no libFuzzer (another processor's, run
// under an emulator; GCC's), so that the target's model still checks the
// line reader there, with the line-stop scan that processor uses.
//   entries_replay COUNT CORPUS-DIR...
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> ReadCorpus(const std::string& dir) {
  std::vector<std::string> inputs;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return inputs;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::ifstream in(dir + "/" + n, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

// A few changes of the kind that find the scan's faults: the bytes it looks
// for, put anywhere, runs of ordinary text grown or cut, the settings
// bytes changed.
std::string Mutate(std::string s, std::mt19937_64& random) {
  static const char kBytes[] = {'\r', '\n', '\x1a', '|', ' ', 'a', '\0', '\t', '\x80', '\xff'};
  const int changes = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < changes; ++i) {
    const char b = kBytes[random() % sizeof kBytes];
    const size_t at = s.empty() ? 0 : static_cast<size_t>(random() % (s.size() + 1));
    switch (random() % 5) {
      case 0:
        s.insert(at, 1, b);
        break;
      case 1:
        if (at < s.size()) s[at] = b;
        break;
      case 2:
        s.insert(at, static_cast<size_t>(random() % 40), static_cast<char>('A' + random() % 26));
        break;
      case 3:
        if (at < s.size()) s.erase(at, static_cast<size_t>(random() % 16));
        break;
      default:
        if (!s.empty()) s[static_cast<size_t>(random() % std::min<size_t>(s.size(), 3))] = static_cast<char>(random());
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s COUNT CORPUS-DIR...\n", argv[0]);
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  std::vector<std::string> corpus;
  for (int i = 2; i < argc; ++i) {
    std::vector<std::string> more = ReadCorpus(argv[i]);
    corpus.insert(corpus.end(), more.begin(), more.end());
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "no inputs in the corpus\n");
    return 2;
  }
  LLVMFuzzerInitialize(&argc, &argv);
  for (const std::string& in : corpus) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  std::mt19937_64 random(1993);
  for (long i = 0; i < count; ++i) {
    const std::string in = Mutate(corpus[static_cast<size_t>(random() % corpus.size())], random);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  }
  std::printf("%zu corpus inputs and %ld made from them agreed with the model\n", corpus.size(), count);
  return 0;
}
