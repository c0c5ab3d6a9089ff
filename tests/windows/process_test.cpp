// Arguments reach a started program exactly, whether started directly or elevated.
#include <windows.h>

#include <shellapi.h>

#include <random>

#include <gtest/gtest.h>

#include "game/launch.h"
#include "platform/process.h"
#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

std::vector<std::string> splitArgs(const std::string& written) {
  std::vector<std::string> args;
  size_t start = 0;
  while (start < written.size()) {
    const size_t end = written.find('\0', start);
    args.push_back(written.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// The arguments the stand-in wrote in `dir`.
std::vector<std::string> argsSeen(const std::string& dir) {
  std::string written = test::waitForFile(dir + "\\args.out", "END");
  if (!written.ends_with("END")) return {"<nothing written>"};
  written.resize(written.size() - 3);
  return splitArgs(written);
}

std::vector<std::string> randomVector(std::mt19937& rng) {
  static const std::string alphabet = "ab \t\\\\\"\"&|^%<>'xyz";
  std::vector<std::string> args(rng() % 5 + 1);
  for (auto& arg : args) {
    const size_t n = rng() % 9;
    for (size_t i = 0; i < n; ++i) arg += alphabet[rng() % alphabet.size()];
    if (rng() % 4 == 0) arg += "\\\\";  // trailing backslashes
  }
  return args;
}

// The system's own parser reads every quoted vector back unchanged.
TEST(WindowsProcess, RandomArgumentVectorsParseBack) {
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    const auto args = randomVector(rng);
    const std::wstring line =
        L"prog.exe " + platform::win32::wide(platform::windowsCommandLine(args));
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::string> back;
    for (int i = 1; i < count; ++i) back.push_back(platform::win32::narrow(parsed[i]));
    LocalFree(parsed);
    ASSERT_EQ(back, args) << platform::windowsCommandLine(args);
  }
}

// Started programs (whose C runtime parses the line) get them too, directly and elevated.
// Each start costs a Wine process, so fewer vectors take this road (ZV_ROUND_TRIPS sets how
// many).
TEST(WindowsProcess, RandomArgumentVectorsReachTheProgram) {
  const char* set = std::getenv("ZV_ROUND_TRIPS");
  const size_t rounds = set ? std::strtoul(set, nullptr, 10) : 25;
  const std::string writer = test::besideTests(ZV_ARGV_WRITER);
  std::mt19937 rng(2026);
  test::TempDir dir;
  for (size_t round = 0; round < rounds; ++round) {
    const auto args = randomVector(rng);
    for (bool elevated : {false, true}) {
      const std::string work = dir / (std::to_string(round) + (elevated ? "e" : "d"));
      std::filesystem::create_directories(test::fsPath(work));
      auto started = elevated
                         ? platform::startElevated(writer, platform::windowsCommandLine(args), work)
                         : platform::startProcess(writer, args, work);
      ASSERT_TRUE(started) << started.error().message;
      ASSERT_EQ(argsSeen(work), args)
          << (elevated ? "elevated: " : "direct: ") << platform::windowsCommandLine(args);
    }
  }
}

// The program runs in the folder it is given, with the variables added to this process's own.
TEST(WindowsProcess, WorkingFolderAndEnvironment) {
  test::TempDir dir;
  const std::string work = dir / "work folder \xc3\xbc";
  std::filesystem::create_directories(test::fsPath(work));
  const std::string value = "a b=c;\xc3\xbc";
  ASSERT_TRUE(platform::startProcess(test::besideTests(ZV_ARGV_WRITER), {"x"}, work,
                                     {{"ZV_PROBE", value}}));
  EXPECT_EQ(argsSeen(work), std::vector<std::string>{"x"});
  EXPECT_EQ(test::readAll(work + "\\env.out"), value);

  auto missing = platform::startProcess(dir / "none.exe", {}, dir.str());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("none.exe"), std::string::npos);
}

// A start refused for want of elevation goes the elevated way, and a host with a blank and a
// quote stays one argument there.
TEST(WindowsLaunch, ElevatedAfterError740WithTheExactArguments) {
  test::TempDir dir;
  const std::string game = dir / "game dir";
  std::filesystem::create_directories(test::fsPath(game + "\\binaries"));
  std::filesystem::copy_file(test::fsPath(test::besideTests(ZV_ARGV_WRITER)),
                             test::fsPath(game + "\\binaries\\Zentrovane.exe"));
  Realm realm;
  realm.Host = "evil host\" -nosplash";
  realm.Port = 7000;
  UserSettings settings;
  settings.Windowed = true;
  const std::vector<std::string> expected = {"-game",
                                             "-log",
                                             "-OVERRIDEYAKAADDRESS",
                                             "-YAKAADDRESS=evil host\" -nosplash",
                                             "-YAKAPORT=7000",
                                             "-seekfreeloading",
                                             "-nosplash",
                                             "-nomoviestartup",
                                             "-windowed"};

  ASSERT_TRUE(LaunchGame(game, realm, settings));
  EXPECT_EQ(argsSeen(game + "\\binaries"), expected);
  std::filesystem::remove(test::fsPath(game + "\\binaries\\args.out"));

  ProcessStarter refused;
  int normalStarts = 0;
  refused.start = [&](auto&&...) {
    ++normalStarts;
    return Status(fail(platform::win32::systemError("CreateProcess", game,
                                                    platform::win32::kErrorElevationRequired)));
  };
  ASSERT_TRUE(LaunchGame(game, realm, settings, refused));
  EXPECT_EQ(normalStarts, 1);
  EXPECT_EQ(argsSeen(game + "\\binaries"), expected);
}

// The kinds a start's failure is decided on come from the system's numbers, whatever the path
// in the message says.
TEST(WindowsLaunch, SystemErrorsCarryTheirKind) {
  const struct {
    DWORD code;
    ErrorKind kind;
  } cases[] = {
      {platform::win32::kErrorElevationRequired, ErrorKind::ElevationRequired},
      {ERROR_ACCESS_DENIED, ErrorKind::AccessDenied},
      {ERROR_FILE_NOT_FOUND, ErrorKind::Unspecified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Error e =
        platform::win32::systemError("CreateProcess", "C:\\Games\\740\\Zentrovane.exe", c.code);
    EXPECT_EQ(e.kind, c.kind);
  }
}

}  // namespace
}  // namespace zv
