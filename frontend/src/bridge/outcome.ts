import type { ZvApp } from './types';

/**
 * How an action the page asked for ended, read from the back end's text
 * answer: the text is shown to the player either way.
 */
export interface Outcome {
  done: boolean;
  text: string;
}

// A refusal opens with "Error"; the launcher's own update says it failed in
// its own words, as a successful one never answers.
const REFUSAL_OPENINGS = ['Error', 'Update failed', 'No launcher update URL configured'];

/** The one reading of a text answer that says how an action ended. */
export function readOutcome(text: string): Outcome {
  return { done: !REFUSAL_OPENINGS.some((opening) => text.startsWith(opening)), text };
}

/** The bound methods whose text answer is an outcome; the page reads no other text this way. */
export const OUTCOME_METHODS = [
  'AddCustomRealm',
  'LaunchGameClient',
  'RemoveCustomRealm',
  'SaveSettings',
  'StartPatching',
  'UpdateLauncher',
] as const satisfies readonly (keyof ZvApp)[];

export type OutcomeMethod = (typeof OUTCOME_METHODS)[number];
