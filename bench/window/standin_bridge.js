// Stands in for the launcher's bridge when the built page runs in Chromium: window.zv.App
// answers each bound call with the records in window.__zvAnswers (set by the script before
// this one), so the page shows what it shows in the launcher.
(() => {
  'use strict';
  const answers = window.__zvAnswers || {};
  const handlers = new Map();
  const emit = (name, payload) => {
    for (const handler of handlers.get(name) || []) handler(payload);
  };
  const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const App = {};
  for (const name of Object.keys(answers)) {
    App[name] = () => Promise.resolve(clone(answers[name]));
  }
  // A patch run that finds nothing to do: one event, like the launcher's.
  App.StartPatching = () => {
    setTimeout(() => emit('patch_progress', clone(answers.__patchProgress)), 0);
    return Promise.resolve(null);
  };
  window.zv = {
    App,
    runtime: {
      on(name, handler) {
        if (!handlers.has(name)) handlers.set(name, new Set());
        handlers.get(name).add(handler);
        return () => handlers.get(name).delete(handler);
      },
      minimise() {},
      quit() {},
    },
  };
})();
