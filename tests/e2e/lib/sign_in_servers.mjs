// A school portal that signs its candidates in through an OpenID Connect provider on another
// host, for the sign-in hosts' tests: the provider is the npm package oidc-provider (on
// localhost, which is not the portal's 127.0.0.1), the portal a relying party built with
// openid-client (authorization code with PKCE). A third host (127.0.0.2) is what the provider's
// pages link to and frame. Every server listens on the loopback only; `seen` holds the
// requests each was asked.
import http from 'node:http';
import { URLSearchParams } from 'node:url';
import Provider from 'oidc-provider';
import * as client from 'openid-client';

import { freePort } from '../../../scripts/lib/kiosk.mjs';

function page(res, body, status = 200) {
  res.writeHead(status, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(`<!doctype html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`);
}

function redirect(res, location, headers = {}) {
  res.writeHead(302, { location, 'cache-control': 'no-store', ...headers });
  res.end();
}

function readBody(req) {
  return new Promise((resolve) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => { if (body.length < 65536) body += chunk; });
    req.on('end', () => resolve(new URLSearchParams(body)));
  });
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => { server.off('error', reject); resolve(); });
  });
}

function closeAll(servers) {
  return Promise.all(servers.map((s) => new Promise((resolve) => {
    s.closeAllConnections?.();
    s.close(() => resolve());
  })));
}

// The third host: a help page the provider links to, and a page the provider frames.
export async function startThirdHost() {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(`${req.method} ${req.url}`);
    page(res, `<h1 id="third">${req.url === '/frame' ? 'third frame' : 'help elsewhere'}</h1>`);
  });
  const port = await freePort();
  await listen(server, port, '127.0.0.2');
  return { origin: `http://127.0.0.2:${port}`, seen, close: () => closeAll([server]) };
}

