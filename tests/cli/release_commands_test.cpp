// keygen and sign-update, run as a program: what an operator pastes into the announcement
// verifies with the key the launchers are built with.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include "digest/digest.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "updater/release_signature.h"

namespace zv {
namespace {

using CliRun = test::ProgramRun;

CliRun cli(const std::vector<std::string>& args) { return test::runProgram(ZV_CLI_PATH, args); }

TEST(CliRelease, KeygenThenSignUpdate) {
  test::TempDir dir;
  const std::string key = dir / "release-key.pem";
  const std::string exe = dir / "launcher.exe";
  test::writeAll(exe, std::string(70000, 'L'));

  const CliRun made = cli({"keygen", "--key", key});
  ASSERT_EQ(made.status, 0) << made.err;
#ifndef _WIN32  // POSIX modes
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // 0777 masks off the file type bits; what is left must let only the owner read and write the
  // private key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  ASSERT_FALSE(made.out.empty());
  // Everything but the closing newline is the public key. The check for empty output comes first
  // because size() - 1 would wrap around on it.
  const std::string publicKey = made.out.substr(0, made.out.size() - 1);

  // An existing key is never replaced.
  const std::string pem = test::readAll(key);
  EXPECT_EQ(cli({"keygen", "--key", key}).status, 1);
  EXPECT_EQ(test::readAll(key), pem);

  // The blanks around the version are cut before signing: the block shows 0.2.0, and the signature
  // verifies for exactly that text.
  const CliRun signedRun = cli({"sign-update", "--key", key, "--version", " 0.2.0 ", exe});
  ASSERT_EQ(signedRun.status, 0) << signedRun.err;
  std::smatch m;
  // m refers into signedRun.out, so signedRun must outlive its uses. Group 1 is the digest, group
  // 2 the signature.
  ASSERT_TRUE(std::regex_search(
      signedRun.out, m,
      std::regex(R"x("version": "0\.2\.0",\n"checksum_sha256": "([0-9a-f]{64})",\n)x"
                 R"x("signature_ed25519": "([A-Za-z0-9+/=]+)"\n)x")))
      << signedRun.out;
  EXPECT_EQ(m[1].str(), digest::hexDigest(digest::Digest::Kind::SHA256, test::readAll(exe)));
  EXPECT_TRUE(updater::verifyReleaseSignature(publicKey, "0.2.0", m[1].str(), m[2].str()));
}

// The cases with two flaws pin the order of the checks: a blank version and an unreadable
// executable are both reported ahead of a key file that is no PEM key. Stdout stays empty on each
// refusal, so there is no partial block to paste.
TEST(CliRelease, SignUpdateRefusals) {
  test::TempDir dir;
  test::writeAll(dir / "not-a-key.pem", "hello");
  test::writeAll(dir / "launcher.exe", "L");
  const struct {
    std::string key, version, exe;
    const char* errPart;
  } cases[] = {
      {dir / "missing.pem", "1.0.0", dir / "launcher.exe", "cannot read the key"},
      {dir / "not-a-key.pem", "1.0.0", dir / "launcher.exe", "not a PEM private key"},
      {dir / "not-a-key.pem", " ", dir / "launcher.exe", "--version must not be blank"},
      {dir / "not-a-key.pem", "1.0.0", dir / "missing.exe", "cannot read the executable"},
  };
  for (const auto& c : cases) {
    const CliRun r = cli({"sign-update", "--key", c.key, "--version", c.version, c.exe});
    EXPECT_EQ(r.status, 1) << c.errPart;
    EXPECT_EQ(r.out, "") << c.errPart;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace zv
