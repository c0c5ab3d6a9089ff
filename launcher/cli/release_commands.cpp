/*
 * Creates release keys and signs launcher releases with them. Signing hashes the executable, signs
 * that digest together with the version, and prints the fields ready to go into an announcement.
 * The key file that keygen writes is the one sign-update reads. Every step that fails prints its
 * reason to standard error and ends the command with 1, so standard output carries only complete
 * results.
 */
#include "cli/release_commands.h"

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "common/text.h"
#include "digest/digest.h"
#include "platform/files.h"
#include "platform/temp_file.h"
#include "updater/release_signature.h"

namespace zv::cli {
namespace {

Result<std::string> fileSha256(const std::string& path) {
  digest::Digest sha256(digest::Digest::Kind::SHA256);
  // Hashes in blocks of at most 1 MiB (1 << 20 bytes), so a large executable is not held in memory
  // whole. The empty Status returned for each block tells the reader to go on.
  if (auto ok = platform::readBlocks(path, size_t{1} << 20,
                                     [&](std::string_view block) -> Status {
                                       sha256.update(block);
                                       return {};
                                     });
      !ok) {
    return fail(ok.error());
  }
  return sha256.finishHex();
}

int runKeygen(const std::string& keyPath) {
  // A release key is not replaceable: launchers already out trust only the old one.
  if (platform::pathState(keyPath) != platform::PathState::Missing) {
    fmt::print(stderr, "{} already exists; keygen never replaces a key file\n", keyPath);
    return 1;
  }
  auto pair = updater::generateReleaseKey();
  if (!pair) {
    fmt::print(stderr, "{}\n", pair.error().message);
    return 1;
  }
  // Saved before the public half is printed, so no one builds launchers for a key that was never
  // stored. Mode 0600 gives access to the owner alone.
  if (auto ok = platform::writeFileAtomic(keyPath, pair->privateKeyPem, 0600); !ok) {
    fmt::print(stderr, "cannot write {}: {}\n", keyPath, ok.error().message);
    return 1;
  }
  fmt::print(stderr,
             "Wrote the private release key to {} (readable by you only; keep it secret and "
             "backed up).\nBuild launchers with -DZV_RELEASE_PUBLIC_KEY=<the line below>.\n",
             keyPath);
  // The only text on standard output, so a script can capture the public key while the
  // instructions above still reach the person.
  fmt::print("{}\n", pair->publicKeyBase64);
  return 0;
}

int runSignUpdate(const std::string& keyPath, const std::string& version,
                  const std::string& exePath) {
  // The trimmed text is both signed and printed, so " 1.4 " is announced as "1.4" and the
  // signature covers exactly that.
  const std::string announced(trimSpace(version));
  if (announced.empty()) {
    fmt::print(stderr, "--version must not be blank\n");
    return 1;
  }
  // The limit is 64 KiB (64 << 10 = 65536 bytes), which stops a wrong path, such as a large file,
  // from being loaded as a key.
  auto key = platform::readFile(keyPath, platform::ReadLimits::regularFile(size_t{64} << 10));
  if (!key) {
    fmt::print(stderr, "cannot read the key: {}\n", key.error().message);
    return 1;
  }
  auto digest = fileSha256(exePath);
  if (!digest) {
    fmt::print(stderr, "cannot read the executable: {}\n", digest.error().message);
    return 1;
  }
  auto signature = updater::signRelease(*key, announced, *digest);
  if (!signature) {
    fmt::print(stderr, "{}: {}\n", keyPath, signature.error().message);
    return 1;
  }
  // These are members to paste into a JSON object, not an object: there are no braces, and the
  // last line has no comma.
  fmt::print("\"version\": \"{}\",\n\"checksum_sha256\": \"{}\",\n\"signature_ed25519\": \"{}\"\n",
             announced, *digest, *signature);
  return 0;
}

}  // namespace

void addReleaseCommands(CLI::App& app, int& status) {
  auto keyPath = std::make_shared<std::string>();
  CLI::App* keygen = app.add_subcommand(
      "keygen", "Make a release key pair: the private key file and the launchers' build setting");
  keygen->add_option("--key", *keyPath, "Private key file to write (not replaced if present)")
      ->required();
  keygen->callback([&status, keyPath] { status = runKeygen(*keyPath); });

  struct SignArgs {
    std::string key, version, exe;
  };
  auto args = std::make_shared<SignArgs>();
  CLI::App* sign = app.add_subcommand(
      "sign-update", "Print the checksum_sha256 and signature_ed25519 of a launcher release");
  sign->add_option("--key", args->key, "Private key file made by keygen")->required();
  sign->add_option("--version", args->version, "The version the release is announced as")
      ->required();
  sign->add_option("EXE", args->exe, "The launcher executable being released")->required();
  sign->callback([&status, args] { status = runSignUpdate(args->key, args->version, args->exe); });
}

}  // namespace zv::cli
