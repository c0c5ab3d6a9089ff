// Prints the time (milliseconds since the epoch) at which the page in the Chromium listening
// for DevTools on 127.0.0.1:<port> set the painted mark, waiting for it up to a minute.
// Run with node --experimental-websocket.
const [port, mark] = process.argv.slice(2);
const deadline = Date.now() + 60_000;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function pageSocket() {
  while (Date.now() < deadline) {
    try {
      const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const page = targets.find((t) => t.type === 'page' && t.webSocketDebuggerUrl);
      if (page) return page.webSocketDebuggerUrl;
    } catch {
      // Not listening yet.
    }
    await sleep(20);
  }
  throw new Error('no page to read');
}

const socket = new WebSocket(await pageSocket());
await new Promise((done, failed) => {
  socket.onopen = done;
  socket.onerror = failed;
});
let nextId = 1;
const evaluate = (expression) =>
  new Promise((done) => {
    const id = nextId++;
    const onMessage = (event) => {
      const reply = JSON.parse(event.data);
      if (reply.id !== id) return;
      socket.removeEventListener('message', onMessage);
      done(reply.result?.result?.value ?? null);
    };
    socket.addEventListener('message', onMessage);
    socket.send(JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
  });

const expression = `(() => { const e = performance.getEntriesByName(${JSON.stringify(mark)})[0];
  return e ? performance.timeOrigin + e.startTime : null; })()`;
while (Date.now() < deadline) {
  const at = await evaluate(expression);
  if (at !== null) {
    console.log(Math.round(at));
    socket.close();
    process.exit(0);
  }
  await sleep(20);
}
console.error('the page set no painted mark');
process.exit(1);
