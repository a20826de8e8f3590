// SPDX-License-Identifier: Apache-2.0
// The module as a host loads and drives it: the real shipped libraries,
// loaded at run time, their streams read back by the team's decoder.
#include "corvane/host/module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "corvane/stream_decoder.h"

namespace corvane::host {
namespace {

namespace fs = std::filesystem;
using decode::Ink;

// The three paths are macros that the build must define as string literals, since the libraries
// are opened by path at run time instead of being linked in.
const std::string kLibraryA = CORVANE_A_LIBRARY;
const std::string kLibraryB = CORVANE_B_LIBRARY;
const std::string kPartialLibrary = CORVANE_PARTIAL_MODULE_LIBRARY;

// A directory of its own for one test, removed afterwards.
class TemporaryDirectory {
 public:
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer and the
  // pattern must end in them. If it fails, path_ stays empty, which the destructor takes to mean
  // there is nothing to remove.
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "corvane-module-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor. remove_all
  // deletes symbolic links without following them, so the libraries that a test links to from here
  // survive.
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ModuleLibrary, LoadsABuildWithEveryWorkingExport) {
  for (const std::string& path : {kLibraryA, kLibraryB}) {
    std::string error;
    auto library = ModuleLibrary::Load(path, &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->path, path);
    // The entries are function pointers, cast to const void* so that one list can hold them all
    // whatever their signatures.
    for (const void* entry : {reinterpret_cast<const void*>(library->Open),
                              reinterpret_cast<const void*>(library->InitTwo),
                              reinterpret_cast<const void*>(library->InitPart),
                              reinterpret_cast<const void*>(library->ProduceThree),
                              reinterpret_cast<const void*>(library->CompleteThree),
                              reinterpret_cast<const void*>(library->FlushThree),
                              reinterpret_cast<const void*>(library->FormFeedThree),
                              reinterpret_cast<const void*>(library->Close)}) {
      EXPECT_NE(entry, nullptr);
    }
  }
}

TEST(ModuleLibrary, RefusesWhatIsNotABuildWithAClearError) {
  TemporaryDirectory directory;
  const fs::path text = directory.path() / "libcorvane_a.so";
  // The text file carries the file name of a real build, so its refusal has to come from its
  // content. The temporary stream is closed at the end of this statement, so the text is on disk
  // before Load runs.
  std::ofstream(text) << "not a library\n";
  struct Case {
    std::string path;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"", {"no module library named"}},
      {(directory.path() / "missing.so").string(), {"cannot load", "missing.so"}},
      {text.string(), {"cannot load", text.string()}},
      // A library that lacks two exports is named with both.
      {kPartialLibrary,
       {"not a build of the output module", "OutputFormFeedThree", "OutputComplete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh string for each case, so a message left by an earlier case cannot satisfy the search
    // below.
    std::string error;
    EXPECT_EQ(ModuleLibrary::Load(c.path, &error), nullptr);
    for (const std::string& part : c.mentions)
      EXPECT_NE(error.find(part), std::string::npos) << error;
  }
}

TEST(ModuleLibrary, LoadFamilyTakesTheFirstDirectoryThatHoldsTheBuild) {
  TemporaryDirectory empty, first, second;
  // The A build is in both directories and the B build only in the second. A must therefore come
  // from the first although the second would do, and B must be found by going on past the first.
  fs::create_symlink(kLibraryA, first.path() / "libcorvane_a.so");
  fs::create_symlink(kLibraryA, second.path() / "libcorvane_a.so");
  fs::create_symlink(kLibraryB, second.path() / "libcorvane_b.so");

  std::string error;
  // The list also holds an empty name and a directory without the build, which must both be passed
  // over, and a name with a trailing slash, which must not lead to a doubled separator in the path
  // reported.
  auto a = ModuleLibrary::LoadFamily(
      Family::A, {"", empty.path().string(), first.path().string() + "/", second.path().string()},
      &error);
  ASSERT_NE(a, nullptr) << error;
  EXPECT_EQ(a->path, (first.path() / "libcorvane_a.so").string());
  auto b =
      ModuleLibrary::LoadFamily(Family::B, {first.path().string(), second.path().string()}, &error);
  ASSERT_NE(b, nullptr) << error;
  EXPECT_EQ(b->path, (second.path() / "libcorvane_b.so").string());

  // When no directory holds the build, the error names both the file looked for and a directory
  // searched. With an empty list there is no directory to name, but the file is still named.
  EXPECT_EQ(
      ModuleLibrary::LoadFamily(Family::B, {empty.path().string(), first.path().string()}, &error),
      nullptr);
  EXPECT_NE(error.find("libcorvane_b.so"), std::string::npos) << error;
  EXPECT_NE(error.find(empty.path().string()), std::string::npos) << error;
  EXPECT_EQ(ModuleLibrary::LoadFamily(Family::A, {}, &error), nullptr);
  EXPECT_NE(error.find("libcorvane_a.so"), std::string::npos) << error;
}

TEST(ResultNames, NameEveryResultCodeWithItsValue) {
  // The last entry is a value without a name: it must still give readable text with the number in
  // it.
  const std::pair<int16_t, std::string> cases[] = {
      {0, "ResultOk (0)"},
      {512, "ResultOpened (512)"},
      {-32256, "ResultOpenFailed (-32256)"},
      {-128, "ResultRefused (-128)"},
      {-108, "ResultNoMemory (-108)"},
      {-256, "ResultOutOfOrder (-256)"},
      {-1, "ResultPhaseInvalid (-1)"},
      {7, "an unknown result (7)"},
  };
  for (const auto& [code, name] : cases)
    EXPECT_EQ(ResultName(code), name);
}

// Colour mode 1 on plain media at draft: four planes (C M Y k) of one bit.
JobSettings DraftSettings(int16_t width) {
  // Value initialisation zeroes every field not set here, so formFeedMode is 0 until a test turns
  // it on.
  JobSettings settings{};
  settings.quality = 15;
  settings.inkSet = 1;
  settings.rasterWidth = width;
  return settings;
}

// The order matters: index p here is also the index into PagePlanes and into
// LineInput::planeLines, so WritePage and ExpectPage agree on which plane is which.
constexpr Ink kDraftInks[] = {Ink::C, Ink::M, Ink::Y, Ink::k};

// The packed lines of one page: page[plane][line], blank lines all zero.
using PagePlanes = std::vector<std::vector<std::vector<uint8_t>>>;

// The same seed and size always give the same page, which lets a test write identical data twice.
// The byte count must not be zero, as it is used as a divisor.
PagePlanes RandomPage(int lines, size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  PagePlanes page(4, std::vector<std::vector<uint8_t>>(static_cast<size_t>(lines)));
  for (auto& plane : page) {
    for (auto& line : plane) {
      line.assign(bytes, 0);
      // Some lines blank, the others with ink in a random span.
      if (random() % 4 == 0) continue;
      // Both ends stay inside the line: with 25 bytes, a start of 10 leaves 0 to 14 to add, so the
      // end is at most 24. A start of 24 gives a span of one byte.
      const size_t from = random() % bytes, to = from + random() % (bytes - from);
      for (size_t i = from; i <= to; ++i)
        line[i] = static_cast<uint8_t>(random());
    }
  }
  return page;
}

class StreamWriterJob : public ::testing::Test {
 protected:
  static constexpr int16_t kWidth = 200;  // pixels: 25 bytes at one bit
  static constexpr size_t kBytes = 25;

  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can dereference
    // library_ without checking it.
    std::string error;
    library_ = ModuleLibrary::Load(kLibraryA, &error);
    ASSERT_NE(library_, nullptr) << error;
  }

  // Writes every line of the page through the writer.
  static bool WritePage(StreamWriter& writer, const JobSettings& settings, PagePlanes& page,
                        int32_t formLength = 0) {
    // Stops at the first call that fails and returns false, leaving the reason in writer.error()
    // for the caller to check or print.
    if (!writer.BeginPage(settings)) return false;
    for (size_t y = 0; y < page[0].size(); ++y) {
      LineInput line{};
      line.lineNumber = static_cast<int32_t>(y);
      for (size_t p = 0; p < 4; ++p) {
        line.planeLines[p] = {page[p][y].data(), kWidth, 0, 0, 0};
      }
      if (!writer.WriteLine(line)) return false;
    }
    return writer.EndPage(formLength);
  }

  // Every line of the decoded page equals the line given.
  static void ExpectPage(const decode::Page& decoded, const PagePlanes& page) {
    // A fatal assertion in this helper leaves only the helper: the test is marked as failed but
    // carries on with its next statement.
    for (size_t p = 0; p < 4; ++p) {
      SCOPED_TRACE(p);
      const decode::Plane* plane = decoded.FindPlane(kDraftInks[p]);
      ASSERT_NE(plane, nullptr);
      // Vectors of different lengths never compare equal, so the decoded line is requested at the
      // full 25 bytes of the source line.
      for (size_t y = 0; y < page[p].size(); ++y)
        ASSERT_EQ(plane->LinePadded(static_cast<int64_t>(y), kBytes), page[p][y]) << "line " << y;
    }
  }

  std::unique_ptr<ModuleLibrary> library_;
};

TEST_F(StreamWriterJob, AJobDecodesToThePlanesGiven) {
  std::vector<uint8_t> stream;
  StreamWriter writer(*library_, [&](const uint8_t* data, size_t size) {
    stream.insert(stream.end(), data, data + size);
    return true;
  });
  const JobSettings settings = DraftSettings(kWidth);
  // The pages differ in height and seed, so pages that were swapped or run together would not pass
  // the comparison.
  PagePlanes first = RandomPage(45, kBytes, 1), second = RandomPage(16, kBytes, 2);
  ASSERT_TRUE(writer.BeginJob(settings, ModelIdentifierCorvaneA)) << writer.error();
  ASSERT_TRUE(WritePage(writer, settings, first)) << writer.error();
  ASSERT_TRUE(WritePage(writer, settings, second)) << writer.error();
  ASSERT_TRUE(writer.Finish()) << writer.error();
  EXPECT_EQ(writer.error(), "");
  EXPECT_EQ(writer.bytesWritten(), stream.size());

  const decode::DecodeResult decoded = decode::DecodeStream(stream);
  ASSERT_TRUE(decoded.ok) << decoded.error << " at " << decoded.errorOffset;
  ASSERT_EQ(decoded.pages.size(), 2u);
  ExpectPage(decoded.pages[0], first);
  ExpectPage(decoded.pages[1], second);
}

// A form-feed job ends each page with a form feed and the job with a flush;
// the page as written is the default form, and a form that would cut off
// written lines is refused.
TEST_F(StreamWriterJob, AFormFeedJobKeepsEveryLineOfItsPage) {
  std::vector<uint8_t> stream;
  StreamWriter writer(*library_, [&](const uint8_t* data, size_t size) {
    stream.insert(stream.end(), data, data + size);
    return true;
  });
  JobSettings settings = DraftSettings(kWidth);
  settings.formFeedMode = 1;
  PagePlanes page = RandomPage(37, kBytes, 3);
  ASSERT_TRUE(writer.BeginJob(settings, ModelIdentifierCorvaneA)) << writer.error();
  ASSERT_TRUE(WritePage(writer, settings, page)) << writer.error();
  ASSERT_TRUE(writer.Finish()) << writer.error();

  decode::DecodeOptions options;
  // Unlike the job above, this one is decoded with headerStartsPage off, and its 37 lines must
  // come out as exactly one page.
  options.headerStartsPage = false;
  const decode::DecodeResult decoded = decode::DecodeStream(stream, options);
  ASSERT_TRUE(decoded.ok) << decoded.error << " at " << decoded.errorOffset;
  ASSERT_EQ(decoded.pages.size(), 1u);
  ExpectPage(decoded.pages[0], page);

  // The same page with a form of 32 lines: its lines 32 to 36 would be lost.
  StreamWriter shortForm(*library_, [](const uint8_t*, size_t) { return true; });
  // Beginning the job must succeed, and the message checked below ties the refusal to the form
  // length. Finish must then fail as well.
  ASSERT_TRUE(shortForm.BeginJob(settings, ModelIdentifierCorvaneA));
  EXPECT_FALSE(WritePage(shortForm, settings, page, 32));
  EXPECT_NE(shortForm.error().find("shorter than the page's 37 lines"), std::string::npos)
      << shortForm.error();
  EXPECT_FALSE(shortForm.Finish());
}

// A sink that fails at any point fails the job: the call that met it, every
// call after it and Finish, with the first error kept.
TEST_F(StreamWriterJob, ASinkThatFailsFailsTheJob) {
  const JobSettings settings = DraftSettings(kWidth);
  int pieces = 0;
  {
    // A trial run whose sink always succeeds and counts its calls. The runs below use the same
    // settings and page seed, so the count tells them where the last piece falls.
    StreamWriter counter(*library_, [&](const uint8_t*, size_t) { return ++pieces > 0; });
    PagePlanes page = RandomPage(40, kBytes, 4);
    ASSERT_TRUE(counter.BeginJob(settings, ModelIdentifierCorvaneA));
    ASSERT_TRUE(WritePage(counter, settings, page));
    ASSERT_TRUE(counter.Finish());
  }
  // More than three pieces keeps all the failure points below within the run; with 4 pieces they
  // would be 1, 2, 2 and 4.
  ASSERT_GT(pieces, 3);
  for (int failAt : {1, 2, pieces / 2, pieces}) {
    SCOPED_TRACE(failAt);
    int seen = 0;
    // Succeeds until call number failAt: with failAt 2 the first call returns true and the second
    // false.
    StreamWriter writer(*library_, [&](const uint8_t*, size_t) { return ++seen < failAt; });
    PagePlanes page = RandomPage(40, kBytes, 4);
    // This must succeed even when the very first piece fails, so BeginJob may not hand anything to
    // the sink. Likewise WritePage must fail even when only the last piece does, so nothing may be
    // left for Finish to deliver.
    ASSERT_TRUE(writer.BeginJob(settings, ModelIdentifierCorvaneA));
    EXPECT_FALSE(WritePage(writer, settings, page));
    EXPECT_NE(writer.error().find("could not be written"), std::string::npos) << writer.error();
    const std::string first = writer.error();
    LineInput line{};
    line.lineNumber = 100;
    EXPECT_FALSE(writer.WriteLine(line));
    EXPECT_FALSE(writer.EndPage());
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(writer.error(), first);
    // The count has not moved since the failure, which shows that the later calls never reached
    // the sink again.
    EXPECT_EQ(seen, failAt);
  }
}

// A call the module refuses fails with the call and its result by name.
TEST_F(StreamWriterJob, ARefusedCallIsNamedWithItsResult) {
  const JobSettings settings = DraftSettings(kWidth);
  StreamWriter foreign(*library_, [](const uint8_t*, size_t) { return true; });
  // The library is the A build, so the module itself turns down the B identifier and its result
  // code has to reach the error text.
  EXPECT_FALSE(foreign.BeginJob(settings, ModelIdentifierCorvaneB));
  EXPECT_NE(foreign.error().find("OutputInitTwo failed: ResultRefused (-128)"), std::string::npos)
      << foreign.error();

  JobSettings noMode = settings;
  noMode.quality = 0;  // plain media has no photo quality
  StreamWriter invalid(*library_, [](const uint8_t*, size_t) { return true; });
  EXPECT_FALSE(invalid.BeginJob(noMode, ModelIdentifierCorvaneA));
  EXPECT_NE(invalid.error().find("no print mode"), std::string::npos) << invalid.error();

  // Lines must go down the page.
  StreamWriter writer(*library_, [](const uint8_t*, size_t) { return true; });
  std::vector<uint8_t> bytes(kBytes, 0xFF);
  LineInput line{};
  for (auto& plane : line.planeLines)
    plane = {bytes.data(), kWidth, 0, 0, 0};
  ASSERT_TRUE(writer.BeginJob(settings, ModelIdentifierCorvaneA));
  ASSERT_TRUE(writer.BeginPage(settings));
  line.lineNumber = 5;
  ASSERT_TRUE(writer.WriteLine(line)) << writer.error();
  line.lineNumber = 3;
  EXPECT_FALSE(writer.WriteLine(line));
  EXPECT_EQ(writer.error(), "OutputProduceThree failed: ResultRefused (-128) for line 3");
}

TEST_F(StreamWriterJob, CallsOutOfOrderAreRefusedBeforeTheModuleSeesThem) {
  const JobSettings settings = DraftSettings(kWidth);
  struct Case {
    const char* name;
    std::function<bool(StreamWriter&)> run;
    const char* mentions;
  };
  // Each run returns false whichever of its chained calls fails, so the text in mentions is what
  // proves that the intended call was refused and not one of the steps leading up to it.
  const Case cases[] = {
      {"page before job", [&](StreamWriter& w) { return w.BeginPage(settings); }, "BeginJob first"},
      {"two jobs",
       [&](StreamWriter& w) {
         return w.BeginJob(settings, ModelIdentifierCorvaneA) &&
                w.BeginJob(settings, ModelIdentifierCorvaneA);
       },
       "already open"},
      {"line before page",
       [&](StreamWriter& w) {
         LineInput line{};
         return w.BeginJob(settings, ModelIdentifierCorvaneA) && w.WriteLine(line);
       },
       "BeginPage first"},
      {"finish inside a page",
       [&](StreamWriter& w) {
         return w.BeginJob(settings, ModelIdentifierCorvaneA) && w.BeginPage(settings) &&
                w.Finish();
       },
       "not ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamWriter writer(*library_, [](const uint8_t*, size_t) { return true; });
    EXPECT_FALSE(c.run(writer));
    EXPECT_NE(writer.error().find(c.mentions), std::string::npos) << writer.error();
  }
  // A null sink is accepted by the constructor and reported only by BeginJob, through the same
  // error text as other failures.
  StreamWriter noSink(*library_, nullptr);
  EXPECT_FALSE(noSink.BeginJob(settings, ModelIdentifierCorvaneA));
  EXPECT_NE(noSink.error().find("no sink"), std::string::npos);
}

}  // namespace
}  // namespace corvane::host
