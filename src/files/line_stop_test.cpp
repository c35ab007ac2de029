// The line-stop scans against the byte loop: the build's own (SSE2, NEON or
// the word scan) and the word scan, which every build compiles, so that it
// is checked on each processor the tests run on, in its byte order.
#include "files/line_stop.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace filsift {
namespace {

using Scan = const char* (*)(const char*, const char*, bool&);

struct Named {
  const char* name;
  Scan scan;
};
const Named kScans[] = {{"build's scan", FindLineStop}, {"word scan", FindLineStopWords}};

// Every start and end within the text, as the reader's blocks cut it.
void ExpectAsTheByteLoop(const std::string& text, const std::string& what) {
  const char* base = text.data();
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      bool wantBar = false;
      const char* want = FindLineStopBytes(base + from, base + to, wantBar);
      for (const Named& s : kScans) {
        bool bar = false;
        const char* got = s.scan(base + from, base + to, bar);
        ASSERT_EQ(got - base, want - base) << s.name << ", " << what << ", bytes " << from << " to " << to;
        ASSERT_EQ(bar, wantBar) << s.name << ", " << what << ", bytes " << from << " to " << to;
      }
    }
  }
}

// Each stop, and bytes that look like one to a careless word test (0x00,
// bytes next to the stops, a tab, 0x80 and 0xFF, whose high bit is set), at
// every place of a line longer than two words, with a "|" before it, after
// it or nowhere.
TEST(LineStop, EachStopAtEveryPlace) {
  const char stops[] = {'\r', '\n', kCtrlZ};
  const char nearMisses[] = {'\0', '\t', '\x0b', '\x0c', '\x0e', '\x19', '\x1b', '\x1f', ' ', '{', '}',
                             '\x7f', '\x80', '\x8d', '\xfc', '\xff'};
  for (char stop : stops) {
    for (size_t at = 0; at < 40; ++at) {
      for (int barAt : {-1, 0, 1, 2}) {  // none, before the stop, right before it, after it
        std::string text(40, 'x');
        text[at] = stop;
        if (barAt == 0 && at > 3) text[at / 2] = '|';
        if (barAt == 1 && at > 0) text[at - 1] = '|';
        if (barAt == 2 && at + 1 < text.size()) text[at + 1] = '|';
        ASSERT_NO_FATAL_FAILURE(ExpectAsTheByteLoop(text, "stop " + std::to_string(stop) + " at " +
                                                               std::to_string(at) + ", bar " +
                                                               std::to_string(barAt)));
      }
    }
  }
  for (char miss : nearMisses) {
    std::string text(40, miss);
    text[37] = '\n';
    ASSERT_NO_FATAL_FAILURE(ExpectAsTheByteLoop(text, "near miss " + std::to_string(miss)));
  }
}

// Random texts from the bytes that matter and ordinary ones.
TEST(LineStop, RandomTexts) {
  const char alphabet[] = {'a', 'Z', ' ', '.', '|', '\r', '\n', kCtrlZ, '\t', '\0', '\x80', '\xff', '\x19', '\x1b'};
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    // Stops now dense, now rare.
    const unsigned sparse = 1 + static_cast<unsigned>(random() % 40);
    std::string text(1 + static_cast<size_t>(random() % 70), 'a');
    for (char& c : text) {
      const unsigned pick = static_cast<unsigned>(random() % (sizeof alphabet * sparse));
      c = pick < sizeof alphabet ? alphabet[pick] : static_cast<char>('a' + pick % 26);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectAsTheByteLoop(text, "round " + std::to_string(round)));
  }
}

}  // namespace
}  // namespace filsift
