// The page side of the window shell, run before the page's own scripts. It publishes
// window.zv.App (one promise-returning function per bound method) and window.zv.runtime
// (events, minimise, quit). The shell appends a call of __bind with the method names.
(() => {
  'use strict';
  if (window.zv && window.zv.__shell) return;

  const post = (message) => {
    const text = JSON.stringify(message);
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zv) {
      window.webkit.messageHandlers.zv.postMessage(text);
    } else if (window.chrome && window.chrome.webview) {
      window.chrome.webview.postMessage(text);
    }
  };

  let nextId = 1;
  const pending = new Map();
  const handlers = new Map();

  const call = (method, args) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      post({ id, method, args });
    });

  const App = {};
  const runtime = {
    on(name, handler) {
      if (typeof handler !== 'function') return () => {};
      if (!handlers.has(name)) handlers.set(name, []);
      // Each subscription is its own entry, so the same function may subscribe twice.
      const entry = { handler };
      handlers.get(name).push(entry);
      return () => {
        const list = handlers.get(name);
        const at = list ? list.indexOf(entry) : -1;
        if (at >= 0) list.splice(at, 1);
      };
    },
    minimise() {
      post({ window: 'minimise' });
    },
    quit() {
      post({ window: 'quit' });
    },
  };

  const shell = {
    __bind(names) {
      for (const name of names) {
        App[name] = (...args) => call(name, args);
      }
    },
    // Answers of bound calls: ok with the JSON value (undefined for none), or the error's text.
    __settle(id, ok, value) {
      const promise = pending.get(id);
      if (!promise) return;
      pending.delete(id);
      if (ok) promise.resolve(value);
      else promise.reject(new Error(value));
    },
    // Events in the order they were emitted: [[name, payload], ...].
    __deliver(events) {
      for (const [name, payload] of events) {
        const list = handlers.get(name);
        if (!list) continue;
        for (const { handler } of list.slice()) {
          try {
            handler(payload);
          } catch (error) {
            console.error(`[zv] handler of "${name}" failed:`, error);
          }
        }
      }
    },
  };

  Object.defineProperty(window, 'zv', {
    value: { App, runtime, __shell: shell },
    writable: false,
    configurable: false,
  });

  // The header is the window's handle: pressing on it moves the window, except on its
  // controls. The native side starts the move from the press it has just seen.
  const dragRegion = '.launcher-header';
  const noDrag = 'button, a, input, select, textarea, [role="button"], .no-drag';
  window.addEventListener(
    'mousedown',
    (event) => {
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      if (!event.target.closest(dragRegion) || event.target.closest(noDrag)) return;
      event.preventDefault();
      post({ window: 'drag' });
    },
    true,
  );
})();
