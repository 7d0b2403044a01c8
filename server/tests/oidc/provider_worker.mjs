// The tests' provider and a stream of sign-ins through it, on a thread of
// their own, for bench/school_sign_in.mjs.
//   {start}: answers the issuer
//   {url, count}: count sign-ins one after another; answers {times, failed}
//   {url, rate, ms}: rate sign-ins a second for ms; answers {signedIn, failed}
import { parentPort } from 'node:worker_threads';
import { signInOnce, startProvider } from './provider.mjs';

let provider;
parentPort.on('message', async (m) => {
  if (m.start) {
    provider = await startProvider();
    parentPort.postMessage(provider.issuer);
    return;
  }
  if (m.count) {
    const times = [];
    let failed = 0;
    for (let i = 0; i < m.count; ++i) {
      const t0 = performance.now();
      if (!(await signInOnce(m.url).catch(() => false))) ++failed;
      times.push(performance.now() - t0);
    }
    parentPort.postMessage({ times, failed });
    return;
  }
  let signedIn = 0, failed = 0;
  const running = [];
  const end = Date.now() + m.ms;
  while (Date.now() < end) {
    running.push(signInOnce(m.url).then((ok) => (ok ? ++signedIn : ++failed), () => ++failed));
    await new Promise((r) => setTimeout(r, 1000 / m.rate));
  }
  await Promise.all(running);
  parentPort.postMessage({ signedIn, failed });
});
