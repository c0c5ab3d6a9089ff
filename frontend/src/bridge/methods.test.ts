// The back end writes the table of its bound methods (methods.sample.json,
// kept by a C++ test): each one's name, the kinds of its arguments and of its
// answer. The page's table below is held against `ZvApp` by the type checker
// and against the back end's by this test, so a method added, renamed or
// retyped on either side fails one of them.
import { describe, expect, it } from 'vitest';
import { OUTCOME_METHODS, readOutcome } from './outcome';
import samples from './methods.sample.json';
import type { GameVersionStatus, Realm, RealmPings, RemoteConfig, UpdateCheckResult, UserSettings, ZvApp } from './types';

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;

interface Named {
  Realm: Realm;
  UserSettings: UserSettings;
  RemoteConfig: RemoteConfig;
  GameVersionStatus: GameVersionStatus;
  UpdateCheckResult: UpdateCheckResult;
  text: string;
  integer: number;
  boolean: boolean;
  nothing: void;
  'list of Realm': Realm[];
  'Realm or none': Realm | null;
  'map of integer': RealmPings;
}

/** The back end's name for a value of type T. */
type KindOf<T> = { [K in keyof Named]: Same<T, Named[K]> extends true ? K : never }[keyof Named];

/** A text answer either gives a value or says how an action ended ("Error…" when refused). */
type AnswerKind<T> = Same<T, string> extends true ? 'text' | 'outcome' : KindOf<T>;

type Shape<F> = F extends (...args: infer P) => Promise<infer R>
  ? { arguments: { [I in keyof P]: KindOf<P[I]> }; answer: AnswerKind<R> }
  : never;

const pageMethods = {
  AddCustomRealm: { arguments: ['Realm'], answer: 'outcome' },
  CheckGameVersion: { arguments: [], answer: 'GameVersionStatus' },
  CheckUpdate: { arguments: [], answer: 'UpdateCheckResult' },
  CloseWindow: { arguments: [], answer: 'nothing' },
  ConsumePendingDeeplink: { arguments: [], answer: 'Realm or none' },
  FetchConfig: { arguments: ['text'], answer: 'RemoteConfig' },
  GetLauncherVersion: { arguments: [], answer: 'text' },
  GetRealmsPings: { arguments: ['list of Realm'], answer: 'map of integer' },
  GetSettings: { arguments: [], answer: 'UserSettings' },
  LaunchGameClient: { arguments: ['text'], answer: 'outcome' },
  MinimizeWindow: { arguments: [], answer: 'nothing' },
  OpenExternalURL: { arguments: ['text'], answer: 'nothing' },
  PingRealm: { arguments: ['text', 'integer'], answer: 'integer' },
  RemoveCustomRealm: { arguments: ['text'], answer: 'outcome' },
  SaveSettings: { arguments: ['UserSettings'], answer: 'outcome' },
  SelectGameDirectory: { arguments: [], answer: 'text' },
  ShowMessageDialog: { arguments: ['text', 'text', 'text'], answer: 'nothing' },
  ShowQuestionDialog: { arguments: ['text', 'text'], answer: 'boolean' },
  StartPatching: { arguments: [], answer: 'outcome' },
  UpdateLauncher: { arguments: [], answer: 'outcome' },
} satisfies { [M in keyof ZvApp]: Shape<ZvApp[M]> };

describe('bound methods', () => {
  it('are the ones the back end binds, with the same arguments and answers', () => {
    expect(pageMethods).toEqual(samples.methods);
  });
});

describe('outcome answers', () => {
  it('are read through one helper for every method that gives one', () => {
    const outcomeMethods = Object.entries(samples.methods).filter(([, shape]) => shape.answer === 'outcome');
    expect([...OUTCOME_METHODS].sort()).toEqual(outcomeMethods.map(([name]) => name).sort());
    expect(Object.keys(samples.outcomes).sort()).toEqual([...OUTCOME_METHODS].sort());
  });

  // Each text here is one the back end gave when made to do or refuse the action.
  const answers = Object.entries(samples.outcomes).flatMap(([method, said]) =>
    Object.entries(said).map(([when, text]) => ({ method, when, text, done: when === 'done' })),
  );
  it.each(answers)('$method $when reads as done: $done', ({ text, done }) => {
    expect(readOutcome(text)).toEqual({ done, text });
  });
});
