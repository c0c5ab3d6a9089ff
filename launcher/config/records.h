#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records that travel between the launcher's parts, its files, the community server and
// the page. Fields are in the order of their JSON forms (config/json_forms.h).
namespace zv {

// A list that may be absent, which is written as null rather than [].
template <class T>
using OptionalList = std::optional<std::vector<T>>;

struct Realm {
  std::string ID;
  std::string Name;
  std::string Host;
  int64_t Port = 0;
  std::string Status;
  std::string Region;
  std::string Description;
  bool IsCustom = false;
  bool operator==(const Realm&) const = default;
};

struct UserSettings {
  std::string ConfigDomain;
  std::string GameDirectory;
  std::string SelectedRealm;
  bool Windowed = false;
  int64_t ResolutionX = 0;
  int64_t ResolutionY = 0;
  std::string Language;
  OptionalList<Realm> CustomRealms;
  bool operator==(const UserSettings&) const = default;
};

struct LauncherUpdateInfo {
  std::string LatestVersion;
  std::string Version;
  std::string DownloadURL;
  std::string ChecksumSHA256;
  bool MandatoryUpdate = false;
  bool Mandatory = false;
  // Base64 Ed25519 signature of the release; launchers built without a release key ignore it.
  std::string SignatureEd25519;
  // The executable's size in bytes; 0 when not announced. Bounds the download.
  int64_t Size = 0;
  std::string GetVersion() const;
  bool IsMandatory() const { return Mandatory || MandatoryUpdate; }
  bool operator==(const LauncherUpdateInfo&) const = default;
};

struct NewsItem {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string Date;
  std::string Summary;
  std::string ActionURL;
  bool operator==(const NewsItem&) const = default;
};

struct RemoteConfig {
  LauncherUpdateInfo Launcher;
  std::string ExpectedGameVersion;
  std::string GameDefaultArgs;
  OptionalList<Realm> Realms;
  OptionalList<NewsItem> News;
  std::string ManifestURL;
  bool operator==(const RemoteConfig&) const = default;
};

struct LauncherManifest {
  std::string Version;
  std::string LatestVersion;
  std::string DownloadURL;
  std::string ChecksumSHA256;
  bool Mandatory = false;
  bool MandatoryUpdate = false;
  std::string Changelog;
  std::string SignatureEd25519;  // as in LauncherUpdateInfo
  int64_t Size = 0;              // as in LauncherUpdateInfo
  std::string GetVersion() const;
  bool IsMandatory() const { return Mandatory || MandatoryUpdate; }
  bool operator==(const LauncherManifest&) const = default;
};

struct ManifestFile {
  std::string Path;
  std::string MD5;
  int64_t Size = 0;
  std::string PatchURL;
  std::string PatchMD5;
  int64_t PatchSize = 0;
  bool operator==(const ManifestFile&) const = default;
};

struct GameManifest {
  std::string Version;
  OptionalList<ManifestFile> Files;
  bool operator==(const GameManifest&) const = default;
};

struct PatchProgress {
  std::string Status;
  std::string Message;
  std::string CurrentFile;
  int64_t FilesCompleted = 0;
  int64_t TotalFiles = 0;
  int64_t BytesDownloaded = 0;
  int64_t TotalBytes = 0;
  double Progress = 0;
  double SpeedMBs = 0;
  bool operator==(const PatchProgress&) const = default;
};

struct GameVersionStatus {
  std::string InstalledVersion;
  std::string ExpectedVersion;
  bool Match = false;
  std::string Message;
  bool operator==(const GameVersionStatus&) const = default;
};

struct UpdateCheckResult {
  bool HasUpdate = false;
  std::string CurrentVersion;
  std::string LatestVersion;
  std::string DownloadURL;
  bool MandatoryUpdate = false;
  std::string Message;
  bool operator==(const UpdateCheckResult&) const = default;
};

}  // namespace zv