// The identity provider at http://localhost:PORT (on 127.0.0.1, and on ::1 where the computer
// has it, since "localhost" may be either). Its sign-in page, of its own making, takes any name
// and password, links to the third host's help (directly, and through a redirect of its own)
// and frames a page of the third host and one of its own.
export async function startProvider({ portal, third }) {
  const seen = [];
  const port = await freePort();
  const issuer = `http://localhost:${port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: 'portal',
      client_secret: 'portal-secret',
      redirect_uris: [`${portal}/callback`],
      post_logout_redirect_uris: [`${portal}/signed-out`],
      grant_types: ['authorization_code'],
      response_types: ['code'],
    }],
    cookies: { keys: ['sign-in-test-key'] },
    findAccount: async (ctx, id) => ({ accountId: id, claims: async () => ({ sub: id, name: id }) }),
    // The candidate's grant is the portal's to take: no consent page.
    loadExistingGrant: async (ctx) => {
      const grant = new ctx.oidc.provider.Grant({ clientId: ctx.oidc.client.clientId, accountId: ctx.oidc.session.accountId });
      grant.addOIDCScope('openid profile');
      await grant.save();
      return grant;
    },
    interactions: { url: (ctx, interaction) => `/interaction/${interaction.uid}` },
    features: {
      devInteractions: { enabled: false },
      rpInitiatedLogout: {
        logoutSource: async (ctx, form) => {
          ctx.body = `<!doctype html><html><head><meta charset="utf-8"></head><body>
            <h1 id="sign-out">Sign out of the school?</h1>${form}
            <button id="yes" type="submit" form="op.logoutForm" value="yes" name="logout">Yes, sign me out</button>
            </body></html>`;
        },
      },
    },
  });
  const oidc = provider.callback();
  const handler = async (req, res) => {
    seen.push(`${req.method} ${req.url}`);
    const url = new URL(req.url, issuer);
    const interaction = url.pathname.match(/^\/interaction\/([\w-]+)(\/login)?$/);
    if (url.pathname === '/own-frame') return page(res, '<p id="own">the provider\'s own frame</p>');
    // Its own address that sends the computer on to the third host.
    if (url.pathname === '/out') return redirect(res, `${third}/help-via`);
    if (!interaction) return oidc(req, res);
    try {
      const details = await provider.interactionDetails(req, res);
      if (interaction[2] && req.method === 'POST') {
        const form = await readBody(req);
        const result = { login: { accountId: form.get('name') || 'candidate' } };
        return await provider.interactionFinished(req, res, result, { mergeWithLastSubmission: false });
      }
      return page(res, `<h1 id="provider">Sign in to the school</h1>
        <form method="post" action="/interaction/${details.uid}/login" autocomplete="off">
          <input id="name" name="name"> <input id="password" name="password" type="password">
          <button id="signin" type="submit">Sign in</button>
        </form>
        <p><a id="help" href="${third}/help">Forgot your password?</a>
          <a id="help-via" href="/out">Privacy</a></p>
        <iframe id="third-frame" src="${third}/frame"></iframe>
        <iframe id="own-frame" src="/own-frame"></iframe>`);
    } catch (error) {
      return page(res, `<h1 id="provider-error">${String(error.message).replace(/</g, '&lt;')}</h1>`, 400);
    }
  };
  const servers = [http.createServer(handler)];
  await listen(servers[0], port, '127.0.0.1');
  const v6 = http.createServer(handler);
  try {
    await listen(v6, port, '::1');
    servers.push(v6);
  } catch { /* no ::1 here: localhost is 127.0.0.1 */ }
  return { issuer, host: `localhost:${port}`, seen, close: () => closeAll(servers) };
}

// The portal at http://127.0.0.1:PORT. "/" is the candidate's home when signed in, and sends
// the computer to the provider otherwise; "/callback" takes the provider's answer; a paper at
// "/student/tests/1" takes an answer; "/sign-out" ends both sessions through the provider.
// `providerIssuer()` is asked at the first sign-in (the provider starts after the portal, whose
// address it needs).
export async function startSignInPortal(providerIssuer) {
  const seen = [];
  const answers = [];
  const pending = new Map();   // the portal's cookie -> { verifier, state } of a sign-in under way
  const sessions = new Map();  // the portal's cookie -> { name, idToken }
  let configuration;
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const discover = async () => {
    configuration ??= await client.discovery(new URL(providerIssuer()), 'portal', 'portal-secret', undefined,
      { execute: [client.allowInsecureRequests] });
    return configuration;
  };
  const cookieOf = (req) => /(?:^|;\s*)portal=([\w-]+)/.exec(req.headers.cookie ?? '')?.[1];
  let next = 0;

  const server = http.createServer(async (req, res) => {
    seen.push(`${req.method} ${req.url}`);
    const url = new URL(req.url, origin);
    try {
      let id = cookieOf(req);
      const session = id && sessions.get(id);
      if (url.pathname === '/callback') {
        const under = id && pending.get(id);
        if (!under) return page(res, '<h1 id="no-sign-in">no sign-in under way</h1>', 400);
        pending.delete(id);
        const tokens = await client.authorizationCodeGrant(await discover(), url,
          { pkceCodeVerifier: under.verifier, expectedState: under.state });
        sessions.set(id, { name: tokens.claims().sub, idToken: tokens.id_token });
        return redirect(res, '/');
      }
      if (url.pathname === '/signed-out') {
        return page(res, '<h1 id="signed-out">You are signed out</h1><a id="again" href="/">Sign in again</a>');
      }
      if (!session) {
        // Not signed in: every page sends the computer to the provider.
        id ??= `c${++next}`;
        const verifier = client.randomPKCECodeVerifier();
        const state = client.randomState();
        pending.set(id, { verifier, state });
        const to = client.buildAuthorizationUrl(await discover(), {
          redirect_uri: `${origin}/callback`,
          scope: 'openid profile',
          code_challenge: await client.calculatePKCECodeChallenge(verifier),
          code_challenge_method: 'S256',
          state,
        });
        return redirect(res, to.href, { 'set-cookie': `portal=${id}; Path=/; HttpOnly; SameSite=Lax` });
      }
      if (url.pathname === '/sign-out') {
        sessions.delete(id);
        const to = client.buildEndSessionUrl(await discover(),
          { id_token_hint: session.idToken, post_logout_redirect_uri: `${origin}/signed-out` });
        return redirect(res, to.href);
      }
      if (url.pathname === '/student/tests/1' && req.method === 'POST') {
        answers.push({ name: session.name, answer: (await readBody(req)).get('answer') });
        return page(res, '<h1 id="sent">Your answers were sent</h1><a id="home" href="/">Home</a>');
      }
      if (url.pathname === '/student/tests/1') {
        return page(res, `<h1 id="paper">Paper 1</h1>
          <form method="post"><input id="answer" name="answer"><button id="submit" type="submit">Submit</button></form>`);
      }
      if (url.pathname === '/') {
        return page(res, `<h1 id="home">Signed in as <span id="who">${session.name}</span></h1>
          <a id="paper-link" href="/student/tests/1">Paper 1</a> <a id="sign-out" href="/sign-out">Sign out</a>`);
      }
      return page(res, '<h1>not found</h1>', 404);
    } catch (error) {
      return page(res, `<h1 id="portal-error">${String(error.message).replace(/</g, '&lt;')}</h1>`, 500);
    }
  });
  await listen(server, port, '127.0.0.1');
  return { url: origin, seen, answers, close: () => closeAll([server]) };
}
