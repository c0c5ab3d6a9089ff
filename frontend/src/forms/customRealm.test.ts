import { describe, expect, it } from 'vitest';
import type { Realm } from '../bridge/types';
import { buildRealm, EMPTY_REALM_FORM, fillRealmForm, type RealmForm } from './customRealm';

const listed: Realm[] = [
  { id: 'kind', name: 'Kind Server', host: 'Play.Example.NET', port: 28000, status: 'online', region: 'EU' },
  { id: 'lan', name: 'LAN', host: '192.168.1.4', port: 7777, status: 'online', region: 'Local' },
  { id: 'custom-kind', name: 'My Kind', host: 'Play.Example.NET', port: 28000, status: 'online', region: '--', is_custom: true },
  { id: 'custom-lan', name: 'My LAN', host: '192.168.1.4', port: 7778, status: 'online', region: '--', is_custom: true },
];

const link = (extra: Partial<Realm>): Realm => ({
  id: '', name: '', host: '', port: 0, status: 'online', region: '', ...extra,
});

describe('filling the custom realm form', () => {
  it('starts empty without a realm', () => {
    expect(fillRealmForm(null, listed)).toEqual({ form: EMPTY_REALM_FORM, duplicateOf: null });
  });

  it.each([
    { case: 'same host in other letter case', realm: link({ host: 'play.example.net', port: 28000 }), duplicateOf: 'My Kind' },
    { case: 'no port, so the default one', realm: link({ host: 'play.example.net' }), duplicateOf: 'My Kind' },
    { case: 'another port', realm: link({ host: 'play.example.net', port: 28001 }), duplicateOf: null },
    { case: 'an empty host', realm: link({ port: 28000 }), duplicateOf: null },
    // A submit adds a custom realm beside a community one; it updates nothing.
    { case: 'only a community realm at the address', realm: link({ host: '192.168.1.4', port: 7777 }), duplicateOf: null },
    { case: 'a custom realm at the address', realm: link({ host: '192.168.1.4', port: 7778 }), duplicateOf: 'My LAN' },
  ])('finds the listed custom realm for $case', ({ realm, duplicateOf }) => {
    expect(fillRealmForm(realm, listed).duplicateOf).toBe(duplicateOf);
  });

  it('takes a link realm with its defaults', () => {
    expect(fillRealmForm(link({ host: 'h', name: 'Friends', region: 'Custom' }), []).form).toEqual({
      name: 'Friends', host: 'h', port: 28000, region: 'Custom', description: '',
    });
    expect(fillRealmForm(link({ host: 'h' }), []).form.region).toBe('--');
  });
});

describe('building the submitted realm', () => {
  const form = (extra: Partial<RealmForm>): RealmForm => ({ ...EMPTY_REALM_FORM, ...extra });

  it.each([
    {
      case: 'a realm typed by hand',
      form: form({ name: 'Home', host: '10.0.0.5', port: 7777 }),
      pending: null,
      realm: { id: 'custom-10-0-0-5-7777', name: 'Home', host: '10.0.0.5', port: 7777, region: '--', description: '' },
    },
    {
      case: 'a host with a port after a colon',
      form: form({ name: 'X', host: ' realm.example.net:9000 ', port: 28000 }),
      pending: null,
      realm: { id: 'custom-realm-example-net-9000-28000', host: 'realm.example.net:9000' },
    },
    {
      case: 'a name of only spaces',
      form: form({ name: '   ', host: 'h.example', port: 1234 }),
      pending: null,
      realm: { name: 'Realm h.example:1234' },
    },
    {
      case: 'a link realm with an id and an odd region',
      form: form({ name: ' Friends ', host: 'h', port: 7777, region: 'Custom', description: ' ours ' }),
      pending: link({ id: 'linked-h', host: 'h', port: 7777 }),
      realm: { id: 'linked-h', name: 'Friends', region: 'Custom', description: 'ours' },
    },
    {
      case: 'a link realm whose port the player changed',
      form: form({ name: 'Friends', host: 'h', port: 7778 }),
      pending: link({ id: 'custom-h-7777', host: 'h', port: 7777 }),
      realm: { id: 'custom-h-7778', host: 'h', port: 7778 },
    },
    {
      case: 'a link realm whose host the player changed',
      form: form({ name: 'Friends', host: 'other.example', port: 7777 }),
      pending: link({ id: 'custom-h-7777', host: 'h', port: 7777 }),
      realm: { id: 'custom-other-example-7777', host: 'other.example' },
    },
    {
      case: 'a link realm without a port, kept at the default one',
      form: form({ name: 'Friends', host: ' h ', port: 28000 }),
      pending: link({ id: 'linked', host: 'h' }),
      realm: { id: 'linked', host: 'h', port: 28000 },
    },
    {
      case: 'a blank region and no port',
      form: form({ host: 'h', port: 0, region: '  ' }),
      pending: null,
      realm: { port: 28000, region: '--', id: 'custom-h-28000' },
    },
  ])('$case', ({ form, pending, realm }) => {
    expect(buildRealm(form, pending)).toMatchObject({ ...realm, status: 'online', is_custom: true });
  });

  it('gives nothing for a blank host', () => {
    expect(buildRealm(form({ name: 'x', host: '   ' }), null)).toBeNull();
  });
});
