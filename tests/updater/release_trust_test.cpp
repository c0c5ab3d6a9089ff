// Which announced releases a launcher installs: over verified HTTPS, from this machine, or
// signed with the release key it was built with. Real servers on 127.0.0.1; "another machine"
// is 127.0.0.1 declared not loopback.
#include <filesystem>

#include <gtest/gtest.h>

#include "config/json_forms.h"
#include "digest/digest.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"
#include "updater/release_signature.h"
#include "updater/self_update.h"
#include "updater/tls_server.h"

namespace zv::updater {
namespace {

using namespace std::chrono_literals;
using test::FaultServer;
using test::readAll;
using test::TempDir;
using test::TlsServer;
using test::writeAll;

constexpr const char* kManifest = "/files/launcher/launcher_manifest.json";
constexpr const char* kConfig = "/files/server/config.json";
// Stands in for the new executable. It is never run, so only its bytes and their digest matter; it
// must differ from the "running launcher" text the tests write, or an installed file could not be
// told from an untouched one.
const std::string kBinary(50000, 'B');

std::string sha256Of(std::string_view bytes) {
  return digest::hexDigest(digest::Digest::Kind::SHA256, bytes);
}

// `ours` is the pair whose public half a launcher is given as its release key; `other` is a
// well-formed pair that launcher knows nothing of.
struct Keys {
  ReleaseKeyPair ours = *generateReleaseKey();
  ReleaseKeyPair other = *generateReleaseKey();
};
// Made once, on first use, and shared by the whole run. announcement() signs with these keys and
// the tests hand out the public half in separate calls, so a fresh pair per call would make every
// signature fail.
const Keys& keys() {
  static const Keys k;
  return k;
}

enum class Where { Http, Https };
// OtherDigest uses the right key on the digest of different bytes, so it fails only if the
// signature is really tied to the announced checksum. OtherKey signs the right checksum with a key
// the launcher does not hold.
enum class Signed { No, Ours, OtherKey, OtherDigest };

// Builds the manifest text. The checksum is set before the switch because signing reads it, and it
// matches kBinary in each variant: a refusal in the table below comes from trust, not from a
// damaged download.
std::string announcement(const std::string& version, Signed how) {
  LauncherManifest m;
  m.Version = version;
  m.DownloadURL = "/l.exe";
  m.ChecksumSHA256 = sha256Of(kBinary);
  // Signs the version exactly as announced together with the given digest, so a variant can go
  // wrong in its key or its digest but not in its version.
  const auto sign = [&](const ReleaseKeyPair& k, std::string_view digest) {
    return *signRelease(k.privateKeyPem, version, digest);
  };
  switch (how) {
    case Signed::No:
      break;
    case Signed::Ours:
      m.SignatureEd25519 = sign(keys().ours, m.ChecksumSHA256);
      break;
    case Signed::OtherKey:
      m.SignatureEd25519 = sign(keys().other, m.ChecksumSHA256);
      break;
    case Signed::OtherDigest:
      m.SignatureEd25519 = sign(keys().ours, sha256Of("other"));
      break;
  }
  return json::encode(m);
}

// A launcher running 0.1.11 from `exe`, whose process calls only record that it would exit.
SelfUpdateOptions optionsFor(const std::string& exe, bool& exited) {
  SelfUpdateOptions options;
  // An announcement must arrive whole within 5 s, while the download is limited in its connecting
  // and in its silences. Both are generous for a local server and only keep a hanging test from
  // running on.
  options.network.announcementLimits = net::Limits::wholeExchange(5s);
  options.network.downloadLimits = net::Limits::connectAndStall(5s, 5s);
  options.runningVersion = "0.1.11";
  // `exe` is captured by value, so the options do not depend on the caller's string. `exited`
  // below is captured by reference and must outlive the options.
  options.system.executablePath = [exe]() -> Result<std::string> { return exe; };
  options.system.arguments = []() -> Result<std::vector<std::string>> {
    return std::vector<std::string>{};
  };
  // Renames are real, which lets the tests read the executable's file afterwards to see whether
  // the update was installed.
  options.system.rename = platform::renameFile;
  options.system.startProcess = [](const std::string&, const std::vector<std::string>&,
                                   const std::string&) -> Result<int64_t> { return 1; };
  // Unlike a real exit this returns, so updateLauncherFrom goes on to hand back its message and
  // the test can check both.
  options.system.exitProcess = [&exited](int) { exited = true; };
  return options;
}

// Each case asks twice with the same options, first whether an update would be offered and then to
// install it. This keeps the two answers in step: what is refused at installation for a reason
// already visible in the announcement must not be offered either.
TEST(ReleaseTrust, InstallsOnlyWhatItCanTrust) {
  const struct {
    const char* name;
    Where where;
    bool loopbackCounts;  // false: the server stands for another machine
    bool keyBuiltIn;
    Signed how;
    std::string version;
    bool throughConfiguration;  // announced in the configuration's launcher section
    bool manifestToHttp;        // the https manifest redirects to plain http
    bool downloadToHttp;        // the https download redirects to plain http
    std::string failure;        // "" when installed; else a part of the message
  } cases[] = {
      {"verified https", Where::Https, false, false, Signed::No, "0.2.0", false, false, false, ""},
      {"verified https, from the configuration", Where::Https, false, false, Signed::No, "0.2.0",
       true, false, false, ""},
      {"plain http from this machine", Where::Http, true, false, Signed::No, "0.2.0", false, false,
       false, ""},
      {"plain http from another machine", Where::Http, false, false, Signed::No, "0.2.0", false,
       false, false, "did not arrive over verified HTTPS"},
      {"plain http configuration from another machine", Where::Http, false, false, Signed::No,
       "0.2.0", true, false, false, "did not arrive over verified HTTPS"},
      {"plain http from another machine, signed", Where::Http, false, true, Signed::Ours, "0.2.0",
       false, false, false, ""},
      {"key built in, unsigned", Where::Https, false, true, Signed::No, "0.2.0", false, false,
       false, "carries no signature_ed25519"},
      {"key built in, signed with another key", Where::Https, true, true, Signed::OtherKey, "0.2.0",
       false, false, false, "is not valid for this launcher's release key"},
      {"key built in, signature of another executable", Where::Http, true, true,
       Signed::OtherDigest, "0.2.0", false, false, false,
       "is not valid for this launcher's release key"},
      {"signed older version", Where::Https, true, true, Signed::Ours, "0.1.5", false, false, false,
       "signed version 0.1.5 is not newer than the running version 0.1.11"},
      {"announcement redirected from https to http", Where::Https, false, false, Signed::No,
       "0.2.0", false, true, false, "did not arrive over verified HTTPS"},
      {"download redirected from https to http", Where::Https, false, false, Signed::No, "0.2.0",
       false, false, true, "without verified HTTPS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer http;
    TlsServer https;
    const std::string body = announcement(c.version, c.how);
    const std::string base = c.where == Where::Https ? https.base() : http.base();
    // Puts the content on the server whose base the launcher is given. The redirect cases go round
    // it, since they need the https server to point at the http one.
    const auto serve = [&](const std::string& path, const std::string& content) {
      if (c.where == Where::Https) {
        https.serve(path, content);
      } else {
        http.serve(path, content);
      }
    };
    // The announcement is put in exactly one place. When it goes into the configuration, the
    // manifest path stays unserved, and that is what sends the launcher on to the launcher
    // section.
    if (c.throughConfiguration) {
      serve(kConfig, R"({"launcher":)" + body + "}");
    } else if (c.manifestToHttp) {
      // The launcher is given an https address and still ends up reading plain http, so the case
      // fails if trust is judged by the address asked for instead of the way the answer came.
      https.redirect(kManifest, http.url(kManifest));
      http.serve(kManifest, body);
    } else {
      serve(kManifest, body);
    }
    // Here the announcement itself arrives over https and is accepted; only the executable's way
    // drops to http.
    if (c.downloadToHttp) {
      https.redirect("/l.exe", http.url("/l.exe"));
      http.serve("/l.exe", kBinary);
    } else {
      serve("/l.exe", kBinary);
    }

    TempDir dir;
    const std::string exe = dir / "launcher";
    writeAll(exe, "running launcher");
    bool exited = false;
    SelfUpdateOptions options = optionsFor(exe, exited);
    // The certificate of the local TLS server verifies against this authority file. Without it the
    // "verified https" cases would have nothing to verify against.
    options.network.certificateAuthorities = https.caFile();
    const bool loopbackCounts = c.loopbackCounts;
    options.network.isLoopback = [loopbackCounts](std::string_view address) {
      return loopbackCounts && isLoopbackAddress(address);
    };
    // The public half of the pair that Signed::Ours signs with. Once a key is set, a signature is
    // required even over verified https or from this machine, as the "key built in" cases show.
    options.releaseKey = c.keyBuiltIn ? keys().ours.publicKeyBase64 : "";

    // The check offers what the update installs; only the download's own way is unknown to it.
    const UpdateCheckResult check = checkInstallableUpdate(base, options);
    EXPECT_EQ(check.HasUpdate, c.failure.empty() || c.downloadToHttp) << check.Message;
    // The signed 0.1.5 is left out because the text names version 0.2.0. For that case only the
    // missing offer is checked here, and its reason is checked in the update's result below.
    if (!check.HasUpdate && c.version == "0.2.0") {
      EXPECT_TRUE(check.Message.starts_with("Launcher update 0.2.0 cannot be installed: "))
          << check.Message;
      EXPECT_NE(check.Message.find(c.failure), std::string::npos) << check.Message;
      EXPECT_TRUE(check.DownloadURL.empty());
    }

    const std::string result = updateLauncherFrom(base, options);
    // Holds for both outcomes: an installed download has been moved over the executable, and a
    // refused one must not be left lying beside it.
    EXPECT_FALSE(std::filesystem::exists(exe + ".new"));
    if (c.failure.empty()) {
      EXPECT_EQ(result, "Update initiated");
      EXPECT_EQ(readAll(exe), kBinary);
      EXPECT_TRUE(exited);
    } else {
      EXPECT_TRUE(result.starts_with("Update failed: ")) << result;
      EXPECT_NE(result.find(c.failure), std::string::npos) << result;
      // Every refusal must also tell the player whose task it is to put things right, whatever the
      // technical reason.
      EXPECT_NE(result.find("the community must"), std::string::npos) << result;
      // A refusal leaves the running launcher as it was, both its file and its process.
      EXPECT_EQ(readAll(exe), "running launcher");
      EXPECT_FALSE(exited);
    }
  }
}

TEST(CheckInstallableUpdate, NoOfferWithoutAChecksumOrAWritableFolderAndOneLogLine) {
  FaultServer server;
  TempDir dir;
  // Only the path is needed, as a check neither reads nor replaces the executable, so no file is
  // written there.
  const std::string exe = dir / "launcher";
  bool exited = false;
  SelfUpdateOptions options = optionsFor(exe, exited);
  // Captured by reference below, so setting it later changes the answer of the same options
  // object.
  bool writable = false;
  options.system.canWriteFolder = [&](const std::string& folder) {
    EXPECT_EQ(folder, dir.str());
    return writable;
  };
  server.serve(kManifest, announcement("0.2.0", Signed::No));

  // The caller gets the full reason in both rounds, because it may show it each time. The log line
  // is wanted only once, or a launcher that checks repeatedly would fill its log with it.
  for (int round = 0; round < 2; ++round) {
    ::testing::internal::CaptureStderr();
    const UpdateCheckResult check = checkInstallableUpdate(server.base(), options);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(check.HasUpdate);
    EXPECT_EQ(check.LatestVersion, "0.2.0");
    EXPECT_NE(check.Message.find("cannot write its folder " + dir.str()), std::string::npos)
        << check.Message;
    const bool logged = log.find(
                            "[LauncherUpdater] [ERROR] Update 0.2.0 not offered: this "
                            "launcher cannot write its folder") != std::string::npos;
    EXPECT_EQ(logged, round == 0) << "only the first refusal is logged:\n" << log;
  }

  // The announcement is unchanged, so the offer that now appears shows that the folder was the
  // only obstacle.
  writable = true;
  EXPECT_TRUE(checkInstallableUpdate(server.base(), options).HasUpdate);

  // Replaces the announcement with one that has no checksum. The folder is writable by now, which
  // leaves the missing checksum as the reason for the refusal.
  LauncherManifest unverifiable;
  unverifiable.Version = "0.2.0";
  unverifiable.DownloadURL = "/l.exe";
  server.serve(kManifest, json::encode(unverifiable));
  const UpdateCheckResult check = checkInstallableUpdate(server.base(), options);
  EXPECT_FALSE(check.HasUpdate);
  EXPECT_NE(check.Message.find("has no checksum_sha256"), std::string::npos) << check.Message;
  EXPECT_FALSE(exited);
}

// The announced version is the server's text: its escape sequences never reach the terminal.
TEST(CheckInstallableUpdate, TheRefusalLineEscapesTheAnnouncedVersion) {
  FaultServer server;
  TempDir dir;
  bool exited = false;
  SelfUpdateOptions options = optionsFor(dir / "launcher", exited);
  options.system.canWriteFolder = [](const std::string&) { return false; };
  // A hex escape in C++ takes in every hex digit after it. The "]" and "[" end it here; a digit or
  // a letter from a to f in that place would change the byte. The version must also count as newer
  // than 0.1.11, or the check would never reach the folder.
  server.serve(kManifest, announcement("98.0.0\x1b]0;PWNED\a\x1b[2J", Signed::No));

  ::testing::internal::CaptureStderr();
  const UpdateCheckResult check = checkInstallableUpdate(server.base(), options);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(check.HasUpdate);
  // The doubled backslashes expect the escapes as visible text: the ESC byte as the four
  // characters \x1b and the bell, \a, as \x07. Printable characters such as "]0;" pass unchanged.
  EXPECT_NE(log.find("Update 98.0.0\\x1b]0;PWNED\\x07\\x1b[2J not offered"), std::string::npos)
      << log;
  // Searches all the captured output, so the raw bytes may not slip in through some other log line
  // either.
  EXPECT_EQ(log.find_first_of("\x1b\a"), std::string::npos) << log;
}

TEST(ReleaseSignature, CoversVersionAndDigestTogether) {
  const std::string digest = sha256Of(kBinary);
  const std::string signature = *signRelease(keys().ours.privateKeyPem, "1.2.3", digest);
  const std::string key = keys().ours.publicKeyBase64;
  EXPECT_TRUE(verifyReleaseSignature(key, "1.2.3", digest, signature));

  std::string upper = digest;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(verifyReleaseSignature(key, "1.2.3", upper, signature))
      << "digests compare without regard to case";

  // The bit is changed in the decoded bytes and the result encoded again, so it is still proper
  // base64 of the right length. Only the verification itself can refuse it.
  std::string flipped = *decodeBase64(signature);
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  // Each row differs from the accepted call above in a single argument, so a row that passes
  // points straight at the part that is not covered.
  const struct {
    const char* name;
    std::string key, version, digest, signature;
  } refused[] = {
      {"another version", key, "1.2.4", digest, signature},
      {"another digest", key, "1.2.3", sha256Of("x"), signature},
      {"another key", keys().other.publicKeyBase64, "1.2.3", digest, signature},
      {"a changed bit", key, "1.2.3", digest, encodeBase64(flipped)},
      {"a signature that is not base64", key, "1.2.3", digest, signature + " "},
      {"a key of the wrong size", encodeBase64("short"), "1.2.3", digest, signature},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(verifyReleaseSignature(r.key, r.version, r.digest, r.signature)) << r.name;
  }
  // Pins the message byte for byte, including the final line break. The digest goes in as lower
  // case, "ABcd" as "abcd", which fits the upper-case digest accepted above.
  EXPECT_EQ(releaseMessage("1.2.3", "ABcd"), "zv-launcher-release\nversion=1.2.3\nsha256=abcd\n");
}

// Lengths 1, 2 and 3 give the endings with two, one and no "=": "f" is Zg==, "fo" is Zm8=, "foo"
// is Zm9v. The last text needs its explicit length, since its leading zero byte would otherwise
// end it at once.
TEST(ReleaseSignature, Base64) {
  for (const std::string& text :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    auto back = decodeBase64(encodeBase64(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
  }
  // Decoding is strict: a missing "=", a line break, the URL alphabet's "-", too much padding and
  // a leading blank are each refused, not skipped or repaired.
  for (const char* bad : {"Zm9", "Zm9v\n", "Zm-v", "Z===", " Zm9v"}) {
    EXPECT_FALSE(decodeBase64(bad)) << bad;
  }
}

}  // namespace
}  // namespace zv::updater
