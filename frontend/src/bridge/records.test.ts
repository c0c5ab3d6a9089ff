// The back end writes one fully filled sample of every record the page reads
// (records.sample.json, kept by a C++ test). The type checker holds each
// sample against its type here: a key the back end writes that the type lacks,
// a key the type names that the back end never writes, or a value of another
// type fails the page's build.
import { describe, expect, it } from 'vitest';
import samples from './records.sample.json';
import type {
  GameManifest,
  GameVersionStatus,
  LauncherManifest,
  LauncherUpdateInfo,
  ManifestFile,
  NewsItem,
  PatchProgress,
  Realm,
  RemoteConfig,
  UpdateCheckResult,
  UserSettings,
} from './types';

type SameKeys<Written, Typed> = [keyof Written] extends [keyof Typed]
  ? [keyof Typed] extends [keyof Written]
    ? true
    : false
  : false;

// Each entry: the sample must be assignable to the type, with the same keys.
const checked = {
  Realm: [samples.Realm satisfies Realm, true satisfies SameKeys<typeof samples.Realm, Realm>],
  UserSettings: [
    samples.UserSettings satisfies UserSettings,
    true satisfies SameKeys<typeof samples.UserSettings, UserSettings>,
  ],
  LauncherUpdateInfo: [
    samples.LauncherUpdateInfo satisfies LauncherUpdateInfo,
    true satisfies SameKeys<typeof samples.LauncherUpdateInfo, LauncherUpdateInfo>,
  ],
  NewsItem: [samples.NewsItem satisfies NewsItem, true satisfies SameKeys<typeof samples.NewsItem, NewsItem>],
  RemoteConfig: [
    samples.RemoteConfig satisfies RemoteConfig,
    true satisfies SameKeys<typeof samples.RemoteConfig, RemoteConfig>,
  ],
  LauncherManifest: [
    samples.LauncherManifest satisfies LauncherManifest,
    true satisfies SameKeys<typeof samples.LauncherManifest, LauncherManifest>,
  ],
  ManifestFile: [
    samples.ManifestFile satisfies ManifestFile,
    true satisfies SameKeys<typeof samples.ManifestFile, ManifestFile>,
  ],
  GameManifest: [
    samples.GameManifest satisfies GameManifest,
    true satisfies SameKeys<typeof samples.GameManifest, GameManifest>,
  ],
  PatchProgress: [
    samples.PatchProgress satisfies PatchProgress,
    true satisfies SameKeys<typeof samples.PatchProgress, PatchProgress>,
  ],
  GameVersionStatus: [
    samples.GameVersionStatus satisfies GameVersionStatus,
    true satisfies SameKeys<typeof samples.GameVersionStatus, GameVersionStatus>,
  ],
  UpdateCheckResult: [
    samples.UpdateCheckResult satisfies UpdateCheckResult,
    true satisfies SameKeys<typeof samples.UpdateCheckResult, UpdateCheckResult>,
  ],
};

describe('records from the back end', () => {
  it('has a type checked for every sample the back end writes', () => {
    expect(Object.keys(checked).sort()).toEqual(Object.keys(samples).sort());
  });
});
