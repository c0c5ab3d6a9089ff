// Every visible text of the page, in one table so a translation is one file.
// Texts no screen shows yet are kept for the screens and messages that will.
export const TEXT = {
  BRAND_TITLE: 'Zentrovane:Iron Tide',
  VERSION_PREFIX: 'Version',
  REFRESH_CONFIG_TOOLTIP: 'Refresh Config & Realms',
  DISCORD_BUTTON: 'DISCORD',
  DISCORD_TOOLTIP: 'Join our Discord Community',
  OPTIONS_BUTTON: 'OPTIONS',
  PLAY_BUTTON: 'PLAY',
  PATCHING_BUTTON: 'PATCHING...',
  FEATURED_EVENT_TAG: 'Featured Event',
  FEATURED_EVENT_TITLE: 'Zentrovane, Comeback is soon!',
  NEWS_HEADER: 'News & Announcements',
  READ_MORE: 'Read More',
  NO_NEWS_AVAILABLE: 'No news announcements available.',
  TACTICAL_MAP_TITLE: 'Game State',
  SELECT_REALM_LABEL: 'SERVER',
  DEFAULT_REALM_REGION: 'GLOBAL',
  CUSTOM_REALM_PREFIX: '[--] ',
  REALM_OFFLINE_LABEL: ' | Off',
  REALM_PING_FORMAT: (ms: number) => ` ${ms}ms`,
  NO_REALMS_AVAILABLE: '',
  REMOVE_CUSTOM_REALM_TITLE: 'Remove Custom Realm',
  ADD_SERVER_BUTTON: '',
  ADD_SERVER_TOOLTIP: 'Add Custom Realm Server',
  LOCATION_SUNRISE_HQ: 'Sunrise HQ',
  LOCATION_INDUSTRIAL: 'Industrial District',
  RAKNET_PORT_LABEL: 'RakNet Port:',
  HOST_LABEL: 'Host:',
  MSG_UP_TO_DATE: 'Your game is up to date!',
  MSG_CHECKING_MANIFEST: 'Fetching game manifest...',
  MSG_VERIFYING_FILES: 'Verifying local game files...',
  MSG_READY_TO_PLAY: 'Game is ready to play.',
  MSG_PATCHING_SUCCESS: 'Game patched successfully! Ready to play.',
  MSG_ERROR_PARSE_MANIFEST: 'Failed to parse game manifest.',
  SETTINGS_TITLE: 'Launcher & Game Settings',
  CONFIG_DOMAIN_LABEL: 'Remote Config Domain URL:',
  CONFIG_DOMAIN_HINT: 'Launcher will query domain.com/launcher/config.json for dynamic developer realms.',
  GAME_DIR_LABEL: 'Game Directory:',
  GAME_DIR_HINT:
    'Please select the Zentrovane installation folder or Zentrovane.exe file (do not select the launcher directory).',
  BROWSE_BUTTON: 'Browse',
  RESOLUTION_LABEL: 'Resolution:',
  WINDOWED_LABEL: 'Windowed Mode',
  CANCEL_BUTTON: 'Cancel',
  SAVE_BUTTON: 'Save Preferences',
  ADD_REALM_TITLE: 'Add Custom Realm Server',
  CONFIRM_REALM_TITLE: 'Confirm Custom Realm',
  SECURITY_VERIFICATION_TITLE: 'Verify Information',
  SECURITY_VERIFICATION_HINT:
    'Verify the realm host address and port before connecting. Only join servers hosted by trusted sources. Do not use same login and password between different server providers.',
  DUPLICATE_SERVER_NOTICE: (name: string) =>
    `Matches existing server "${name}". Submitting will update its settings.`,
  SERVER_NAME_LABEL: 'Server Name',
  SERVER_NAME_PLACEHOLDER: 'e.g. Community Realm 1',
  HOST_ADDRESS_LABEL: 'Host Address / IP',
  HOST_ADDRESS_PLACEHOLDER: '127.0.0.1 or realm.domain.com',
  PORT_LABEL: 'Port',
  REGION_LABEL: 'Region',
  DESCRIPTION_LABEL: 'Description (Optional)',
  DESCRIPTION_PLACEHOLDER: 'Short description...',
  ADD_AND_SELECT_BUTTON: 'Add & Select Server',
  UPDATE_AND_SELECT_BUTTON: 'Update & Select Server',
  GAME_VERSION_TITLE: 'Client Build Version Check',
  VERSION_MATCH: 'Client Version Matched',
  VERSION_MISMATCH: 'Version Mismatch Warning',
  VERSION_UNKNOWN: 'Unknown',
} as const;

/** Languages the page offers; the header shows a selector only when there is a choice. */
export const LANGUAGES = ['EN'] as const;

// The invite link is a build setting: a community builds its own page with
// VITE_COMMUNITY_INVITE_URL set (see README).
const DEFAULT_COMMUNITY_INVITE_URL = 'https://discord.gg/zentrovane';

export const COMMUNITY_INVITE_URL: string =
  import.meta.env.VITE_COMMUNITY_INVITE_URL?.trim() || DEFAULT_COMMUNITY_INVITE_URL;
