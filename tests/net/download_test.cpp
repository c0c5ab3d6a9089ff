/*
 * Tests downloads against a local server that can also serve faults. Each body passes in pieces to
 * validators, a sink and an optional progress callback, and the tests tell apart three outcomes:
 * no response at all, a body that failed on the way, and a body that a validator refused.
 * Validators and sinks keep state from the body, so each download gets new ones. Committing a
 * finished file is left to the caller, who checks the result first.
 */
#include "net/download.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/fault_server.h"
#include "support/temp_dir.h"

namespace zv::net {
namespace {

using digest::Digest;
using digest::hexDigest;

using test::Fault;
using test::FaultServer;
using namespace std::chrono_literals;

const Limits kStall = Limits::connectAndStall(5s, 1s);

std::string bytes(size_t n) {
  std::string s(n, '\0');
  // The i * 7 part alone would repeat every 256 bytes; i / 251 shifts it. Byte 0 is 0, but byte
  // 256 is 1792 + 1 = 1793, stored as 1, so swapped blocks do not go unnoticed.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST(Digest, KnownValuesAndStreamingAgree) {
  EXPECT_EQ(hexDigest(Digest::Kind::MD5, ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hexDigest(Digest::Kind::SHA256, "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string body = bytes(100000);
  Digest streamed(Digest::Kind::SHA256);
  // 100000 bytes give 12 pieces of 7777 and a last one of 6676, as substr stops at the end of the
  // body.
  for (size_t off = 0; off < body.size(); off += 7777) streamed.update(body.substr(off, 7777));
  EXPECT_EQ(streamed.finishHex(), hexDigest(Digest::Kind::SHA256, body));
}

std::string upper(std::string s) {
  // toupper is undefined for most negative values, which a plain char can hold, hence the unsigned
  // char step.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Which validator refused, and whether the sink saw anything past the refusal.
TEST(Download, ValidatorsSeeEveryByteAndNameTheirRefusal) {
  FaultServer server;
  const std::string body = bytes(300000);
  server.serve("/f", body);
  const std::string md5 = hexDigest(Digest::Kind::MD5, body);
  const std::string sha = hexDigest(Digest::Kind::SHA256, body);
  struct Case {
    const char* name;
    std::string md5, sha;
    int64_t cap;
    const char* refusedBy;  // "", "md5", "sha", "cap"
    std::string reason;
  };
  // An empty digest means there is nothing to compare with. The cap is inclusive: 300000 lets the
  // 300000-byte body through and 299999 refuses it.
  const Case cases[] = {
      {"all agree", md5, sha, 300000, "", ""},
      {"no expectations compute only", "", "", 1 << 20, "", ""},
      {"digest case is ignored", upper(md5), "", 1 << 20, "", ""},
      {"md5 differs", std::string(32, '0'), sha, 1 << 20, "md5",
       "MD5 mismatch (got " + md5 + ", expected " + std::string(32, '0') + ")"},
      {"sha-256 differs", md5, std::string(64, 'f'), 1 << 20, "sha",
       "SHA-256 mismatch (got " + sha + ", expected " + std::string(64, 'f') + ")"},
      {"over the cap", md5, sha, 299999, "cap", "response body exceeds 299999 bytes"},
  };
  for (const Case& c : cases) {
    Client client;
    MemorySink sink;
    DigestCheck md5Check(Digest::Kind::MD5, c.md5);
    DigestCheck shaCheck(Digest::Kind::SHA256, c.sha);
    SizeCap cap(c.cap);
    size_t reported = 0;
    auto got = download(client, {server.url("/f"), kStall}, sink, {&cap, &md5Check, &shaCheck},
                        [&](size_t n) { reported += n; });
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->status, 200) << c.name;
    // accepted does not depend on the validators: it stays true when one of them refuses the body,
    // and ok() is then false.
    EXPECT_TRUE(got->accepted) << c.name;
    const std::string refused(c.refusedBy);
    EXPECT_EQ(got->ok(), refused.empty()) << c.name;
    // refusedBy points at the caller's own validator, so addresses are compared. The cast gives
    // the branches a common type, as SizeCap and DigestCheck pointers have none between them.
    const Validator* expected = refused == "md5"   ? &md5Check
                                : refused == "sha" ? &shaCheck
                                : refused == "cap" ? static_cast<Validator*>(&cap)
                                                   : nullptr;
    EXPECT_EQ(got->refusedBy, expected) << c.name;
    if (!refused.empty()) {
      EXPECT_EQ(got->body.error().message, c.reason) << c.name;
    }
    EXPECT_EQ(reported, sink.bytes().size()) << c.name;
    if (refused == "cap") {
      EXPECT_LE(sink.bytes().size(), 299999u) << c.name;
    } else {
      // A digest can be judged only at the end, so by the time it refuses, the sink already holds
      // the whole body and the caller must discard it.
      EXPECT_EQ(sink.bytes(), body) << c.name;
      EXPECT_EQ(md5Check.got(), md5) << c.name;
      EXPECT_EQ(shaCheck.got(), sha) << c.name;
    }
  }
}

TEST(Download, StatusTransferAndSinkFailuresAreNotRefusals) {
  FaultServer server;
  server.fault("/cut", Fault{.kind = Fault::Kind::CutWithLength, .body = bytes(5000), .head = 100});
  server.serve("/f", bytes(5000));
  Client client;
  {
    MemorySink sink;
    // The expected digest is wrong on purpose: a validator asked to judge would refuse, so a null
    // refusedBy shows that it was not asked.
    DigestCheck md5(Digest::Kind::MD5, std::string(32, '0'));
    auto got = download(client, {server.url("/missing"), kStall}, sink, {&md5});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 404);
    EXPECT_FALSE(got->accepted);
    EXPECT_FALSE(got->ok());
    EXPECT_EQ(got->refusedBy, nullptr);
    EXPECT_EQ(sink.bytes(), "");
  }
  {
    MemorySink sink;
    DigestCheck md5(Digest::Kind::MD5, std::string(32, '0'));
    auto got = download(client, {server.url("/cut"), kStall}, sink, {&md5});
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->accepted);
    EXPECT_FALSE(got->body);
    EXPECT_EQ(got->refusedBy, nullptr) << "a cut body is not judged by its digest";
  }
  {
    struct FullSink final : Sink {
      Status write(std::string_view) override { return failf("disk full"); }
    } sink;
    auto got = download(client, {server.url("/f"), kStall}, sink);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body.error().message, "disk full");
    EXPECT_EQ(got->refusedBy, nullptr);
  }
  // Nothing is expected to listen on this port, so there is no status to report and the outer
  // result itself fails.
  auto none = download(client, {"http://127.0.0.1:1/x", kStall}, *std::make_unique<MemorySink>());
  EXPECT_FALSE(none);
}

// Pieces are handled on a second thread; what it throws reaches the caller.
TEST(Download, AnExceptionWhileHandlingAPieceReachesTheCaller) {
  FaultServer server;
  server.serve("/f", bytes(2 << 20));
  Client client;
  MemorySink sink;
  // The callback throws away from the calling thread, so the exception has to be carried back for
  // EXPECT_THROW to see it.
  EXPECT_THROW((void)download(client, {server.url("/f"), kStall}, sink, {},
                              [](size_t) { throw std::runtime_error("progress failed"); }),
               std::runtime_error);
  // Some pieces may have been written before the stop, so the bound is half of the 2 MiB body and
  // not zero.
  EXPECT_LE(sink.bytes().size(), size_t{1} << 20) << "the transfer stops at the first failure";
}

TEST(Download, FileSinkCommitsOnlyWhatTheCallerAccepts) {
  FaultServer server;
  test::TempDir dir;
  const std::string target = dir / "game.pak";
  test::writeAll(target, "old");
  server.serve("/f", "new bytes");
  // The refused pass runs first. Its sink goes out of scope with the temporary file uncommitted,
  // and the second pass then replaces the old content.
  for (const bool accept : {false, true}) {
    Client client;
    auto file = platform::TempFile::createBeside(target, platform::FileMode::likeReplaced());
    ASSERT_TRUE(file);
    FileSink sink(std::move(*file));
    DigestCheck md5(Digest::Kind::MD5, accept ? hexDigest(Digest::Kind::MD5, "new bytes") : "x");
    auto got = download(client, {server.url("/f"), kStall}, sink, {&md5});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ok(), accept);
    if (got->ok()) {
      ASSERT_TRUE(sink.file().commit());
    }
  }
  EXPECT_EQ(test::readAll(target), "new bytes");
  // One entry means that only the target is left and the refused pass kept no temporary file
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace zv::net
