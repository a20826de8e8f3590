// SPDX-License-Identifier: Apache-2.0
// Device URIs against a policy: the schemes allowed, and file: paths inside
// the output directories only, however the path is spelled (.., links,
// escapes, a neighbour whose name begins the same).
#include "printer_app/device_policy.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corvane::printer_app {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory tree on disk, because the policy judges file: paths by where
// they really lead. MakeDevicePolicy turns the two option strings into a policy or an error, and
// Allows then judges one URI at a time and gives a reason when it refuses. The tests cover a
// policy with an output directory, policies without one, and options that must not yield a policy
// at all.
class DevicePolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the name it chose in place of the X's.
    char dir[] = "/tmp/corvane-device-policy.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    fs::create_directory(dir_ + "/out");
    fs::create_directory(dir_ + "/out/sub");
    // Begins with the same characters as the allowed directory, so comparing paths as plain text
    // would let it through.
    fs::create_directory(dir_ + "/out2");
    fs::create_directory(dir_ + "/other");
    std::ofstream(dir_ + "/out/existing.prn") << "x";
    // Lies inside the allowed directory but leads out of it, so only a check that follows links
    // can refuse it.
    fs::create_directory_symlink(dir_ + "/other", dir_ + "/out/link");
  }
  // Removes the link itself and does not follow it.
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(DevicePolicyTest, AllowsTheSchemesAndOutputDirectoriesGivenOnly) {
  DevicePolicy policy;
  std::string error;
  ASSERT_TRUE(MakeDevicePolicy("usb,socket", dir_ + "/out", &policy, &error)) << error;
  struct Case {
    std::string uri;
    bool allowed;
  };
  // A file that does not exist yet is allowed if its directory does, so out/new.prn passes and
  // missing/new.prn does not. Escapes are decoded before the path is judged: %2e%2e counts as two
  // dots. Schemes match in either case, and the only host file: may name is localhost.
  const Case cases[] = {
      {"usb://Corvane/Family%20A?serial=1", true},
      {"SOCKET://192.0.2.1:9100", true},
      {"dnssd://printer._pdl-datastream._tcp.local/", false},
      {"snmp://192.0.2.1", false},
      {"file://" + dir_ + "/out", true},
      {"file://" + dir_ + "/out/", true},
      {"file://" + dir_ + "/out/sub", true},
      {"file://" + dir_ + "/out/existing.prn", true},
      {"file://" + dir_ + "/out/new.prn?ext=pcl", true},
      {"file://localhost" + dir_ + "/out", true},
      {"file://" + dir_ + "/out/../other", false},
      {"file://" + dir_ + "/out/%2e%2e/other", false},
      {"file://" + dir_ + "/out/link", false},
      {"file://" + dir_ + "/out/link/new.prn", false},
      {"file://" + dir_ + "/out2", false},
      {"file://" + dir_ + "/other", false},
      {"file://" + dir_ + "/missing/new.prn", false},
      {"file://otherhost" + dir_ + "/out", false},
      {"file:" + dir_ + "/out", false},
      {"file://" + dir_ + "/out/%00", false},
      {"file:///etc/passwd", false},
      {"not a uri", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(policy.Allows(c.uri, &why), c.allowed) << c.uri << ": " << why;
    if (!c.allowed) {
      EXPECT_FALSE(why.empty()) << c.uri;
    }
  }
}

TEST_F(DevicePolicyTest, FileNeedsAnOutputDirectory) {
  DevicePolicy policy;
  std::string error;
  // An empty scheme list is no ban: usb and socket still pass below, and file: fails only for want
  // of a directory.
  ASSERT_TRUE(MakeDevicePolicy("", "", &policy, &error)) << error;
  std::string why;
  EXPECT_FALSE(policy.Allows("file://" + dir_ + "/out", &why));
  EXPECT_NE(why.find("output-directory"), std::string::npos) << why;
  EXPECT_TRUE(policy.Allows("usb://Corvane/Family%20B", &why));
  EXPECT_TRUE(policy.Allows("socket://192.0.2.1", &why));
  // Listing file names no directory: still none.
  ASSERT_TRUE(MakeDevicePolicy("file,usb", "", &policy, &error)) << error;
  EXPECT_FALSE(policy.Allows("file://" + dir_ + "/out", &why));
}

TEST_F(DevicePolicyTest, RefusesOutputDirectoriesThatAreNone) {
  // The last option is a list parted by a colon, where the first directory is good. One bad entry
  // must fail the whole option and not just be left out.
  for (const std::string& option : {std::string("relative/out"), dir_ + "/missing",
                                    dir_ + "/out/existing.prn", dir_ + "/out:" + dir_ + "/nope"}) {
    DevicePolicy policy;
    std::string error;
    EXPECT_FALSE(MakeDevicePolicy("", option, &policy, &error)) << option;
    EXPECT_NE(error.find("output-directory"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace corvane::printer_app
