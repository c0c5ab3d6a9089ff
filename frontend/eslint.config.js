// Type-aware rules stay off: the checks that matter here are the hooks rules,
// which catch stale values in effects and callbacks.
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'screenshots/'] },
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      // The loader given to useBackendValue is checked against its inputs like an effect.
      'react-hooks/exhaustive-deps': ['error', { additionalHooks: '^useBackendValue$' }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
);
