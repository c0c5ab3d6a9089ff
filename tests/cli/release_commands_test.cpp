// keygen and sign-update, run as a program: what an operator pastes into the announcement
// verifies with the key the launchers are built with.
#include <sys/stat.h>

#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include "digest/digest.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "updater/release_signature.h"

namespace zv {
namespace {

struct CliRun {
  int status = -1;
  std::string out, err;
};

CliRun cli(const std::string& args) {
  test::TempDir dir;
  const std::string errFile = dir / "stderr";
  const std::string cmd = std::string("'") + ZV_CLI_PATH + "' " + args + " 2>'" + errFile + "'";
  CliRun r;
  const test::CommandRun run = test::runCommand(cmd);
  r.status = run.status;
  r.out = run.out;
  r.err = test::readAll(errFile);
  return r;
}

TEST(CliRelease, KeygenThenSignUpdate) {
  test::TempDir dir;
  const std::string key = dir / "release-key.pem";
  const std::string exe = dir / "launcher.exe";
  test::writeAll(exe, std::string(70000, 'L'));

  const CliRun made = cli("keygen --key '" + key + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_FALSE(made.out.empty());
  const std::string publicKey = made.out.substr(0, made.out.size() - 1);

  // An existing key is never replaced.
  const std::string pem = test::readAll(key);
  EXPECT_EQ(cli("keygen --key '" + key + "'").status, 1);
  EXPECT_EQ(test::readAll(key), pem);

  const CliRun signedRun = cli("sign-update --key '" + key + "' --version ' 0.2.0 ' '" + exe + "'");
  ASSERT_EQ(signedRun.status, 0) << signedRun.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      signedRun.out, m,
      std::regex(R"x("version": "0\.2\.0",\n"checksum_sha256": "([0-9a-f]{64})",\n)x"
                 R"x("signature_ed25519": "([A-Za-z0-9+/=]+)"\n)x")))
      << signedRun.out;
  EXPECT_EQ(m[1].str(), digest::hexDigest(digest::Digest::Kind::SHA256, test::readAll(exe)));
  EXPECT_TRUE(updater::verifyReleaseSignature(publicKey, "0.2.0", m[1].str(), m[2].str()));
}

TEST(CliRelease, SignUpdateRefusals) {
  test::TempDir dir;
  test::writeAll(dir / "not-a-key.pem", "hello");
  test::writeAll(dir / "launcher.exe", "L");
  const struct {
    std::string args;
    const char* errPart;
  } cases[] = {
      {"--key '" + dir / "missing.pem" + "' --version 1.0.0 '" + dir / "launcher.exe" + "'",
       "cannot read the key"},
      {"--key '" + dir / "not-a-key.pem" + "' --version 1.0.0 '" + dir / "launcher.exe" + "'",
       "not a PEM private key"},
      {"--key '" + dir / "not-a-key.pem" + "' --version ' ' '" + dir / "launcher.exe" + "'",
       "--version must not be blank"},
      {"--key '" + dir / "not-a-key.pem" + "' --version 1.0.0 '" + dir / "missing.exe" + "'",
       "cannot read the executable"},
  };
  for (const auto& c : cases) {
    const CliRun r = cli("sign-update " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace zv
